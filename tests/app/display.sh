# Sourced by the app test scripts. Without a DISPLAY, starts an Xvfb of the run's own
# (its log in "$work", its pid added to "pids" for the script's cleanup) and waits for it.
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
