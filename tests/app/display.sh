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
