#!/usr/bin/env python3
"""The quit asked for while a show runs: quit_test.sh's side that talks to the program.

  quit_client.py --hook PORT --osc PORT --step changed|asking|go|go-key|cancelled

Each step waits for what the program should show and exits 0 when it held:
  changed    the show project open and changed (a global snapshot added through OSC, its
             name box accepted with Return)
  asking     after OSC "/Command/General/Exit": "Save Project?" asked, the program running
  go         GO by OSC while the question shows: the reset cue runs and puts the rig back
  go-key     GO by key (space, mapped to "Fire Next Cue") while the question shows: list 2's
             "Go Show" fires the show; Shift+Escape stops its sound before the end; the
             question stays open through both; the reset cue puts the rig back
  cancelled  after Cancel: no question open, the project still changed, the program running
"""
import argparse
import array
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import show_client as sc  # noqa: E402

KEY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common", "x11_key.py")


def audio_cue(state):
    return sc.find_cue(sc.cue_list(state, "1") or {}, "1.1") or {}


def go_key(hook, osc_port, folder):
    state = hook.state()
    control = {k: v for k, v in (sc.cue_list(state, "2") or {}).items() if k != "cues"}
    # no next cue: GO starts from the list's first, "Go Show"
    if not sc.check(sc.rig_at_start(state) and control.get("nextCue") in ("", "1"),
                    f"list 2 armed, \"Go Show\" the cue GO fires ({control})"):
        return
    sc.check(hook.ask("capture-start") == "ok", "the capture started")
    subprocess.run([sys.executable, KEY, "space"], check=False)
    sc.wait_for(hook, lambda s: audio_cue(s).get("active", False), 15,
                "GO by key fired the show cue's sound while the question shows")
    # the panic key while the sound plays: it stops, and the question is not answered
    subprocess.run([sys.executable, KEY, "Shift_L+Escape"], check=False)
    sc.wait_for(hook, lambda s: not audio_cue(s).get("active", True), 15, "Shift+Escape stopped the sound")
    # what follows the sound (the fades, the tempo, the MIDI send) ends on its own
    sc.wait_for(hook, lambda s: not (sc.find_cue(sc.cue_list(s, "1") or {}, "1") or {}).get("active", True), 15,
                "the show cue ended")
    time.sleep(0.5)
    state = hook.state()
    go_show = sc.find_cue(sc.cue_list(state, "2") or {}, "1") or {}
    sc.check(go_show.get("actionDone") and all(c.get("actionDone") for c in go_show.get("cues", [])),
             "GO by key ran list 2's \"Go Show\"")
    sc.check((sc.cue_list(state, "1") or {}).get("armed"), "\"Go Show\" armed list 1")
    capture = os.path.join(folder, "capture-go-key.f32")
    reply = hook.ask("capture-stop " + capture)
    state = hook.state()
    sc.check(state.get("projectAskingToClose"), "the question is still open after GO by key and Shift+Escape")
    if sc.check(reply.startswith("{"), f"the capture was written ({reply})"):
        channels = json.loads(reply)["channels"]
        data = array.array("f")
        with open(capture, "rb") as f:
            data.frombytes(f.read())
        os.remove(capture)
        # the sound's samples are at least 0.1 in size (0.05 after the gain cue's fade)
        loud = [i for i in range(len(data) // channels) if abs(data[i * channels]) > 0.02]
        if sc.check(loud, "the sound reached the device outputs"):
            heard = (loud[-1] - loud[0]) / 48000.0
            sc.check(heard < 2.0, f"Shift+Escape cut the 4 s sound short (heard {heard:.2f} s)")
    sc.send_osc(osc_port, "/Cue/Recall", "1", "2")
    sc.wait_for(hook, sc.rig_at_start, 15, "the reset cue ran after the GO key")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hook", type=int, required=True)
    parser.add_argument("--osc", type=int, required=True)
    parser.add_argument("--step", required=True)
    parser.add_argument("--folder", default="/tmp", help="where the go-key step's capture is written")
    args = parser.parse_args()
    hook = sc.Hook(args.hook, 30)

    if args.step == "changed":
        sc.wait_for(hook, lambda s: len(s.get("cueLists", [])) == 2 and sc.processor(s, "Pad") is not None, 30,
                    "the show project opened")
        sc.send_osc(args.osc, "/Cue/Recall", "1", "2")
        sc.wait_for(hook, sc.rig_at_start, 15, "the reset cue put the rig back")
        # an edit: a global snapshot added through OSC, its name box accepted with Return
        before = len(hook.state().get("globalSnapshots", []))
        sc.send_osc(args.osc, "/Command/GlobalSnapshots/AddNewGlobalSnapshot")
        # the snapshot is what counts: the reset cue's recall may already have marked the
        # project, and a box left open would take the quit's keys
        deadline = time.time() + 15
        while len(hook.state().get("globalSnapshots", [])) == before and time.time() < deadline:
            time.sleep(0.5)
            subprocess.run([sys.executable, KEY, "Return"], check=False)
        sc.check(len(hook.state().get("globalSnapshots", [])) == before + 1, "the global snapshot was added")
        sc.check(hook.state().get("projectChanged"), "the project is changed")
    elif args.step == "asking":
        sc.send_osc(args.osc, "/Command/General/Exit")
        sc.wait_for(hook, lambda s: s.get("projectAskingToClose"), 15, "the quit asks \"Save Project?\"")
    elif args.step == "go":
        # the show cue, then the reset cue, both by OSC GO while the question is open
        sc.send_osc(args.osc, "/Cue/Recall", "1", "1")
        sc.wait_for(hook, lambda s: (sc.find_cue(sc.cue_list(s, "1") or {}, "1") or {}).get("started", False)
                    or (sc.find_cue(sc.cue_list(s, "1") or {}, "1") or {}).get("running", False), 15,
                    "the show cue fired while the question shows")
        sc.wait_for(hook, sc.show_done, 15, "the show cue ran to its end while the question shows")
        sc.send_osc(args.osc, "/Cue/Recall", "1", "2")
        sc.wait_for(hook, sc.rig_at_start, 15, "the reset cue ran while the question shows")
        sc.check(hook.state().get("projectAskingToClose"), "the question is still open after the GOs")
    elif args.step == "go-key":
        go_key(hook, args.osc, args.folder)
    elif args.step == "cancelled":
        state = sc.wait_for(hook, lambda s: not s.get("projectAskingToClose"), 15, "Cancel closed the question")
        sc.check(state.get("projectChanged"), "the project keeps its changes after Cancel")
        sc.check(len(state.get("cueLists", [])) == 2, "the show is still there after Cancel")
    else:
        sc.check(False, "unknown step " + args.step)

    if sc.failures:
        print(sc.json.dumps(hook.state(), indent=1)[:3000])
    return 1 if sc.failures else 0


if __name__ == "__main__":
    sys.exit(main())
