# The python3-xlib peer: xtest.fake_input + flush per event, with the
# commands "keys N" and "moves N" of worker.h, each answered with "done".
import sys

from Xlib import X, XK, display
from Xlib.ext import xtest


def main():
    d = display.Display()
    screen = d.screen()
    keycode = d.keysym_to_keycode(XK.string_to_keysym("a"))
    spots = [(screen.width_in_pixels // 4, screen.height_in_pixels // 4),
             (screen.width_in_pixels // 2, screen.height_in_pixels // 2)]
    fake, flush = xtest.fake_input, d.flush
    for line in sys.stdin:
        command, n = line.split()[0], int(line.split()[1]) if len(line.split()) > 1 else 0
        if command == "quit":
            break
        if command == "keys":
            for i in range(n):
                fake(d, X.KeyPress if i % 2 == 0 else X.KeyRelease, keycode)
                flush()
        elif command == "moves":
            for i in range(n):
                x, y = spots[i % 2]
                fake(d, X.MotionNotify, x=x, y=y)
                flush()
        else:
            sys.exit(f"python_xlib_peer: unknown command {line.strip()}")
        sys.stdout.write("done\n")
        sys.stdout.flush()
    d.sync()


main()
