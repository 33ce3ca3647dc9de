#!/usr/bin/env python3
"""Asks an X window to close, as a window manager's close button does (WM_DELETE_WINDOW).
Usage: x11_close_window.py <window id>
       x11_close_window.py --hold <ready file>   keeps the atoms and the desktop's theme
                                                  name served until killed

The framework only takes the protocol atoms that exist when it starts, and a bare X
server without a window manager has none and drops them whenever its last client
leaves; --hold interns them and stays connected, so the program finds them."""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import x11lib  # noqa: E402


def main():
    x11 = x11lib.load()
    display = x11lib.open_display(x11, tries=100)

    if sys.argv[1] == "--hold":
        for atom in (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS"):
            x11.XInternAtom(display, atom, 0)
        x11lib.own_xsettings(x11, display)
        x11.XFlush(display)
        open(sys.argv[2], "w").close()
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        while True:
            signal.pause()

    window = int(sys.argv[1], 0)
    event = x11lib.Event()
    m = event.xclient
    m.type, m.window, m.format = x11lib.CLIENT_MESSAGE, window, 32
    m.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    m.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    m.data[1] = 0  # CurrentTime
    x11lib.send(x11, display, window, 0, event)
    x11.XCloseDisplay(display)


main()
