#!/usr/bin/env bash
# Starts the real program the ways a Linux system does: without a display (it must say so
# in one line and end with an error code, not crash), and under X ended by SIGTERM, SIGHUP
# and SIGINT, which must take the program's own quit path: "APPRUNNING" removed, the
# device state saved, the debug log closed, and no crash report at the next start.
# Usage: signals_test.sh <Corvane2 binary>
set -euo pipefail

binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"
. "$(dirname "$0")/display.sh"
start_work_folder signals

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export JACK_DEFAULT_SERVER="corvane-signals-no-server"
mkdir -p "$XDG_CONFIG_HOME"
settings_folder="$XDG_CONFIG_HOME/orvelle/Corvane 2"
settings="$settings_folder/settings.xml"
debuglog="$settings_folder/CrashLogs/debuglog.txt"
devicestate="$settings_folder/AudioMidiSettings.xml"

fail() { echo "FAIL: $*"; echo "--- program output"; tail -n 30 "$work/run.log" 2>/dev/null || true; exit 1; }

# --- 1: no display, and a display that refuses the connection ---------------------------
for display in "" ":$(( 1900 + RANDOM % 90 ))"; do
    set +e
    if [ -z "$display" ]; then
        env -u DISPLAY "$binary" > "$work/out.log" 2> "$work/err.log" < /dev/null
    else
        DISPLAY="$display" "$binary" > "$work/out.log" 2> "$work/err.log" < /dev/null
    fi
    rc=$?
    set -e
    [ "$rc" -ne 0 ] || fail "started without a display (\"$display\") and ended with 0"
    [ "$rc" -lt 128 ] || fail "without a display (\"$display\") it ended by signal $(( rc - 128 ))"
    [ "$(wc -l < "$work/err.log")" -eq 1 ] || fail "expected one line on standard error, got: $(cat "$work/err.log")"
    grep -q "needs a graphical display" "$work/err.log" || fail "the message does not say a display is needed: $(cat "$work/err.log")"
done
[ ! -e "$settings_folder/instance.socket" ] || fail "a start without a display left an instance socket"

# --- 2: the termination signals take the quit path ---------------------------------------
start_display_unless_set

for signal in TERM HUP INT; do
    rm -f "$devicestate"
    "$binary" > "$work/run.log" 2>&1 &
    program=$!
    pids+=($program)
    wait_for_window Corvane 30 400000 > /dev/null || fail "no main window before SIG$signal"
    [ -z "$(find_window "Crash Report" 0)" ] || fail "a crash report was offered before SIG$signal"
    for _ in $(seq 80); do [ -f "$debuglog" ] && break; sleep 0.25; done
    [ -f "$debuglog" ] || fail "the debug log was not opened before SIG$signal"
    grep -q 'name="APPRUNNING" val="1"' "$settings" || fail "APPRUNNING was not set before SIG$signal"

    kill -s "$signal" "$program"
    deadline=$(( SECONDS + 30 ))
    while kill -0 "$program" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the program did not end after SIG$signal"
        sleep 0.25
    done
    set +e; wait "$program"; rc=$?; set -e
    [ "$rc" -eq 0 ] || fail "after SIG$signal the program ended with $rc"
    [ ! -e "$debuglog" ] || fail "the debug log is still there after SIG$signal"
    grep -q 'APPRUNNING' "$settings" && fail "APPRUNNING is still set after SIG$signal"
    [ -s "$devicestate" ] || fail "the device state was not saved after SIG$signal"
    [ ! -e "$settings_folder/instance.socket" ] || fail "the instance socket was left behind after SIG$signal"
done

# --- 3: the next start offers no crash report ---------------------------------------------
"$binary" > "$work/run.log" 2>&1 &
program=$!
pids+=($program)
wait_for_window Corvane 30 400000 > /dev/null || fail "no main window after the signals"
[ -z "$(find_window "Crash Report" 0)" ] || fail "a crash report was offered after a quit by signal"
kill -s TERM "$program"
for _ in $(seq 120); do kill -0 "$program" 2>/dev/null || break; sleep 0.25; done

echo "signals test passed"
