#!/usr/bin/env python3
"""The first GO of one fresh start of the real program, from the key to the sound.

  first_go_program.py --hook PORT --capture FILE [--wait-ms N]
  first_go_program.py --hook PORT --jack-open SHOW

Talks to the program's test hook: waits for the show (its list armed on the Virtual
device) and then 3.5 s and N ms more (a negative N: GO as soon as the show is there), records the device outputs, notes how many frames the
device had played just before space (GO) is pressed through XTest, and finds the first
frame with sound in the recording. Prints "RESULT sound=<ms>" (or "RESULT missed").

With --jack-open the program runs on a JACK server with no show: the show is opened
through the Open command, its full path typed into the chooser's file field and Return
pressed, as a user opens a show on stage, and GO is pressed as soon as its list is
armed. A JACK client of this script's own, connected to the program's outputs, counts
the server's frames and finds the first with sound.
"""
import argparse
import array
import ctypes
import json
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "app"))
sys.path.insert(0, os.path.join(here, "..", "tests", "common"))

from show_client import Hook  # noqa: E402
import x11lib  # noqa: E402


class JackListener:
    """A JACK client whose input takes the program's first output: it counts the frames
    the server has run and notes the first one with sound after it is armed."""

    def __init__(self, source):
        self.jack = jack = ctypes.cdll.LoadLibrary("libjack.so.0")
        jack.jack_client_open.restype = ctypes.c_void_p
        jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
        jack.jack_port_register.restype = ctypes.c_void_p
        jack.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong, ctypes.c_ulong]
        jack.jack_port_get_buffer.restype = ctypes.c_void_p
        jack.jack_port_get_buffer.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        jack.jack_port_name.restype = ctypes.c_char_p
        jack.jack_port_name.argtypes = [ctypes.c_void_p]
        jack.jack_port_connected.argtypes = [ctypes.c_void_p]
        jack.jack_connect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
        jack.jack_activate.argtypes = [ctypes.c_void_p]
        jack.jack_client_close.argtypes = [ctypes.c_void_p]
        jack.jack_get_sample_rate.argtypes = [ctypes.c_void_p]
        self.callback_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)
        jack.jack_set_process_callback.argtypes = [ctypes.c_void_p, self.callback_type, ctypes.c_void_p]

        no_start_server = 0x01
        self.client = jack.jack_client_open(b"first_go_listener", no_start_server, None)
        if not self.client:
            raise RuntimeError("no JACK server")
        self.port = jack.jack_port_register(self.client, b"in", b"32 bit float mono audio", 0x1, 0)
        self.source = source
        self.frames = 0
        self.armed_at = None
        self.first = None
        self.process = self.callback_type(self._process)
        jack.jack_set_process_callback(self.client, self.process, None)
        jack.jack_activate(self.client)
        self.rate = jack.jack_get_sample_rate(self.client)

    def _process(self, nframes, _):
        if self.armed_at is not None and self.first is None:
            block = (ctypes.c_float * nframes).from_address(self.jack.jack_port_get_buffer(self.port, nframes))
            for i, v in enumerate(block):
                if v != 0.0:
                    self.first = self.frames + i
                    break
        self.frames += nframes
        return 0

    def keep_connected(self):
        """Connects again when the program's client was opened anew (a device reset)."""
        if self.jack.jack_port_connected(self.port) == 0:
            self.jack.jack_connect(self.client, self.source, self.jack.jack_port_name(self.port))
        return self.jack.jack_port_connected(self.port) > 0

    def close(self):
        self.jack.jack_client_close(self.client)


def type_text(x11, xtst, display, text):
    """Types the text through XTest, a key at a time, as a hand does."""
    names = {"/": b"slash", ".": b"period", "-": b"minus", "_": b"underscore", " ": b"space"}
    shift = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Shift_L"))
    for c in text:
        name = names.get(c, c.encode())
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name))
        shifted = c.isupper() or c == "_"
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        if shifted:
            xtst.XTestFakeKeyEvent(display, shift, 0, 0)
        x11.XSync(display, 0)
        time.sleep(0.01)


