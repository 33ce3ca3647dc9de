#!/usr/bin/env bash
# Kills the program's writer at random moments of its saves and backups, 200 times: after
# each kill the project file and every backup must read whole (a write cut short leaves the
# previous file in place). Each run of the child (the app test KilledWhileItSavesAndBacksUp)
# first checks what the kill before it left.
# Usage: kills_test.sh <app_tests binary> [kills]
set -euo pipefail

app_tests="$1"
kills="${2:-200}"
. "$(dirname "$0")/display.sh"
start_work_folder kills
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME" "$work/show"
start_display_unless_set

fail() { echo "FAIL: $*"; tail -n 30 "$work/child.log" 2>/dev/null || true; exit 1; }
filter="--gtest_filter=AutoSaveTest.KilledWhileItSavesAndBacksUp"
checked=0

for n in $(seq "$kills"); do
    rm -f "$work/show/ready"
    CORVANE_KILLS_FOLDER="$work/show" "$app_tests" "$filter" > "$work/child.log" 2>&1 &
    child=$!
    pids+=($child)
    for _ in $(seq 600); do
        [ -f "$work/show/ready" ] && break
        kill -0 "$child" 2>/dev/null || { wait "$child" || true; fail "kill $n: the child ended before it was ready"; }
        sleep 0.05
    done
    [ -f "$work/show/ready" ] || fail "kill $n: the child was not ready"
    grep -q "Failure" "$work/child.log" && fail "kill $n: what the kill before left did not read whole"
    grep -q "checked the project file" "$work/child.log" && checked=$(( checked + 1 ))

    # Anywhere in the next few saves and backups.
    sleep "0.$(printf '%03d' $(( RANDOM % 1000 )))"
    kill -9 "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
done

# The last kill's leavings, checked by one more child killed as soon as it is ready.
rm -f "$work/show/ready"
CORVANE_KILLS_FOLDER="$work/show" "$app_tests" "$filter" > "$work/child.log" 2>&1 &
child=$!
pids+=($child)
for _ in $(seq 600); do [ -f "$work/show/ready" ] && break; sleep 0.05; done
kill -9 "$child" 2>/dev/null || true
wait "$child" 2>/dev/null || true
grep -q "Failure" "$work/child.log" && fail "after the last kill: what it left did not read whole"
checked=$(( checked + 1 ))

echo "kills test passed: $kills kills, each one's leavings read whole ($checked checks)"
