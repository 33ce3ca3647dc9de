#!/usr/bin/env python3
"""Plays the show of show_test.sh in the running program and checks what it did.

  show_client.py --hook PORT --osc PORT --folder DIR --round NAME [--save] [--shot FILE]
                 [--ways midi-note,msc,osc,go-button] [--workspace N]

Talks to the program's test hook (framed text commands over TCP on 127.0.0.1), recalls
workspace N (the show's list in the live view; workspace 1 adds its cue-list window), fires
the show cue each way given (after the reset cue, fired by OSC, has put the rig back),
and checks after each firing: the device outputs (the sound file's samples, faded to
half by the gain cue), the global snapshot recalled, the plug-in snapshot's parameters
after its fade, the tempo, the MIDI message sent out of "Loopback B", and the cue
states. With --save the project is saved through the program's save command at the
end. Exits 0 only when every check held.
"""
import argparse
import array
import json
import os
import socket
import struct
import subprocess
import sys
import time
import wave

MAGIC = 0xF2B49E2C
SAVE_PROJECT = "0x100012"
RECALL_WORKSPACE_1 = 0x100572
GAIN_CHANGE_CUE = 20
failures = []


class Hook:
    def __init__(self, port, timeout):
        deadline = time.time() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)

    def _read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise ConnectionError("the program closed the hook connection")
            data += chunk
        return data

    def ask(self, text):
        body = text.encode("utf-8")
        self.sock.sendall(struct.pack("<II", MAGIC, len(body)) + body)
        magic, size = struct.unpack("<II", self._read(8))
        if magic != MAGIC:
            raise ConnectionError("bad reply header")
        return self._read(size).decode("utf-8")

    def state(self):
        return json.loads(self.ask("state"))


def osc_string(text):
    data = text.encode("utf-8") + b"\0"
    return data + b"\0" * (-len(data) % 4)


def send_osc(port, address, *texts):
    packet = osc_string(address) + osc_string("," + "s" * len(texts))
    for t in texts:
        packet += osc_string(t)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(packet, ("127.0.0.1", port))


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)
    return condition


def cue_list(state, number):
    for entry in state.get("cueLists", []):
        if entry.get("number") == number:
            return entry
    return None


def find_cue(group, number):
    for cue in group.get("cues", []):
        if cue.get("number") == number:
            return cue
        found = find_cue(cue, number)
        if found is not None:
            return found
    return None


def processor(state, name):
    for p in state.get("processors", []):
        if p.get("name") == name:
            return p
        for m in p.get("members", []):
            if m.get("name") == name:
                return m
    return None


def wait_for(hook, condition, seconds, what):
    deadline = time.time() + seconds
    state = hook.state()
    while not condition(state):
        if time.time() > deadline:
            check(False, what)
            return state
        time.sleep(0.05)
        state = hook.state()
    return state


def near(a, b, tolerance=1e-3):
    return a is not None and abs(a - b) <= tolerance


def rig_at_start(state):
    pad, bus_gain, bus = processor(state, "Pad"), processor(state, "Bus Gain"), processor(state, "Cue Bus")
    reset = find_cue(cue_list(state, "1") or {}, "2")
    return (pad is not None and bus_gain is not None and bus is not None and reset is not None
            and not reset["active"] and reset["actionDone"]
            and near(pad["parameters"][0], 0.0) and near(pad["parameters"][1], 0.0)
            and near(bus_gain["parameters"][5], 0.5) and near(bus["outputGain"], 1.0)
            and near(state["tempo"], 120.0) and cue_list(state, "2")["armed"])


def show_done(state):
    show = find_cue(cue_list(state, "1") or {}, "1")
    return (show is not None and not show["active"]
            and all(c["actionDone"] and not c["active"] for c in show["cues"]))


def read_sound(path):
    with wave.open(path, "rb") as w:
        channels, frames = w.getnchannels(), w.getnframes()
        samples = array.array("h", w.readframes(frames))
    if sys.byteorder != "little":
        samples.byteswap()
    return channels, [[samples[i * channels + c] / 32768.0 for i in range(frames)] for c in range(channels)]


