#!/usr/bin/env python3
"""Presses and releases keys through the XTest extension, as a user's hand does: the X
server hands them to whichever window has the keyboard focus.
Usage: x11_key.py <keys> [<keys>...]   each <keys> is <keysym>[+<keysym>...], held in order and
released in reverse (Shift_L+Escape); the groups are pressed one after another."""
import ctypes
import sys
import time


def main():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")

    for group in sys.argv[1:]:
        codes = []
        for name in group.split("+"):
            keysym = x11.XStringToKeysym(name.encode())
            code = x11.XKeysymToKeycode(display, keysym) if keysym else 0
            if code == 0:
                sys.exit("no key for " + name)
            codes.append(code)

        for code in codes:
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
            x11.XSync(display, 0)
            time.sleep(0.03)
        for code in reversed(codes):
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
            x11.XSync(display, 0)
            time.sleep(0.03)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
