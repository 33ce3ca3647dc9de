#!/usr/bin/env bash
# The splash goes once the show is up: the real program started 20 times on a show from
# the command line (four at a time, each from a settings folder of its own, on the Virtual
# device); 1 s after the show's lists are there (the test hook says so), no splash of
# that program is on the screen, where it would lie over the main window's lists.
# Usage: splash_test.sh <Corvane2 binary> <app_tests binary>
set -euo pipefail

binary="$1"
app_tests="$2"
here="$(cd "$(dirname "$0")" && pwd)"
starts=20
at_once=4

. "$(dirname "$0")/display.sh"
start_show_program_test splash "$app_tests"
write_show_project "$app_tests"

# Whether the splash (585x316, titled "Corvane") of the program with pid $1 is on the screen.
splash_shows()
{
    xwininfo -root -children 2>/dev/null | grep -F '"Corvane":' | grep ' 585x316+' | while read -r id _; do
        xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" \
            && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && echo yes
    done | grep -q yes
}

# Starts one program on the show; its pid in "$started".
start_one()
{
    local n="$1" port
    port="$("$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    mkdir -p "$work/home-$n/.config/orvelle/Corvane 2"
    cp "$settings_folder/PluginsX64.xml" "$settings_folder/AudioMidiSettings.xml" "$work/home-$n/.config/orvelle/Corvane 2/"
    HOME="$work/home-$n" XDG_CONFIG_HOME="$work/home-$n/.config" CORVANE_TEST_HOOK_PORT="$port" \
        "$binary" "\"$show/show.rack2\"" > "$work/run-$n.log" 2>&1 &
    started=$!
    pids+=($started)
    ports[$started]=$port
}

# Waits until the show of the program with pid $1 is up, then 1 s more, and says whether
# its splash still shows ("over") or not ("gone"), or that the show never came ("none").
watch_one()
{
    if "$py" -c '
import sys, time
sys.path.insert(0, sys.argv[2])
from show_client import Hook
hook = Hook(int(sys.argv[1]), 60)
deadline = time.time() + 60
while time.time() < deadline:
    s = hook.state()
    if len(s.get("cueLists", [])) == 2 and any(l.get("armed") for l in s["cueLists"]) and not s.get("projectAskingToClose"):
        sys.exit(0)
    time.sleep(0.05)
sys.exit(1)' "${ports[$1]}" "$here"; then
        sleep 1
        if splash_shows "$1"; then echo over; else echo gone; fi
    else
        echo none
    fi
}

declare -A ports
over=0
for round in $(seq $(( starts / at_once ))); do
    running=() watchers=()
    for i in $(seq $at_once); do
        start_one "$round-$i"
        running+=($started)
    done
    for program in "${running[@]}"; do
        watch_one "$program" > "$work/splash-$program" 2>&1 &
        watchers+=($!)
    done
    for watcher in "${watchers[@]}"; do wait "$watcher" || true; done
    for program in "${running[@]}"; do
        result="$(tail -n 1 "$work/splash-$program")"
        [ "$result" = none ] && fail "the show of program $program never came up"
        if [ "$result" = over ]; then
            over=$(( over + 1 ))
            echo "program $program: the splash still showed 1 s after its show was up"
        fi
        kill -9 "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
    done
done

[ "$over" -eq 0 ] || fail "$over of $starts starts had the splash over the window 1 s after the show was up"
echo "splash test passed: $starts starts, none with the splash 1 s after the show was up"
