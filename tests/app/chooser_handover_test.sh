#!/usr/bin/env bash
# With the "Open project" chooser up (opened by OSC) over a changed show, the real program
# closes nothing from under it: OSC "/Command/Project/CloseProject" is refused with one
# line in the debug log, and a later start's hand-over waits, asking nothing. Once the
# chooser is cancelled, the hand-over asks "Save Project?"; "Yes" saves the show and the
# handed-over project opens, whole and once. A screenshot of the chooser over the show
# lands in artefacts/.
# Usage: chooser_handover_test.sh <Corvane2 binary> <app_tests binary> <artefacts folder>
set -euo pipefail

binary="$1"
app_tests="$2"
artefacts="$3"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artefacts"

. "$(dirname "$0")/display.sh"
start_show_program_test chooser-handover "$app_tests"
write_show_project "$app_tests"

debuglog="$settings_folder/CrashLogs/debuglog.txt"
recent="$settings_folder/RecentProjects.xml"
socket="$settings_folder/instance.socket"
"$py" "$here/handover_client.py" project "$work/handed.rack2" 2

# the debug log's lines after its first $1 lines
log_after() { tr -d '\r' < "$debuglog" | tail -n +"$(( $1 + 1 ))"; }

saved_before="$(stat -c %Y.%s "$show/show.rack2")"

CORVANE_TEST_HOOK_PORT="$hook_port" "$binary" "\"$show/show.rack2\"" > "$work/run.log" 2>&1 &
program=$!
pids+=($program)

# the debug log is the program's from the end of its start, after the show's load
deadline=$(( SECONDS + 40 ))
until [ -n "$(find_window Corvane 400000)" ] && [ -S "$socket" ] && [ -f "$debuglog" ] \
      && [ "$(grep -soE '[a-z]+\.rack2' "$recent" | head -n 1)" = "show.rack2" ]; do
    [ $SECONDS -lt $deadline ] || fail "the program did not start with the show"
    kill -0 "$program" 2>/dev/null || fail "the program ended at start"
    sleep 0.25
done
sleep 4   # the splash (always on top, gone after 3 s) would take the keys
"$py" "$here/quit_client.py" --hook "$hook_port" --osc "$osc_port" --folder "$work" --step changed \
    || fail "the show could not be changed"

before="$(tr -d '\r' < "$debuglog" | wc -l)"
oscsend 127.0.0.1 "$osc_port" /Command/Project/OpenProject
chooser="$(wait_for_window "Open project" 20 10000)" || fail "OSC \"/Command/Project/OpenProject\" showed no \"Open project\" chooser"

# A later start hands its project over; Close Project arrives by OSC.
"$py" "$here/handover_client.py" send "$socket" 0 "$work/handed.rack2" || fail "the hand-over was not taken"
oscsend 127.0.0.1 "$osc_port" /Command/Project/CloseProject
sleep 2

import -window root "$artefacts/corvane-open-chooser-over-the-show.png" 2>/dev/null || true
[ "$(log_after "$before" | grep -c 'Close Project refused: a chooser is open$')" -eq 1 ] \
    || fail "Close Project over the chooser was not refused with one line: $(log_after "$before" | tail -n 20)"
log_after "$before" | grep -q 'Closing Project$' && fail "a project was closed under the chooser"
xwininfo -id "$chooser" 2>/dev/null | grep -q "Map State: IsViewable" || fail "the chooser went"
[ -z "$(find_window "Save Project?" 0)" ] || fail "\"Save Project?\" opened over the chooser"

# Cancelled with Escape, the chooser opens nothing; the hand-over that waited asks about
# the changed show, which is still there.
"$py" "$here/../common/x11_key.py" Escape
deadline=$(( SECONDS + 10 ))
while xwininfo -id "$chooser" 2>/dev/null | grep -q "Map State: IsViewable"; do
    [ $SECONDS -lt $deadline ] || fail "the chooser did not close"
    sleep 0.25
done
question="$(wait_for_window "Save Project?" 15 0)" || fail "the hand-over did not ask \"Save Project?\" about the changed show"
log_after "$before" | grep -q 'doCloseProject$' && fail "the show was closed before the question was answered"
"$py" "$here/../common/x11_key.py" Return

deadline=$(( SECONDS + 30 ))
until log_after "$before" | grep -q 'loadProject - done$'; do
    [ $SECONDS -lt $deadline ] || fail "the handed-over project did not open once the chooser closed"
    kill -0 "$program" 2>/dev/null || fail "the program ended"
    sleep 0.25
done
sleep 1   # a second load or a late close would show now

got="$(log_after "$before" | grep -oE '(Closing Project|doCloseProject-Done|doCloseProject|loadProject - done|loadProject - failed|loadProject)$' \
       | tr '\n' ' ' | sed 's/ $//')"
[ "$got" = "Closing Project doCloseProject doCloseProject-Done loadProject loadProject - done" ] \
    || fail "expected one whole load after the chooser, the log shows: $got"
[ "$(grep -oE '[a-z]+\.rack2' "$recent" | head -n 1)" = "handed.rack2" ] || fail "the handed-over project is not the one open"
[ "$(stat -c %Y.%s "$show/show.rack2")" != "$saved_before" ] || fail "\"Yes\" did not save the show"

end_program_by_sigterm "after the chooser"

echo "chooser hand-over test passed"
