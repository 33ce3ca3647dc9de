#!/usr/bin/env bash
# With the "Open project" chooser up (opened by OSC), the real program closes nothing from
# under it: OSC "/Command/Project/CloseProject" is refused with one line in the debug log,
# and a later start's hand-over waits. Once the chooser is closed, the handed-over project
# opens, whole and once. A screenshot of the chooser over the show lands in artefacts/.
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

"$binary" "\"$show/show.rack2\"" > "$work/run.log" 2>&1 &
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
sleep 4   # the splash (always on top, gone after 3 s)

before="$(tr -d '\r' < "$debuglog" | wc -l)"
oscsend 127.0.0.1 "$osc_port" /Command/Project/OpenProject
chooser=""
for _ in $(seq 80); do
    chooser="$(find_window "Open project" 10000)"
    [ -n "$chooser" ] && break
    sleep 0.25
done
[ -n "$chooser" ] || fail "OSC \"/Command/Project/OpenProject\" showed no \"Open project\" chooser"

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

# Cancelled with Escape, the chooser opens nothing; the hand-over that waited opens its project.
"$py" "$here/../common/x11_key.py" Escape
deadline=$(( SECONDS + 10 ))
while xwininfo -id "$chooser" 2>/dev/null | grep -q "Map State: IsViewable"; do
    [ $SECONDS -lt $deadline ] || fail "the chooser did not close"
    sleep 0.25
done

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

end_program_by_sigterm "after the chooser"

echo "chooser hand-over test passed"
