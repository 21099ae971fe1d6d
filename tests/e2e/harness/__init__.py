"""What the end-to-end tests and the benchmarks share: the one Xvfb launcher
(xvfb.py, also scripts/with-xvfb), the fake X server (fake_server.py), the
observer, the interpreters and the native hosts (clients.py), the Tk test
window (window.py) and the tests' table of the 20 functions (functions.py).
Every wait here ends on a condition; the deadlines only stop a hung test."""
