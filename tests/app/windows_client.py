#!/usr/bin/env python3
"""Pictures of the real program's windows while a show's cue plays, for windows_test.sh.

  windows_client.py --hook PORT --osc PORT --artefacts FOLDER

With the show project open in the layout of the live view, for the main window at
900x700, at the size it opened with and in full screen, each in turn: the show cue fired
by OSC and, while its sound plays, the whole screen written to the artefacts folder.
Exits 0 when every step held.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import show_client as sc  # noqa: E402

FULL_SCREEN = 0x100499


def bounds_of(text):
    return [int(v) for v in text.split()]


def sound_plays(state):
    show = sc.find_cue(sc.cue_list(state, "1") or {}, "1") or {}
    sound = sc.find_cue(show, "1.1") or {}
    return sound.get("running", False)


def shoot(hook, osc_port, path, label):
    sc.send_osc(osc_port, "/Cue/Recall", "1", "2")
    sc.wait_for(hook, sc.rig_at_start, 15, f"{label}: the reset cue put the rig back")
    sc.send_osc(osc_port, "/Cue/Recall", "1", "1")
    sc.wait_for(hook, sound_plays, 15, f"{label}: the show's sound plays")
    time.sleep(0.4)     # its countdown under way
    subprocess.run(["import", "-window", "root", path], check=False)
    sc.check(os.path.exists(path), f"{label}: the screenshot was written")
    sc.wait_for(hook, sc.show_done, 15, f"{label}: the show cue ended")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hook", type=int, required=True)
    parser.add_argument("--osc", type=int, required=True)
    parser.add_argument("--artefacts", required=True)
    args = parser.parse_args()

    hook = sc.Hook(args.hook, 30)
    state = sc.wait_for(hook, lambda s: len(s.get("cueLists", [])) == 2 and sc.processor(s, "Pad") is not None,
                        30, "the show project opened")
    if sc.failures:
        return 1
    opened = bounds_of(state["mainWindow"])
    live_alone = "command " + hex(sc.RECALL_WORKSPACE_1 + 1)
    sc.check(hook.ask(live_alone) == "ok", "the layout of the live view alone recalled")

    small = bounds_of(hook.ask("resize 900 700"))
    sc.check(small[2:] == [900, 700], f"the main window at 900x700 ({small})")
    shoot(hook, args.osc, os.path.join(args.artefacts, "corvane-windows-900x700.png"), "900x700")

    back = bounds_of(hook.ask(f"resize {opened[2]} {opened[3]}"))
    sc.check(back[2:] == opened[2:], f"the main window at the size it opened with ({back})")
    shoot(hook, args.osc, os.path.join(args.artefacts, "corvane-windows-default-size.png"), "default size")

    sc.check(hook.ask("command " + hex(FULL_SCREEN)) == "ok", "full screen")
    sc.wait_for(hook, lambda s: s.get("fullScreen"), 10, "the main window in full screen")
    shoot(hook, args.osc, os.path.join(args.artefacts, "corvane-windows-full-screen.png"), "full screen")

    return 1 if sc.failures else 0


if __name__ == "__main__":
    sys.exit(main())
