#!/usr/bin/env bash
# A show from end to end in the real program: the app test program writes a project of
# two cue lists through the program's own model (a group of an audio cue, a global
# snapshot cue, a plug-in snapshot cue fading over 1 s, a gain cue, a tempo cue and a
# MIDI send cue; and cue control cues that arm the first list and fire its show). The
# program opens it on the "Virtual" device with the test hook's loopback MIDI ports, and
# show_client.py fires the show by a MIDI note trigger, by MIDI Show Control GO, by OSC
# "/Cue/Recall" over UDP and by the GO button of a cue list's status bar, checking the device outputs, snapshots,
# fade, tempo, MIDI sent and cue states each time. The project is saved, the program
# closed and started again, and the show played once more with the same checks. The first
# run shows the cue-list window over the live view, the second the live view alone:
# a screenshot of each during the show lands in artefacts.
# Usage: show_test.sh <Corvane2 binary> <app_tests binary> <artefacts folder>
set -euo pipefail

binary="$1"
app_tests="$2"
artefacts="$3"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artefacts"

. "$(dirname "$0")/display.sh"
start_show_program_test show "$app_tests"
[ -e "$work/atoms-ready" ] || fail "could not keep the window protocol atoms on the X server"

# --- the project, made by the program's own model ------------------------------------
write_show_project "$app_tests"

# Id of the program's main window, waiting at most 20 s.
main_window()
{
    for _ in $(seq 80); do
        xwininfo -root -children 2>/dev/null | grep -F '"Corvane":' | while read -r id rest; do
            size="$(echo "$rest" | grep -oE '[0-9]+x[0-9]+\+' | head -n 1 | tr 'x+' '  ')"
            set -- $size
            [ $(( $1 * $2 )) -gt 400000 ] && xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $program\$" && echo "$id"
        done | head -n 1 | grep . && return 0
        sleep 0.25
    done
    return 1
}

run_round()   # name, client options...
{
    local name="$1"
    shift
    CORVANE_TEST_HOOK_PORT="$hook_port" "$binary" "\"$show/show.rack2\"" > "$work/run.log" 2>&1 &
    program=$!
    pids+=($program)
    main="$(main_window)" || fail "no main window with the show project ($name)"
    # the splash (always on top, gone after 3 s) would hide part of the shot
    for _ in $(seq 20); do xwininfo -root -children | grep -F '"Corvane":' | grep -q ' 585x316+' && break; sleep 0.25; done
    for _ in $(seq 40); do xwininfo -root -children | grep -F '"Corvane":' | grep -q ' 585x316+' || break; sleep 0.25; done
    "$py" "$here/show_client.py" --hook "$hook_port" --osc "$osc_port" --folder "$show" --round "$name" "$@" \
        || fail "the show did not play as it should ($name)"

    # the close button quits; a saved project asks nothing
    for _ in $(seq 40); do
        "$py" "$here/x11_close_window.py" "$main" 2>/dev/null || break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.5
    done
    for _ in $(seq 60); do kill -0 "$program" 2>/dev/null || break; sleep 0.25; done
    kill -0 "$program" 2>/dev/null && fail "the program did not quit after its close button ($name)"
    wait "$program" || fail "the program ended with an error ($name)"
}

ways="midi-note,msc,osc,go-button"
run_round first --workspace 1 --ways "$ways" --save --shot "$artefacts/corvane-show-cue-list-window.png"
[ -s "$show/show.rack2" ] || fail "the project was not saved"
run_round reopened --workspace 2 --ways "$ways" --save --shot "$artefacts/corvane-show-live-view.png"

echo "show test passed"
