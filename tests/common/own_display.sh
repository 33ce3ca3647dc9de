#!/usr/bin/env bash
# Runs a test program on an X display of its own, for tests that look at or click on
# the whole screen: other tests' windows on a shared display would get in the way.
# Usage: own_display.sh <program> [arguments...]
set -uo pipefail

work="$(mktemp -d /tmp/corvane-display.XXXXXX)"
xvfb=""
cleanup()
{
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it once it takes connections, so
# runs side by side never race for one; a slow start on a busy machine is waited for, and
# one that never answers is stopped, not waited on.
n=""
for attempt in 1 2 3; do
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 600); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.05
    done
    n="$(tr -dc 0-9 < "$work/display" 2>/dev/null)"
    if [ -n "$n" ] && kill -0 "$xvfb" 2>/dev/null && DISPLAY=":$n" xwininfo -root > /dev/null 2>&1; then
        break
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=""
    n=""
done

if [ -z "$xvfb" ]; then
    echo "no display could be started:"; cat "$work/xvfb.log"
    exit 1
fi

DISPLAY=":$n" "$@"