def check_audio(capture, info, sound, label, fade_done_frame):
    channels = info["channels"]
    rate = info["sampleRate"]
    data = array.array("f")
    with open(capture, "rb") as f:
        data.frombytes(f.read())
    frames = len(data) // channels
    file_channels, reference = sound
    length = len(reference[0])
    if not check(channels >= 2 and rate == 48000, f"{label}: the device outputs were captured at 48 kHz in stereo"):
        return

    loud = next((i for i in range(frames) if abs(data[i * channels]) > 0.05), None)
    if not check(loud is not None, f"{label}: the sound reached the device outputs"):
        return
    # the player fades the first samples in: the file's start is found by correlation
    probe = range(4096, 4096 + 512)
    first = max(range(max(0, loud - 4096), loud + 1),
                key=lambda lag: sum(data[(lag + i) * channels] * reference[0][i] for i in probe)
                if (lag + probe[-1]) < frames else 0.0)
    if not check(first + length <= frames, f"{label}: the whole sound was captured"):
        return

    # gain of every output sample against the file's sample, per 10 ms window
    window = int(rate // 100)
    gains = []
    worst_shape = 0.0
    for start in range(0, length - window + 1, window):
        if start == 0:
            gains.append(None)
            continue
        ratios = []
        for c in range(2):
            for i in range(start, start + window):
                ratios.append(data[(first + i) * channels + c] / reference[c][i])
        mean = sum(ratios) / len(ratios)
        worst_shape = max(worst_shape, max(abs(r - mean) for r in ratios))
        gains.append(mean)

    # The gain cue waits 500 ms and fades over 1 s, counted in cue ticks: ticks that come
    # late (a loaded or sanitized program) only make it later and slower. So the sound is at
    # unity before 0.45 s, the gain only falls and passes between the two. Once the cue is
    # done (seen at a recorded frame, a poll after it ended) the sound is at half and stays
    # there; a fade that ends after the sound is not heard to its end.
    before = gains[1: int(0.45 * 100)]         # after the player's fade-in
    check(all(near(g, 1.0, 1e-3) for g in before), f"{label}: the sound plays at unity before the gain cue "
          f"(window gains {min(before):.4f} to {max(before):.4f})")
    check(all(b <= a + 1e-3 for a, b in zip(gains[1:], gains[2:])), f"{label}: the gain only falls during the fade")
    check(any(0.52 < g < 0.98 for g in gains[1:]), f"{label}: the gain moves between the two during the fade")
    if not check(fade_done_frame is not None, f"{label}: the gain cue was seen done"):
        return
    # the last step reaches the output within the next block (512 frames), ramped over it
    heard_from = (fade_done_frame - first + 4 * 512 + window - 1) // window + 1
    at_half = next((i for i, g in enumerate(gains) if i > 0 and near(g, 0.5, 1e-3)), None)
    if heard_from < len(gains):
        if check(at_half is not None and at_half <= heard_from,
                 f"{label}: the fade reaches half once the gain cue is done, {heard_from / 100:.2f} s into the "
                 f"sound (window gains from there {min(gains[heard_from:]):.4f} to {max(gains[heard_from:]):.4f})"):
            after = gains[at_half:]
            check(all(near(g, 0.5, 1e-3) for g in after), f"{label}: the sound plays at half after the gain cue's fade, "
                  f"from {at_half / 100:.2f} s (window gains {min(after):.4f} to {max(after):.4f})")
    else:
        print(f"{label}: the gain cue ended {(fade_done_frame - first) / rate - length / rate:.2f} s after the sound "
              f"(last window gain {gains[-1]:.4f}): its ticks came late")
        if at_half is not None:
            after = gains[at_half:]
            check(all(near(g, 0.5, 1e-3) for g in after), f"{label}: the sound plays at half after the gain cue's fade, "
                  f"from {at_half / 100:.2f} s (window gains {min(after):.4f} to {max(after):.4f})")
    # within a window the gain ramps by at most about one fade step (0.025); a sample that is
    # not the file's is far off
    check(worst_shape < 0.05, f"{label}: the output follows the file sample by sample (worst deviation {worst_shape:.4f})")
    tail = data[(first + length) * channels:(first + length + window) * channels]
    check(all(abs(v) < 1e-6 for v in tail), f"{label}: silence after the sound")


def play_once(hook, way, osc_port, folder, sound, label, shot):
    # the reset cue, by OSC: the rig as it opened, list 2 armed, the show cue next
    send_osc(osc_port, "/Cue/Recall", "1", "2")
    wait_for(hook, rig_at_start, 10, f"{label}: the reset cue put the rig back")
    sent_before = len(hook.state()["midiSent"])
    check(hook.ask("capture-start") == "ok", f"{label}: the capture started")

    if way == "midi-note":
        hook.ask("midi Loopback_A 90 3c 64")
    elif way == "msc":
        # GO, cue "1" of list "2", to device id 1
        hook.ask("midi Loopback_A f0 7f 01 02 01 01 31 00 32 f7")
    elif way == "osc":
        send_osc(osc_port, "/Cue/Recall", "1", "1")
    elif way == "go-button":
        bounds = hook.ask("bounds goButton")
        if not check(not bounds.startswith("error"), f"{label}: the status bar's GO button is on screen"):
            return
        x, y, w, h = (int(v) for v in bounds.split())
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "x11_click.py"),
                        str(x + w // 2), str(y + h // 2)], check=False)

    # a loaded machine can take seconds to deliver a click or a message to the program
    running = wait_for(hook, lambda s: (find_cue(cue_list(s, "1") or {}, "1") or {}).get("running", False), 15,
                       f"{label}: the show cue runs")
    if shot:
        # grabbing the whole screen holds the X server for a moment, which would stall the
        # program's message thread in the middle of the gain fade being measured
        wait_for(hook, lambda s: near((processor(s, "Cue Bus") or {}).get("outputGain"), 0.5), 15,
                 f"{label}: the gain cue's fade ended before the screenshot")
        subprocess.run(["import", "-window", "root", shot], check=False)
    # the recorded frame at which the gain cue was first seen done: its fade is heard from there
    fade_done = []

    def note_fade_done(s):
        gain_cue = next((c for c in (find_cue(cue_list(s, "1") or {}, "1") or {}).get("cues", [])
                         if c.get("type") == GAIN_CHANGE_CUE), None)
        if not fade_done and gain_cue is not None and gain_cue["actionDone"]:
            fade_done.append(s["capturedFrames"])
        return show_done(s)

    state = wait_for(hook, note_fade_done, 30, f"{label}: the show cue and all its cues finished")
    time.sleep(0.3)
    capture = os.path.join(folder, f"capture-{label}.f32")
    reply = hook.ask("capture-stop " + capture)
    state = hook.state()

    show_list, control_list = cue_list(state, "1"), cue_list(state, "2")
    show = find_cue(show_list, "1")
    check(show["running"] is False and show_list["currentCue"] == "1", f"{label}: the show cue is the current cue")
    check([c["number"] for c in show["cues"]] == ["1.1", "1.2", "1.3", "1.4", "1.5", "1.6"]
          and all(c["actionDone"] and c["started"] for c in show["cues"]), f"{label}: every cue of the show ran its action")
    check(near(state["tempo"], 140.0) and state["timeSignature"] == "3/4", f"{label}: the tempo cue set 140 in 3/4 "
          f"({state['tempo']}, {state['timeSignature']})")
    pad, bus_gain, bus = processor(state, "Pad"), processor(state, "Bus Gain"), processor(state, "Cue Bus")
    check(near(pad["parameters"][0], 0.9) and near(pad["parameters"][1], 0.6),
          f"{label}: the pad's parameters reached the snapshot after the fade ({pad['parameters'][:2]})")
    check(near(bus_gain["parameters"][5], 0.75), f"{label}: the global snapshot was recalled ({bus_gain['parameters'][5]})")
    check(near(bus["outputGain"], 0.5), f"{label}: the gain cue left the bus at half ({bus['outputGain']})")
    sent = state["midiSent"][sent_before:]
    check(sent == ["b1 07 64"], f"{label}: the MIDI send cue sent b1 07 64 out of Loopback B ({sent})")
    if way == "msc":
        go_show = find_cue(control_list, "1")
        check(go_show["actionDone"] and all(c["actionDone"] for c in go_show["cues"]),
              f"{label}: list 2's cue control cues ran")
        check(show_list["armed"] and not control_list["armed"], f"{label}: the cue control cue armed list 1")
    else:
        check(control_list["armed"] and not show_list["armed"], f"{label}: list 2 stays armed")
    if check(reply.startswith("{"), f"{label}: the capture was written ({reply})"):
        failed = len(failures)
        check_audio(capture, json.loads(reply), sound, label, fade_done[0] if fade_done else None)
        if len(failures) > failed and os.environ.get("CORVANE_SHOW_KEEP"):
            os.replace(capture, os.path.join(os.environ["CORVANE_SHOW_KEEP"], os.path.basename(capture)))
        else:
            os.remove(capture)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hook", type=int, required=True)
    parser.add_argument("--osc", type=int, required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--round", required=True)
    parser.add_argument("--ways", default="midi-note,msc,osc")
    parser.add_argument("--save", action="store_true")
    parser.add_argument("--shot")
    parser.add_argument("--workspace", type=int, default=1)
    args = parser.parse_args()

    hook = Hook(args.hook, 30)
    state = wait_for(hook, lambda s: len(s.get("cueLists", [])) == 2 and s.get("device") == "Virtual: Virtual Stereo"
                     and processor(s, "Pad") is not None, 30, "the project opened on the Virtual device")
    if failures:
        print(json.dumps(state, indent=1)[:3000])
        return 1
    sound = read_sound(os.path.join(args.folder, "show.wav"))

    # the program's own command recalls the workspace: the live view of the show's list,
    # with (workspace 1) or without (workspace 2) its cue-list window
    check(hook.ask("command " + hex(RECALL_WORKSPACE_1 + args.workspace - 1)) == "ok", "the workspace recall command ran")
    deadline = time.time() + 10
    while hook.ask("bounds goButton").startswith("error") and time.time() < deadline:
        time.sleep(0.1)
    check(not hook.ask("bounds goButton").startswith("error"), "a status bar with its GO button is on screen")
    time.sleep(0.5)

    for n, way in enumerate(args.ways.split(",")):
        play_once(hook, way, args.osc, args.folder, sound, f"{args.round}-{way}", args.shot if n == 0 else None)

    if args.save:
        check(hook.ask("command " + SAVE_PROJECT) == "ok", "the save command ran")
    if failures:
        print(json.dumps(hook.state(), indent=1)[:4000])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
