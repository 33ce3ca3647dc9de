# Sourced by the app test scripts.

# A work folder of the run's own in "$work", removed at exit together with every process
# whose pid the script adds to "pids".
start_work_folder()
{
    work="$(mktemp -d "/tmp/corvane-$1.XXXXXX")"
    pids=()
    trap cleanup EXIT
}

cleanup()
{
    for pid in "${pids[@]:-}"; do
        [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}

# Without a DISPLAY, starts an Xvfb of the run's own (its log in "$work", its pid added to
# "pids") and waits for it. The server takes a free display number itself: two runs that
# both found one number free would share a server, and the first to end would take it
# away from the other.
start_display_unless_set()
{
    [ -n "${DISPLAY:-}" ] && return 0
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/xvfb.display" > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$work/xvfb.display" ] && break; sleep 0.05; done
    local n
    n="$(tr -dc 0-9 < "$work/xvfb.display")"
    [ -n "$n" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$n"
    for _ in $(seq 50); do xwininfo -root > /dev/null 2>&1 && break; sleep 0.1; done
}

# Whether the test program has the test: its list is read whole. Under pipefail a
# "grep -q" that stops reading at the match can end the listing program by SIGPIPE, and
# the test seemed absent, its step left out, the run green. A program that cannot list
# its tests fails the run.
# Usage: lists_test <test program> <test name>
lists_test()
{
    local listed
    listed="$("$1" --gtest_list_tests --gtest_filter="*.$2")" || { echo "FAIL: $1 could not list its tests"; exit 1; }
    [[ "$listed" == *"$2"* ]]
}

# The start of a test that runs the program on a show of the test plug-ins: a work folder
# and settings folder of its own ("$settings_folder", the show in "$show"), the Virtual
# device (no JACK server by that name), a display, fail(), and the close-window helper
# holding its atoms. Ends the script with 0 when the build has no test plug-ins.
# Usage: start_show_program_test <name> <app_tests binary>
start_show_program_test()
{
    if ! lists_test "$2" TwoCueListsOfEveryShowCueKindAreSavedAndReadBack; then
        echo "no test plug-ins in this build: the $1 test is left out"
        exit 0
    fi

    start_work_folder "$1"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    export JACK_DEFAULT_SERVER="corvane-$1-no-server"
    settings_folder="$XDG_CONFIG_HOME/orvelle/Corvane 2"
    mkdir -p "$settings_folder"
    show="$work/show"

    start_display_unless_set

    fail()
    {
        echo "FAIL: $*"
        echo "--- program output"; tail -n 40 "$work/run.log" 2>/dev/null || true
        exit 1
    }

    py=/usr/bin/python3
    [ -x "$py" ] || py=python3
    "$py" "$here/x11_close_window.py" --hold "$work/atoms-ready" &
    pids+=($!)
    for _ in $(seq 150); do [ -e "$work/atoms-ready" ] && break; sleep 0.1; done
}

# After start_show_program_test: free ports for the test hook ("$hook_port") and OSC
# ("$osc_port"), and the show project written by the app test program into "$show",
# its catalogue and device settings copied into the settings folder.
# Usage: write_show_project <app_tests binary>
write_show_project()
{
    hook_port="$("$py" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    osc_port="$("$py" -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

    mkdir -p "$show"
    CORVANE_SHOW_FOLDER="$show" CORVANE_SHOW_OSC_PORT="$osc_port" "$1" \
        --gtest_filter=ShowProjectTest.TwoCueListsOfEveryShowCueKindAreSavedAndReadBack > "$work/project.log" 2>&1 \
        || { tail -n 40 "$work/project.log"; fail "the show project could not be written"; }
    grep -q "PASSED.*1 test" "$work/project.log" || fail "the show project was not checked"
    cp "$show/PluginsX64.xml" "$show/AudioMidiSettings.xml" "$settings_folder/"
}

# Id of the largest top-level window of the program "$program" (its pid) titled $1 with
# more than $2 pixels, or nothing.
# Usage: find_window <title> <pixels>
find_window()
{
    xwininfo -root -children 2>/dev/null | grep -F "\"$1\":" | while read -r id rest; do
        size="$(echo "$rest" | grep -oE '[0-9]+x[0-9]+\+' | head -n 1 | tr 'x+' '  ')"
        [ -n "$size" ] || continue
        set -- $size "$2"
        [ $(( $1 * $2 )) -gt "$3" ] || continue
        xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $program\$" || continue
        echo "$(( $1 * $2 )) $id"
    done | sort -n | tail -n 1 | cut -d' ' -f2
}

# Waits (at most $2 seconds) for such a window (find_window with $1 and $3) and prints its id.
# Usage: wait_for_window <title> <seconds> <pixels>
wait_for_window()
{
    local deadline=$(( SECONDS + $2 )) id
    while [ $SECONDS -lt $deadline ]; do
        id="$(find_window "$1" "$3")"
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.25
    done
    return 1
}

# Ends the program "$program" with SIGTERM; fail() unless it ends within 30 s, with 0.
# Usage: end_program_by_sigterm <when, for the message>
end_program_by_sigterm()
{
    kill -s TERM "$program"
    local deadline=$(( SECONDS + 30 )) rc
    while kill -0 "$program" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "$1: the program did not end after SIGTERM"
        sleep 0.25
    done
    set +e; wait "$program"; rc=$?; set -e
    [ "$rc" -eq 0 ] || fail "$1 the program ended with $rc"
}
