#!/usr/bin/env python3
"""The first GO of one fresh start of the real program, from the key to the sound.

  first_go_program.py --hook PORT --capture FILE [--wait-ms N]

Talks to the program's test hook: waits for the show (its list armed on the Virtual
device) and then N ms after the splash's end (a negative N: not for the splash; GO as
soon as the show is there), records the device outputs, notes how many frames the
device had played just before space (GO) is pressed through XTest, and finds the first
frame with sound in the recording. Prints "RESULT sound=<ms>" (or "RESULT missed").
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hook", type=int, required=True)
    parser.add_argument("--wait-ms", type=int, default=0)
    parser.add_argument("--capture", required=True)
    args = parser.parse_args()

    hook = Hook(args.hook, 60)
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

    # The splash stands over the window for its first 3 s.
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
