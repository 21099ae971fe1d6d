"""A fake X server on a free display: it accepts every client and treats it
the way its behaviour says. A behaviour is a small function of the client's
socket (or an object called like one), run on a thread of its own for each
client; it may read, answer, stall or hang up, and returns when it has done
its part (the socket stays open until the server closes, unless the
behaviour closed it). New kinds of trouble are new functions next to the
ones below; the helpers read the client's set-up request and build the
server's replies. XServer speaks enough X to take the backend through its
set-up, and can be told to lie."""

import os
import socket
import struct
import threading


class NoFreeDisplay(RuntimeError):
    pass


def free_display():
    """A display number with no server, held by a bound abstract socket.
    Each process starts looking at its own place, so that tests running side
    by side do not take over each other's numbers when they let go."""
    start = 500 + os.getpid() % 400
    for number in list(range(start, 1000)) + list(range(500, start)):
        if any(os.path.exists(p) for p in (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            continue
        try:
            return number, hold_display(number)
        except OSError:
            continue
    raise NoFreeDisplay("no free display number")


def hold_display(number):
    """Binds display `number`'s abstract socket, so that no server started
    meanwhile (by a test running alongside) takes the number."""
    held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        held.bind(f"\0/tmp/.X11-unix/X{number}")
    except OSError:
        held.close()
        raise
    return held


def receive_exactly(client, count):
    """`count` bytes from the client, or fewer when it stopped sending."""
    data = b""
    while len(data) < count:
        chunk = client.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def read_setup(client):
    """Reads the client's set-up request (byte order, protocol version and
    authorisation); returns its byte order, "little" or "big", or None when
    the client sent less than a request."""
    head = receive_exactly(client, 12)
    if len(head) < 12 or head[:1] not in (b"l", b"B"):
        return None
    order = "little" if head[:1] == b"l" else "big"
    name_length, data_length = int.from_bytes(head[6:8], order), int.from_bytes(head[8:10], order)
    padded = (name_length + 3) // 4 * 4 + (data_length + 3) // 4 * 4
    return order if len(receive_exactly(client, padded)) == padded else None


def setup_failed(order, reason):
    """The set-up reply of a server that refuses the client, with `reason`."""
    padded = reason + b"\0" * (-len(reason) % 4)
    return (bytes([0, len(reason)]) + (11).to_bytes(2, order) + (0).to_bytes(2, order)
            + (len(padded) // 4).to_bytes(2, order) + padded)


# --- Behaviours -----------------------------------------------------------------

def refuse(client):
    """Answers the set-up with a refusal and a reason libxcb prints."""
    order = read_setup(client)
    if order:
        client.sendall(setup_failed(order, b"Maximum number of clients reached"))


def hang_up(client):
    """Closes the connection at once."""
    client.close()


def silent(client):
    """Accepts and never answers."""


BEHAVIOURS = {"refuse": refuse, "close": hang_up, "silent": silent}


# --- Speaking X -----------------------------------------------------------------
# Enough of the protocol to take a client through the set-up and the first
# requests the backend makes: the extensions it asks about (XTEST and XKB
# are there, RANDR is not), the keymap (replies captured from Xvfb, the
# unit tests' fixtures), the pointer, a round trip; the XTest input that
# follows is kept. Little-endian clients only; anything else asked goes
# unanswered.

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "..", "unit", "x11", "fixtures", "default")
XTEST_OPCODE, XKB_OPCODE, XKB_FIRST_EVENT = 132, 135, 85
KEY_PRESS, KEY_RELEASE = 2, 3  # XTest FakeInput types
ROOT = 0x100  # the first screen's root; the next screens' are 0x200, 0x300, ...


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def setup_accepted(screens=((1024, 768),), vendor=b"Glimwerk fake server", stated=None):
    """An accepted set-up reply with a screen of each (width, height) size.
    `stated` maps "vendor", "screens", "depths" or "visuals" to the length or
    count the reply states instead of the true one (depths and visuals: of
    the last screen; there is one depth, of one visual, per screen)."""
    stated = stated or {}
    formats = b"".join(struct.pack("<BBB5x", depth, bits, 32) for depth, bits in ((1, 1), (24, 32)))
    roots = b""
    for index, (width, height) in enumerate(screens):
        last = index == len(screens) - 1
        visual_id = 0x21 + index
        roots += struct.pack("<IIIIIHHHHHHIBBBB", ROOT * (index + 1), 0x20, 0xffffff, 0, 0, width, height,
                             width // 4, height // 4, 1, 1, visual_id, 0, 0, 24,
                             stated.get("depths", 1) if last else 1)
        roots += struct.pack("<BBH4x", 24, 0, stated.get("visuals", 1) if last else 1)
        roots += struct.pack("<IBBHIII4x", visual_id, 4, 8, 256, 0xff0000, 0xff00, 0xff)
    fixed = struct.pack("<IIIIHHBBBBBBBB4x", 12101007, 0x00400000, 0x001fffff, 256,
                        stated.get("vendor", len(vendor)), 65535, stated.get("screens", len(screens)), 2,
                        0, 0, 32, 32, 8, 255)
    rest = fixed + padded(vendor) + formats + roots
    return struct.pack("<BBHHH", 1, 0, 11, 0, len(rest) // 4) + rest


def reply(sequence, data=0, body=b""):
    """A reply to request `sequence`: 32 bytes, or more for a longer body."""
    body = body.ljust(24, b"\0")
    return struct.pack("<BBHI", 1, data, sequence, (len(body) - 24) // 4) + body


def generic_event(stated_units, sent):
    """A GenericEvent whose length states 32 + 4 * `stated_units` bytes, of
    which only the first `sent` go out."""
    return struct.pack("<BBHIH", 35, XKB_OPCODE, 0, stated_units, 1).ljust(32 + 4 * stated_units, b"\0")[:sent]


def with_length(packet):
    """The packet with its length field saying what it holds (whole units)."""
    packet = padded(packet)
    return packet[:4] + struct.pack("<I", (len(packet) - 32) // 4) + packet[8:]


def cut(keep):
    """A lie: the reply cut to its first `keep` bytes, its length field made
    to match, so that the counts inside claim more than it holds."""
    return lambda packet: with_length(packet[:keep])


def claims_more(units):
    """A lie: the reply's length field claims `units` more than it holds."""
    return lambda packet: packet[:4] + struct.pack("<I", struct.unpack_from("<I", packet, 4)[0] + units) + packet[8:]


def captured(name, sequence):
    with open(os.path.join(FIXTURES, name + ".bin"), "rb") as f:
        packet = f.read()
    return packet[:2] + struct.pack("<H", sequence) + packet[4:]


def requests_of(client):
    """The client's requests, one by one, until it goes."""
    buffer = b""
    while True:
        while len(buffer) >= 4:
            size = 4 * max(1, struct.unpack_from("<H", buffer, 2)[0])
            if len(buffer) < size:
                break
            yield buffer[:size]
            buffer = buffer[size:]
        chunk = client.recv(65536)
        if not chunk:
            return
        buffer += chunk


class XServer:
    """A behaviour that speaks X (see above). `setup` is the set-up reply;
    `lies` maps the name of a reply (a fixture's, or "query_extension") to a
    function of its bytes that gives what is sent instead; `event` is sent
    once, after the set-up reply (`event_at` "set-up") or when the first
    XTest input arrives ("input"), and from then on nothing is answered.
    `extensions` are the ones the server has."""

    KEYMAP = {(XKB_OPCODE, 0): "xkb_use_extension", (XKB_OPCODE, 8): "xkb_get_map",
              (XKB_OPCODE, 17): "xkb_get_names", (XKB_OPCODE, 4): "xkb_get_state",
              (101, None): "core_keyboard_mapping", (119, None): "core_modifier_mapping"}

    def __init__(self, setup=None, lies=None, event=None, event_at="input", extensions=(b"XTEST", b"XKEYBOARD")):
        self.setup = setup or setup_accepted()
        self.lies = lies or {}
        self.event, self.event_at = event, event_at
        self.extensions = {b"XTEST": (XTEST_OPCODE, 0), b"XKEYBOARD": (XKB_OPCODE, XKB_FIRST_EVENT)}
        self.extensions = {name: self.extensions[name] for name in extensions}
        self.lock = threading.Lock()
        self.connections = 0
        self.serving = 0  # clients whose requests are still being read
        self.input = []  # (type, detail) of every XTest FakeInput, of all connections, as they came

    def __call__(self, client):
        with self.lock:
            self.serving += 1
        try:
            self.serve(client)
        finally:
            with self.lock:
                self.serving -= 1

    def settled(self):
        """Whether every client that came has gone and all it sent was read."""
        with self.lock:
            return self.serving == 0

    def serve(self, client):
        if read_setup(client) != "little":
            return
        with self.lock:
            self.connections += 1
        client.sendall(self.setup)
        quiet = self.event is not None and self.event_at == "set-up"
        if quiet:
            client.sendall(self.event)
        for sequence, request in enumerate(requests_of(client), 1):
            if request[0] == XTEST_OPCODE and request[1] == 2:
                with self.lock:
                    self.input.append((request[4], request[5]))
                if self.event is not None and not quiet:
                    client.sendall(self.event)
                    quiet = True
            answer = None if quiet else self.answer(request, sequence & 0xffff)
            if answer:
                client.sendall(answer)

    def answer(self, request, sequence):
        opcode = request[0]
        name = self.KEYMAP.get((opcode, request[1] if opcode == XKB_OPCODE else None))
        if name:
            answer = captured(name, sequence)
        elif opcode == 98:  # QueryExtension
            name = "query_extension"
            length = struct.unpack_from("<H", request, 4)[0]
            major, first_event = self.extensions.get(request[8:8 + length], (0, 0))
            answer = reply(sequence, body=struct.pack("<BBBB", major != 0, major, first_event, 0))
        elif opcode == 43:  # GetInputFocus
            answer = reply(sequence, 1, struct.pack("<I", ROOT))
        elif opcode == 38:  # QueryPointer: on this screen, at its top left
            answer = reply(sequence, 1, struct.pack("<IIhhhhH", ROOT, 0, 0, 0, 0, 0, 0))
        else:
            return None
        return self.lies.get(name, lambda packet: packet)(answer)

    def keys(self):
        """The keys pressed and released so far: ("press", keycode), ..."""
        with self.lock:
            return [("press" if kind == KEY_PRESS else "release", detail) for kind, detail in self.input
                    if kind in (KEY_PRESS, KEY_RELEASE)]


class FakeServer:
    """Listens on a free display and hands every client to `behaviour`, a
    function of the client socket or a name in BEHAVIOURS; with None the
    display's number is held but nothing listens."""

    def __init__(self, behaviour=None):
        self.number, self.socket = free_display()
        self.display = f":{self.number}"
        self.behaviour = BEHAVIOURS.get(behaviour, behaviour)
        self.clients = []
        self.lock = threading.Lock()
        if self.behaviour:
            self.socket.listen(8)
            threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.socket.accept()
            except OSError:
                return
            with self.lock:
                self.clients.append(client)
            threading.Thread(target=self.treat, args=(client,), daemon=True).start()

    def treat(self, client):
        try:
            self.behaviour(client)
        except OSError:
            pass  # the client went away first

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)  # ends a pending accept(), which holds the name
        except OSError:
            pass
        self.socket.close()
        with self.lock:
            for client in self.clients:
                client.close()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
