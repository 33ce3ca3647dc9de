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

# A display number nobody holds; a race with another run is caught by Xvfb failing.
for attempt in 1 2 3 4 5; do
    n=$(( 900 + RANDOM % 3000 ))
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$(( n + 1 )); done
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        DISPLAY=":$n" xwininfo -root > /dev/null 2>&1 && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && DISPLAY=":$n" xwininfo -root > /dev/null 2>&1; then
        break
    fi
    wait "$xvfb" 2>/dev/null
    xvfb=""
done

if [ -z "$xvfb" ]; then
    echo "no display could be started:"; cat "$work/xvfb.log"
    exit 1
fi

DISPLAY=":$n" "$@"
