#!/usr/bin/env bash
# Two later starts hand their projects to the running program close together, 80 ms and
# then 150 ms apart, while the first one's load still runs its own message loop. Each
# project must be opened whole after the one before it has closed: never one load inside
# another (which merged both into one model), none dropped. The debug log's load and
# close lines and the recent projects list tell. A screenshot lands in artefacts/.
# Usage: handover_test.sh <Corvane2 binary> <artefacts folder>
set -euo pipefail

binary="$1"
artefacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artefacts"
. "$(dirname "$0")/display.sh"
start_work_folder handover

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export JACK_DEFAULT_SERVER="corvane-handover-no-server"
mkdir -p "$XDG_CONFIG_HOME"
settings_folder="$XDG_CONFIG_HOME/orvelle/Corvane 2"
debuglog="$settings_folder/CrashLogs/debuglog.txt"
recent="$settings_folder/RecentProjects.xml"
socket="$settings_folder/instance.socket"
py=/usr/bin/python3
[ -x "$py" ] || py=python3

fail()
{
    echo "FAIL: $*"
    echo "--- windows"; xwininfo -root -children 2>/dev/null | grep '"' || true
    echo "--- program output"; tail -n 30 "$work/run.log" 2>/dev/null || true
    echo "--- debug log"; tr -d '\r' < "$debuglog" 2>/dev/null | tail -n 60 || true
    exit 1
}

start_display_unless_set

# the load and close lines the debug log gained after its first $1 lines
markers_after()
{
    tr -d '\r' < "$debuglog" | tail -n +"$(( $1 + 1 ))" \
        | grep -oE '(Closing Project|doCloseProject-Done|doCloseProject|loadProject - done|loadProject - failed|loadProject)$' || true
}

# 1 to 4 chains: a merged model would show the sum in the screenshot
chains=0
for name in alpha bravo charlie delta; do
    chains=$(( chains + 1 ))
    "$py" "$here/handover_client.py" project "$work/$name.rack2" "$chains"
done

"$binary" > "$work/run.log" 2>&1 &
program=$!
pids+=($program)
deadline=$(( SECONDS + 30 ))
until [ -n "$(find_window Corvane 400000)" ] && [ -S "$socket" ] && [ -f "$debuglog" ]; do
    [ $SECONDS -lt $deadline ] || fail "the program did not start"
    sleep 0.25
done
sleep 1

one_load='Closing Project doCloseProject doCloseProject-Done loadProject loadProject - done'

for round in "80 alpha bravo" "150 charlie delta"; do
    set -- $round
    gap=$1 first=$2 second=$3
    before="$(tr -d '\r' < "$debuglog" | wc -l)"

    "$py" "$here/handover_client.py" send "$socket" "$gap" "$work/$first.rack2" "$work/$second.rack2" \
        || fail "the running program did not take both hand-overs $gap ms apart"

    deadline=$(( SECONDS + 40 ))
    until [ "$(markers_after "$before" | grep -c '^loadProject - done$')" -ge 2 ]; do
        [ $SECONDS -lt $deadline ] || fail "$gap ms apart: both projects were not loaded"
        kill -0 "$program" 2>/dev/null || fail "$gap ms apart: the program ended"
        sleep 0.25
    done
    sleep 1   # a third load or a late close would show now

    got="$(markers_after "$before" | tr '\n' ' ' | sed 's/ $//')"
    [ "$got" = "$one_load $one_load" ] \
        || fail "$gap ms apart: expected two whole loads one after the other, the log shows: $got"

    # newest first: the second start's project is the one open now, the first one's before it
    names="$(grep -oE '[a-z]+\.rack2' "$recent" | head -n 2 | tr '\n' ' ')"
    [ "$names" = "$second.rack2 $first.rack2 " ] \
        || fail "$gap ms apart: the recent projects are \"$names\", not $second then $first"

    [ -z "$(find_window "Can't load project" 0)" ] || fail "$gap ms apart: a project was refused"
done

main="$(find_window Corvane 400000)"
import -window "$main" "$artefacts/corvane-after-handovers.png" 2>/dev/null || true

end_program_by_sigterm "after the hand-overs"

echo "handover test passed"
