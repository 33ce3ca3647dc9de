#!/usr/bin/env python3
"""The quit asked for while a show runs: quit_test.sh's side that talks to the program.

  quit_client.py --hook PORT --osc PORT --step changed|asking|go|cancelled

Each step waits for what the program should show and exits 0 when it held:
  changed    the show project open and changed (a global snapshot added through OSC, its
             name box accepted with Return)
  asking     after OSC "/Command/General/Exit": "Save Project?" asked, the program running
  go         GO by OSC while the question shows: the reset cue runs and puts the rig back
  cancelled  after Cancel: no question open, the project still changed, the program running
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import show_client as sc  # noqa: E402

KEY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common", "x11_key.py")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hook", type=int, required=True)
    parser.add_argument("--osc", type=int, required=True)
    parser.add_argument("--step", required=True)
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
        deadline = time.time() + 15
        while not hook.state().get("projectChanged") and time.time() < deadline:
            time.sleep(0.5)
            subprocess.run([sys.executable, KEY, "Return"], check=False)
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