def jack_open(hook, show):
    open_project = 0x100011
    deadline = time.time() + 60
    while "JACK" not in hook.state().get("device", ""):
        if time.time() > deadline:
            print("RESULT failed: the program never ran on JACK")
            return 1
        time.sleep(0.05)

    listener = JackListener(b"Corvane 2:out_1")
    x11 = x11lib.load()
    xtst = x11lib.load_xtest()
    display = x11lib.open_display(x11)
    try:
        # The splash goes (3 s with no show), the window has the keyboard: the Open
        # chooser then has it too. A chooser that took the keys before it had the keyboard
        # is closed with Escape and opened again.
        time.sleep(3.5)
        ret = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Return"))
        escape = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Escape"))
        armed = lambda: any(l.get("armed") for l in hook.state().get("cueLists", []))

        for attempt in range(3):
            hook.ask("command %d" % open_project)
            time.sleep(0.5 + attempt)
            type_text(x11, xtst, display, show)
            xtst.XTestFakeKeyEvent(display, ret, 1, 0)
            xtst.XTestFakeKeyEvent(display, ret, 0, 0)
            x11.XSync(display, 0)

            # GO as soon as the show's list is armed.
            deadline = time.time() + 10
            while not armed() and time.time() < deadline:
                time.sleep(0.005)
            if armed():
                break
            xtst.XTestFakeKeyEvent(display, escape, 1, 0)
            xtst.XTestFakeKeyEvent(display, escape, 0, 0)
            x11.XSync(display, 0)
            time.sleep(0.5)
        else:
            print("RESULT failed: the show never opened")
            return 1

        if not listener.keep_connected():
            print("RESULT failed: the program's output could not be listened to")
            return 1
        space = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"space"))
        listener.armed_at = listener.frames
        xtst.XTestFakeKeyEvent(display, space, 1, 0)
        x11.XSync(display, 0)
        time.sleep(0.03)
        xtst.XTestFakeKeyEvent(display, space, 0, 0)
        x11.XSync(display, 0)

        end = time.time() + 1.5
        while time.time() < end and listener.first is None:
            listener.keep_connected()
            time.sleep(0.005)

        if listener.first is None:
            print("RESULT missed")
        else:
            print("RESULT sound=%.1f" % ((listener.first - listener.armed_at) * 1000.0 / listener.rate))
        return 0
    finally:
        x11.XCloseDisplay(display)
        listener.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hook", type=int, required=True)
    parser.add_argument("--wait-ms", type=int, default=0)
    parser.add_argument("--capture")
    parser.add_argument("--jack-open", help="the show to open through the Open command, on JACK")
    args = parser.parse_args()

    hook = Hook(args.hook, 60)

    if args.jack_open:
        return jack_open(hook, args.jack_open)

    if not args.capture:
        print("RESULT failed: --capture or --jack-open is needed")
        return 1
    deadline = time.time() + 60
    while True:
        state = hook.state()
        lists = state.get("cueLists", [])
        if any(l.get("armed") for l in lists) and "Virtual" in state.get("device", ""):
            break
        if time.time() > deadline:
            print("RESULT failed: the show never opened")
            return 1
        time.sleep(0.05)

    # Not at once: 3.5 s later and more, as an operator may wait.
    if args.wait_ms >= 0:
        time.sleep(3.5 + args.wait_ms / 1000.0)

    x11 = x11lib.load()
    xtst = x11lib.load_xtest()
    display = x11lib.open_display(x11)
    space = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"space"))

    if hook.ask("capture-start") != "ok":
        print("RESULT failed: no capture")
        return 1
    while hook.state().get("capturedFrames", 0) == 0:
        time.sleep(0.01)

    before = hook.state()["capturedFrames"]
    xtst.XTestFakeKeyEvent(display, space, 1, 0)
    x11.XSync(display, 0)
    time.sleep(0.03)
    xtst.XTestFakeKeyEvent(display, space, 0, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    time.sleep(1.5)

    info = json.loads(hook.ask("capture-stop " + args.capture))
    channels, rate = int(info.get("channels", 2)), float(info.get("sampleRate", 48000))
    samples = array.array("f")
    with open(args.capture, "rb") as f:
        samples.frombytes(f.read())
    os.remove(args.capture)

    for i in range(before * channels, len(samples)):
        if samples[i] != 0.0:
            print("RESULT sound=%.1f" % ((i // channels - before) * 1000.0 / rate))
            return 0

    print("RESULT missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
