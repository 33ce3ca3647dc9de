#!/usr/bin/env python3
"""Asks the window manager to put a window on top of the others without giving it the
keyboard, as a pager does (_NET_RESTACK_WINDOW): what a window restored by the window
manager, or raised by another program, meets.
Usage: x11_restack.py <window id>"""
import ctypes
import sys

CLIENT_MESSAGE = 33
SUBSTRUCTURE_MASKS = (1 << 19) | (1 << 20)
ABOVE = 0


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")

    event = Event()
    m = event.xclient
    m.type, m.send_event, m.display, m.format = CLIENT_MESSAGE, 1, display, 32
    m.window = int(sys.argv[1], 0)
    m.message_type = x11.XInternAtom(display, b"_NET_RESTACK_WINDOW", 0)
    m.data[0], m.data[1], m.data[2] = 2, 0, ABOVE

    if not x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, SUBSTRUCTURE_MASKS, ctypes.byref(event)):
        sys.exit("the request could not be sent")

    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
