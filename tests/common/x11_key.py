#!/usr/bin/env python3
"""Presses and releases keys through the XTest extension, as a user's hand does: the X
server hands them to whichever window has the keyboard focus.
Usage: x11_key.py <keys> [<keys>...]   each <keys> is <keysym>[+<keysym>...], held in order and
released in reverse (Shift_L+Escape); the groups are pressed one after another."""
import sys
import time

import x11lib


def main():
    x11 = x11lib.load()
    xtst = x11lib.load_xtest()
    display = x11lib.open_display(x11)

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
