#!/usr/bin/env bash
# The first GO of a freshly started program, from the key to the sound: first_go_bench
# writes the show of eight stems (and the device settings, GO on space); each run starts
# the real program on it from a settings folder of its own, as at a first start, and
# first_go_program.py presses space through XTest and finds the sound in the Virtual
# device's recorded outputs. On a display of its own (tests/common/own_display.sh).
# With FIRST_GO_AFTER_A_CRASH=1 each start finds the last run unended ("APPRUNNING" set),
# as after a crash or a kill, and offers its crash report as it starts.
# Usage: first_go_program.sh <Corvane2 binary> <first_go_bench binary> [runs]
set -uo pipefail

binary="$1"
bench="$2"
runs="${3:-20}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/corvane-first-go.XXXXXX)"
program=""
cleanup()
{
    [ -n "$program" ] && kill -9 "$program" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export JACK_DEFAULT_SERVER="corvane-first-go-no-server"
"$bench" --write-show "$work/show" > "$work/write.log" 2>&1 || { cat "$work/write.log"; echo "the show could not be written"; exit 1; }
echo "first_go_program: load average at start: $(cut -d' ' -f1 /proc/loadavg)"

results=()
for run in $(seq "$runs"); do
    export HOME="$work/home-$run" XDG_CONFIG_HOME="$work/home-$run/.config"
    settings="$XDG_CONFIG_HOME/orvelle/Corvane 2"
    mkdir -p "$settings"
    cp "$work/show/AudioMidiSettings.xml" "$work/show/KeyCommands.xml" "$settings/"
    if [ "${FIRST_GO_AFTER_A_CRASH:-0}" = 1 ]; then
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="APPRUNNING" val="1"/>\n</PROPERTIES>\n' > "$settings/settings.xml"
    fi
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    # As soon as the show is there (the splash still up), as the splash goes, or later.
    case $(( run % 4 )) in
        1) wait_ms=-1 ;;
        2) wait_ms=0 ;;
        *) wait_ms=$(( RANDOM % 2000 )) ;;
    esac

    CORVANE_TEST_HOOK_PORT="$port" "$binary" "\"$work/show/First GO.rack2\"" > "$work/run.log" 2>&1 &
    program=$!
    line="$(python3 "$here/first_go_program.py" --hook "$port" --wait-ms "$wait_ms" --capture "$work/capture.f32" | grep RESULT)"
    kill -9 "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    program=""
    if [ "$wait_ms" -lt 0 ]; then when="as soon as the show was open"; else when="$wait_ms ms after the splash went"; fi
    echo "  run $run: GO $when: ${line#RESULT }"
    results+=("${line#RESULT }")
done

printf '%s\n' "${results[@]}" | python3 -c '
import sys
lines = [l.strip() for l in sys.stdin if l.strip()]
values = sorted(float(l.split("=")[1]) for l in lines if l.startswith("sound="))
missed = len(lines) - len(values)
if values:
    print("first GO of the program, key to sound over %d starts: median %.1f ms, longest %.1f ms, %d over 100 ms, %d not heard within 1.5 s"
          % (len(lines), values[len(values) // 2], values[-1], sum(v > 100 for v in values), missed))
else:
    print("first GO of the program: none of %d heard within 1.5 s" % len(lines))
'
echo "first_go_program: load average at the end: $(cut -d' ' -f1 /proc/loadavg)"
