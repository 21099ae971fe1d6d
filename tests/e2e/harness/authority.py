"""Authority files, as the X server's -auth option and the clients'
$XAUTHORITY read them: records of an address family, an address, a display
number, a cookie's name and its data, each field a big-endian length and its
bytes."""

import os
import socket
import struct

COOKIE_NAME = b"MIT-MAGIC-COOKIE-1"
LOCAL, WILD = 256, 65535  # address families: this machine by its name, and any address


def record(family, address, number, data, name=COOKIE_NAME):
    out = struct.pack(">H", family)
    for part in (address, number, name, data):
        out += struct.pack(">H", len(part)) + part
    return out


def for_server(cookie):
    """The record an X server is started with: it takes every cookie its
    file holds, whatever the address."""
    return record(WILD, b"", b"", cookie)


def for_display(number, cookie):
    """The record a client finds its cookie in: this machine's name and the
    display number, as xauth files a local display's cookie."""
    return record(LOCAL, socket.gethostname().encode(), str(number).encode(), cookie)


def new_cookie():
    return os.urandom(16)
