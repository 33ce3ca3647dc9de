#!/usr/bin/env python3
"""Clicks the left mouse button at a point of the screen through the XTest extension,
as a user's hand does, and leaves the pointer where it is.
Usage: x11_click.py <x> <y>"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import x11lib  # noqa: E402


def main():
    x11 = x11lib.load()
    xtst = x11lib.load_xtest()
    display = x11lib.open_display(x11)

    x, y = int(sys.argv[1]), int(sys.argv[2])
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    x11.XSync(display, 0)
    time.sleep(0.15)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    x11.XSync(display, 0)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
