#!/usr/bin/env python3
"""Sends a window the notice a window manager sends a window it has raised or placed: a
synthetic ConfigureNotify with the window's own place and size, unchanged.
Usage: x11_configure.py <window id>"""
import ctypes
import sys

import x11lib

STRUCTURE_NOTIFY_MASK = 1 << 17


def main():
    x11 = x11lib.load()
    display = x11lib.open_display(x11)
    window = int(sys.argv[1], 0)
    root = x11.XDefaultRootWindow(display)
    r, child = ctypes.c_ulong(), ctypes.c_ulong()
    gx, gy, x, y = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()

    if not x11.XGetGeometry(display, window, ctypes.byref(r), ctypes.byref(gx), ctypes.byref(gy),
                            ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
        sys.exit("no such window")

    # In root coordinates, as the manager states them for a window inside its frame.
    x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))

    event = x11lib.Event()
    c = event.xconfigure
    c.type, c.send_event, c.display = x11lib.CONFIGURE_NOTIFY, 1, display
    c.event = c.window = window
    c.x, c.y, c.width, c.height, c.border_width = x.value, y.value, w.value, h.value, border.value
    x11lib.send(x11, display, window, STRUCTURE_NOTIFY_MASK, event, "the notice")
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
