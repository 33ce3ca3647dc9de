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
# "pids") and waits for it.
start_display_unless_set()
{
    [ -n "${DISPLAY:-}" ] && return 0
    local n=$(( 500 + RANDOM % 400 ))
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$(( n + 1 )); done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xwininfo -root > /dev/null 2>&1 && break; sleep 0.1; done
}

# The start of a test that runs the program on a show of the test plug-ins: a work folder
# and settings folder of its own ("$settings_folder", the show in "$show"), the Virtual
# device (no JACK server by that name), a display, fail(), and the close-window helper
# holding its atoms. Ends the script with 0 when the build has no test plug-ins.
# Usage: start_show_program_test <name> <app_tests binary>
start_show_program_test()
{
    if ! "$2" --gtest_list_tests | grep -q TwoCueListsOfEveryShowCueKindAreSavedAndReadBack; then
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
