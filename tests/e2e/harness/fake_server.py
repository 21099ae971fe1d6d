"""A fake X server on a free display: it accepts every client and treats it
the way its behaviour says. A behaviour is a small function of the client's
socket, run on a thread of its own for each client; it may read, answer,
stall or hang up, and returns when it has done its part (the socket stays
open until the server closes, unless the behaviour closed it). New kinds of
trouble are new functions next to the ones below; the helpers read the
client's set-up request and build the server's replies."""

import os
import socket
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
