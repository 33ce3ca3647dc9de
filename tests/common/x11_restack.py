#!/usr/bin/env python3
"""Asks the window manager to put a window on top of the others without giving it the
keyboard, as a pager does (_NET_RESTACK_WINDOW): what a window restored by the window
manager, or raised by another program, meets.
Usage: x11_restack.py <window id>"""
import sys

import x11lib

SUBSTRUCTURE_MASKS = (1 << 19) | (1 << 20)
ABOVE = 0


def main():
    x11 = x11lib.load()
    display = x11lib.open_display(x11)
    event = x11lib.Event()
    m = event.xclient
    m.type, m.send_event, m.display, m.format = x11lib.CLIENT_MESSAGE, 1, display, 32
    m.window = int(sys.argv[1], 0)
    m.message_type = x11.XInternAtom(display, b"_NET_RESTACK_WINDOW", 0)
    m.data[0], m.data[1], m.data[2] = 2, 0, ABOVE
    x11lib.send(x11, display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_MASKS, event, "the request")
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
