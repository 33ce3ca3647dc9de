#!/usr/bin/env python3
"""Asks an X window to close, as a window manager's close button does (WM_DELETE_WINDOW).
Usage: x11_close_window.py <window id>
       x11_close_window.py --hold <ready file>   keeps the atoms alive until killed

The framework only takes the protocol atoms that exist when it starts, and a bare X
server without a window manager has none and drops them whenever its last client
leaves; --hold interns them and stays connected, so the program finds them."""
import ctypes
import sys


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    import time
    display = None
    for _ in range(100):  # a server that is resetting refuses connections for a moment
        display = x11.XOpenDisplay(None)
        if display:
            break
        time.sleep(0.1)
    if not display:
        sys.exit("cannot open the display")

    if sys.argv[1] == "--hold":
        x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XInternAtom(display, b"WM_TAKE_FOCUS", 0)
        x11.XFlush(display)
        open(sys.argv[2], "w").close()
        import signal
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        while True:
            signal.pause()

    window = int(sys.argv[1], 0)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime

    if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
        sys.exit("XSendEvent failed")

    x11.XFlush(display)
    x11.XCloseDisplay(display)


main()
