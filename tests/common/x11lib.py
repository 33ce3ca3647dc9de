"""What the X test helpers share: libX11 with the calls they make declared, a display
connection, and the event layouts they send."""
import ctypes
import struct
import sys
import time


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class ConfigureEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("above", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessageEvent), ("xconfigure", ConfigureEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
CONFIGURE_NOTIFY = 22


def load():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 \
                                       + [ctypes.c_ulong] * 2
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    return x11


def xsettings_theme(theme):
    """The XSETTINGS property of one string setting, Net/ThemeName, in LSB-first order."""
    def padded(text):
        return text + b"\0" * (-len(text) % 4)

    name = b"Net/ThemeName"
    return (struct.pack("<B3xII", 0, 1, 1)
            + struct.pack("<BxH", 1, len(name)) + padded(name)
            + struct.pack("<II", 1, len(theme)) + padded(theme))


def own_xsettings(x11, display, theme=b"Adwaita"):
    """Serves the desktop's theme name, as a desktop's settings manager does, for as long
    as the connection stays. Without one the framework asks gsettings in a child process it
    forks from a running program, and under the address sanitizer such a child can stay
    stuck in the allocator before its exec, holding every descriptor of the program: its
    ports among them."""
    selection = x11.XInternAtom(display, b"_XSETTINGS_S0", 0)
    if x11.XGetSelectionOwner(display, selection):
        return
    owner = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    settings_atom = x11.XInternAtom(display, b"_XSETTINGS_SETTINGS", 0)
    data = xsettings_theme(theme)
    x11.XChangeProperty(display, owner, settings_atom, settings_atom, 8, 0, data, len(data))  # PropModeReplace
    x11.XSetSelectionOwner(display, selection, owner, 0)
    x11.XSync(display, 0)


def open_display(x11, tries=1):
    """The default display; a server that is resetting refuses connections for a moment,
    so more than one try waits 100 ms between them. Ends the helper when none answers."""
    for attempt in range(tries):
        display = x11.XOpenDisplay(None)
        if display:
            return display
        if attempt + 1 < tries:
            time.sleep(0.1)
    sys.exit("cannot open the display")


def send(x11, display, target, mask, event, what="the event"):
    """Sends the event and waits until the server has it."""
    if not x11.XSendEvent(display, target, 0, mask, ctypes.byref(event)):
        sys.exit(what + " could not be sent")
    x11.XSync(display, 0)


def load_xtest():
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return xtst
