#!/usr/bin/env bash
# The first GO of a freshly started program, from the key to the sound: first_go_bench
# writes the show of eight stems (and the device settings, GO on space); each run starts
# the real program on it from a settings folder of its own, as at a first start, and
# first_go_program.py presses space through XTest and finds the sound in the Virtual
# device's recorded outputs. On a display of its own (tests/common/own_display.sh).
# With FIRST_GO_AFTER_A_CRASH=1 each start finds the last run unended ("APPRUNNING" set),
# as after a crash or a kill, and offers its crash report as it starts.
# With FIRST_GO_ON_JACK_AFTER_OPEN=1 a JACK server runs on its dummy driver (48 kHz,
# 256-frame periods) and each start runs the program on it with no show; the show is
# opened through the Open command (its path typed into the chooser, as on stage) and GO
# pressed as soon as its list is armed; the sound is heard by a JACK client of the
# script's own on the program's output.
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
    if [ -n "$jackd_pid" ]; then kill "$jackd_pid" 2>/dev/null; wait "$jackd_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT

export JACK_DEFAULT_SERVER="corvane-first-go-no-server"
"$bench" --write-show "$work/show" > "$work/write.log" 2>&1 || { cat "$work/write.log"; echo "the show could not be written"; exit 1; }
echo "first_go_program: load average at start: $(cut -d' ' -f1 /proc/loadavg)"

on_jack="${FIRST_GO_ON_JACK_AFTER_OPEN:-0}"
jackd_pid=""
if [ "$on_jack" = 1 ]; then
    export JACK_DEFAULT_SERVER="corvane-first-go-$$"
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    jack_wait -w -t 10 > /dev/null || { cat "$work/jackd.log"; echo "the JACK server did not start"; exit 1; }
    echo "first_go_program: on JACK (server \"$JACK_DEFAULT_SERVER\", dummy driver, 48000 Hz, 256-frame periods); the show opened through the Open command"
    # The device the program starts on: JACK's "system", as on stage.
    cat > "$work/jack-devices.xml" <<'EOF2'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="AudioMidiSettings">
    <AudioMidiSettings>
      <AudioDeviceState>
        <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                     audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
      </AudioDeviceState>
    </AudioMidiSettings>
  </VALUE>
</PROPERTIES>
EOF2
fi

results=()
for run in $(seq "$runs"); do
    export HOME="$work/home-$run" XDG_CONFIG_HOME="$work/home-$run/.config"
    settings="$XDG_CONFIG_HOME/orvelle/Corvane 2"
    mkdir -p "$settings"
    cp "$work/show/AudioMidiSettings.xml" "$work/show/KeyCommands.xml" "$settings/"
    [ "$on_jack" = 1 ] && cp "$work/jack-devices.xml" "$settings/AudioMidiSettings.xml"
    if [ "${FIRST_GO_AFTER_A_CRASH:-0}" = 1 ]; then
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="APPRUNNING" val="1"/>\n</PROPERTIES>\n' > "$settings/settings.xml"
    fi
    port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    # As soon as the show is there, 3.5 s later, or later still.
    case $(( run % 4 )) in
        1) wait_ms=-1 ;;
        2) wait_ms=0 ;;
        *) wait_ms=$(( RANDOM % 2000 )) ;;
    esac

    if [ "$on_jack" = 1 ]; then
        CORVANE_TEST_HOOK_PORT="$port" "$binary" > "$work/run.log" 2>&1 &
        program=$!
        line="$(python3 "$here/first_go_program.py" --hook "$port" --jack-open "$work/show/First GO.rack2" | grep RESULT)"
        wait_ms=-1
    else
        CORVANE_TEST_HOOK_PORT="$port" "$binary" "\"$work/show/First GO.rack2\"" > "$work/run.log" 2>&1 &
        program=$!
        line="$(python3 "$here/first_go_program.py" --hook "$port" --wait-ms "$wait_ms" --capture "$work/capture.f32" | grep RESULT)"
    fi
    kill -9 "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    program=""
    if [ "$on_jack" = 1 ]; then when="as soon as the show opened through the Open command was armed"
    elif [ "$wait_ms" -lt 0 ]; then when="as soon as the show was open"; else when="3.5 s and $wait_ms ms after the show was open"; fi
    echo "  run $run: GO $when: ${line#RESULT }"
    results+=("${line#RESULT }")
done

if [ "$on_jack" = 1 ]; then where=" on JACK, the show opened through the Open command"; else where=""; fi
printf '%s\n' "${results[@]}" | python3 -c '
import sys
lines = [l.strip() for l in sys.stdin if l.strip()]
values = sorted(float(l.split("=")[1]) for l in lines if l.startswith("sound="))
missed = len(lines) - len(values)
if values:
    print("first GO of the program, key to sound over %d starts%s: median %.1f ms, longest %.1f ms, %d over 100 ms, %d not heard within 1.5 s"
          % (len(lines), sys.argv[1], values[len(values) // 2], values[-1], sum(v > 100 for v in values), missed))
else:
    print("first GO of the program%s: none of %d heard within 1.5 s" % (sys.argv[1], len(lines)))
' "$where"
echo "first_go_program: load average at the end: $(cut -d' ' -f1 /proc/loadavg)"
