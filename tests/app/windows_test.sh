#!/usr/bin/env bash
# The real program's windows while a show plays: the show project of the show test (chains
# of our test plug-ins, two cue lists) opened in the layout of the live view, and for the
# main window at 900x700, at the size it opened with and in full screen, a screenshot of
# the whole screen while the show's sound plays, each left in the artefacts folder to be
# looked at.
# Usage: windows_test.sh <Corvane2 binary> <app_tests binary> <artefacts folder>
set -euo pipefail

binary="$1"
app_tests="$2"
artefacts="$3"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artefacts"

. "$(dirname "$0")/display.sh"
start_show_program_test windows "$app_tests"

write_show_project "$app_tests"

CORVANE_TEST_HOOK_PORT="$hook_port" "$binary" "\"$show/show.rack2\"" > "$work/run.log" 2>&1 &
program=$!
pids+=($program)

# the splash (always on top, gone after 3 s) would hide part of the shots
sleep 4
"$py" "$here/windows_client.py" --hook "$hook_port" --osc "$osc_port" --artefacts "$artefacts" \
    || fail "the windows were not shown as they should be"
kill -0 "$program" 2>/dev/null || fail "the program ended"

echo "windows test passed"
