"""The program inside the test terminal (harness/terminal.py): puts the
terminal in raw mode, says "ready", then passes every byte the terminal
sends on to the pipe named on its command line, unchanged."""

import os
import sys
import tty


def relay(pipe):
    out = os.open(pipe, os.O_WRONLY)
    tty.setraw(0)
    os.write(out, b"ready\n")
    while chunk := os.read(0, 65536):
        os.write(out, chunk)


if __name__ == "__main__":
    relay(sys.argv[1])
