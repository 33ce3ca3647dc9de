#!/usr/bin/env bash
# Starts the real program under X with a home folder of its own and checks the crash
# bookkeeping: a quit through the close button removes the debug log and "APPRUNNING";
# a killed run leaves both, and the next start offers the crash report. A second start
# hands its command line to the running one and ends. Project -> Exit ends the program
# with no further X event, and a start during that quit runs on its own. A screenshot of
# the main window is kept in the artefacts folder.
# With the views test program as third argument, a project of three chains of our test
# plug-ins is written by it and opened from the command line, and the chain view is shot.
# Usage: launch_test.sh <Corvane2 binary> <artefacts folder> [<views_tests binary>]
set -euo pipefail

binary="$1"
artefacts="$2"
views_tests="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$artefacts"

. "$(dirname "$0")/display.sh"
start_work_folder launch

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
# No JACK server for this run: libjack can hang in a client close while server
# notifications arrive, which a loaded machine makes likely; the program then takes
# the next device type.
export JACK_DEFAULT_SERVER="corvane-launch-no-server"
mkdir -p "$XDG_CONFIG_HOME"
settings_folder="$XDG_CONFIG_HOME/orvelle/Corvane 2"
settings="$settings_folder/settings.xml"
debuglog="$settings_folder/CrashLogs/debuglog.txt"

start_display_unless_set

fail()
{
    echo "FAIL: $*"
    echo "--- windows"; xwininfo -root -children 2>/dev/null | grep '"' || true
    [ -n "${main:-}" ] && xprop -id "$main" WM_PROTOCOLS 2>/dev/null
    echo "--- program output"; tail -n 30 "$work/run.log" 2>/dev/null || true
    echo "--- debug log"; cat "$debuglog" 2>/dev/null || true
    if [ -n "${CORVANE_LAUNCH_TEST_STACKS:-}" ] && command -v gdb > /dev/null && kill -0 "${program:-0}" 2>/dev/null; then
        gdb -p "$program" -batch -ex "thread apply all bt 12" 2>/dev/null | grep -E "^(Thread|#)" | head -n 120
    fi
    exit 1
}

py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" "$here/x11_close_window.py" --hold "$work/atoms-ready" &
holder=$!
pids+=($holder)
for _ in $(seq 150); do [ -e "$work/atoms-ready" ] && break; kill -0 $holder 2>/dev/null || break; sleep 0.1; done
[ -e "$work/atoms-ready" ] || fail "could not keep the window protocol atoms on the X server"
atoms_ready() { kill -0 $holder 2>/dev/null; }

wait_for_exit()   # pid, seconds
{
    local deadline=$(( SECONDS + $2 ))
    while kill -0 "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.25
    done
    wait "$1"
}

# Presses a window's close button until the window is gone (at most $2 seconds): a box
# that is shown asynchronously becomes modal a moment after it appears.
close_until_gone()
{
    local deadline=$(( SECONDS + $2 ))
    while [ $SECONDS -lt $deadline ]; do
        "$py" "$here/x11_close_window.py" "$1" 2>/dev/null || return 0
        for _ in 1 2 3 4; do
            xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable" || return 0
            sleep 0.25
        done
    done
    return 1
}

start_program()
{
    atoms_ready || fail "the X server lost the window protocol atoms"
    "$binary" "$@" > "$work/run.log" 2>&1 &
    program=$!
    pids+=($program)
}

# --- 1: a clean run and a quit through the close button ----------------------------
start_program
main="$(wait_for_window Corvane 20 400000)" || fail "no main window titled \"Corvane\" appeared"
# the main window's X window exists from the start of its set-up, before the marker is written
for _ in $(seq 40); do grep -qs 'name="APPRUNNING" val="1"' "$settings" && break; sleep 0.25; done
grep -q 'name="APPRUNNING" val="1"' "$settings" || fail "APPRUNNING was not written at start"
for _ in $(seq 40); do [ -f "$debuglog" ] && break; sleep 0.25; done
[ -f "$debuglog" ] || fail "the debug log was not opened"
head -c 200 "$debuglog" | grep -q "DebugLog" || fail "the debug log has no header"

# the splash (always on top, gone after 3 s) would hide part of the shot
for _ in $(seq 40); do xwininfo -root -children | grep -F '"Corvane":' | grep -q ' 585x316+' || break; sleep 0.25; done
import -window "$main" "$artefacts/corvane-main-window.png" || xwd -id "$main" -silent -out "$artefacts/corvane-main-window.xwd"

close_until_gone "$main" 20 || true
wait_for_exit "$program" 20 || fail "the program did not quit after its close button"
[ ! -e "$debuglog" ] || fail "the debug log is still there after a clean quit"
grep -q 'APPRUNNING' "$settings" && fail "APPRUNNING is still set after a clean quit"
grep -q 'MainWindowStateString' "$settings" || fail "the close button did not store the window state"
[ ! -e "$settings_folder/instance.socket" ] || fail "the instance socket was left behind"

# --- 2: a second start hands over its command line; then the run is killed ------------
start_program
wait_for_window Corvane 20 400000 > /dev/null || fail "no main window on the second run"
for _ in $(seq 40); do [ -f "$debuglog" ] && break; sleep 0.25; done
touch "$work/show.rack2"
"$binary" "\"$work/show.rack2\"" > "$work/second.log" 2>&1 &
second=$!
wait_for_exit "$second" 15 || fail "a second start did not end"
main_windows="$(xwininfo -root -children | grep -F '"Corvane":' | grep -oE ' [0-9]+x[0-9]+\+' | tr 'x+' '  ' | awk '$1 * $2 > 400000' | wc -l)"
[ "$main_windows" -eq 1 ] || fail "a second start opened a main window of its own"
kill -0 "$program" 2>/dev/null || fail "the running program ended after the second start"
# the running one took the (empty, so unreadable) project and says so
wait_for_window "Can't load project" 15 0 > /dev/null || fail "the running program did not open the handed-over project"

kill -9 "$program"
wait "$program" 2>/dev/null || true
[ -f "$debuglog" ] || fail "a killed run left no debug log"
grep -q 'name="APPRUNNING" val="1"' "$settings" || fail "a killed run did not leave APPRUNNING"

# --- 3: the next start offers the crash report -----------------------------------------
start_program
offer="$(wait_for_window "Crash Report" 20 0)" || fail "no crash report offered after the killed run"
import -window "$offer" "$artefacts/corvane-crash-offer.png" || true
close_until_gone "$offer" 10 || fail "the crash report offer did not close"   # as "No, Not now"
main="$(wait_for_window Corvane 20 400000)" || fail "no main window after the crash report offer"
close_until_gone "$main" 20 || true
wait_for_exit "$program" 20 || fail "the program did not quit after the crash report offer"
[ ! -e "$debuglog" ] || fail "the debug log is still there after the clean quit"

# --- 4: Project -> Exit from the menu, with no pointer event afterwards, and a start meanwhile
# The quit must end the program within a few seconds without any further X event; a start
# that arrives while it quits is not handed to the dying program but runs on its own.
start_program
main="$(wait_for_window Corvane 20 400000)" || fail "no main window for the menu quit"
for _ in $(seq 40); do [ -f "$debuglog" ] && break; sleep 0.25; done
for _ in $(seq 40); do xwininfo -root -children | grep -F '"Corvane":' | grep -q ' 585x316+' || break; sleep 0.25; done

geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width/ {w=$NF} /Height/ {h=$NF} END {print x, y, w, h}'; }
own_windows() { xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}' | while read -r id; do xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $program\$" && echo "$id"; done || true; }
read -r mx my _ _ <<< "$(geometry "$main")"
before="$(own_windows | sort)"
popup=""
# the menu bar lies in the window's own title bar, "Project" its first name: a few heights are tried
for dy in 15 12 18 24; do
    "$py" "$here/x11_click.py" $(( mx + 70 )) $(( my + dy ))
    for _ in $(seq 8); do
        popup="$(comm -13 <(echo "$before") <(own_windows | sort) | head -n 1 || true)"
        [ -n "$popup" ] && break
        sleep 0.25
    done
    [ -n "$popup" ] && break
done
[ -n "$popup" ] || fail "the Project menu did not open"
sleep 0.5
import -window root "$artefacts/corvane-project-menu.png" 2>/dev/null || true
read -r popx popy _ poph <<< "$(geometry "$popup")"
# Exit, the menu's last item; on a loaded machine the menu may not take a click that comes
# as it opens, so while it stays open the click is given again, as a user would
for _ in 1 2 3; do
    "$py" "$here/x11_click.py" $(( popx + 30 )) $(( popy + poph - 10 ))
    for _ in $(seq 16); do grep -q systemRequestedQuit "$debuglog" 2>/dev/null && break; sleep 0.25; done
    grep -q systemRequestedQuit "$debuglog" 2>/dev/null && break
    xwininfo -id "$popup" > /dev/null 2>&1 || break
done
grep -q systemRequestedQuit "$debuglog" || fail "Exit in the Project menu did not start the quit"

quitting=$program
touch "$work/during-quit.rack2"
"$binary" "\"$work/during-quit.rack2\"" > "$work/during-quit.log" 2>&1 &
program=$!
pids+=($program)
wait_for_exit "$quitting" 10 || { program=$quitting; fail "the program did not end within 10 s of Exit in the Project menu"; }
main="$(wait_for_window Corvane 30 400000)" || fail "a start during the quit did not run on its own"
refused="$(wait_for_window "Can't load project" 20 0)" || fail "a start during the quit did not open its project"
close_until_gone "$refused" 10 || fail "the box about the project did not close"
close_until_gone "$main" 20 || true
wait_for_exit "$program" 20 || fail "the start during the quit did not quit after its close button"
[ ! -e "$debuglog" ] || fail "the debug log is still there after the start during the quit ended"

# --- 4: a project of three chains opened from the command line --------------------------
# (a build without the test plug-ins has no such test: the step is left out)
if [ -n "$views_tests" ] && lists_test "$views_tests" AProjectOfThreeChainsOfTestPluginsReopensRowByRow; then
    project="$work/three-chains.rack2"
    CORVANE_LAUNCH_PROJECT="$project" "$views_tests" --gtest_filter=ChainViewTest.AProjectOfThreeChainsOfTestPluginsReopensRowByRow \
        > "$work/project.log" 2>&1 || { tail -n 30 "$work/project.log"; fail "the project of three chains could not be written"; }
    grep -q "PASSED.*1 test" "$work/project.log" || fail "the project of three chains was not checked"
    [ -s "$project" ] || fail "no project of three chains was written"
    cp "$work/PluginsX64.xml" "$settings_folder/PluginsX64.xml" || fail "the test plug-ins' catalogue was not written"
    # the pointer waits in a corner, so that no tooltip covers the rows
    "$py" -c 'import ctypes; x = ctypes.cdll.LoadLibrary("libX11.so.6"); x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong; d = ctypes.c_void_p(x.XOpenDisplay(None))
x.XWarpPointer(d, ctypes.c_ulong(0), ctypes.c_ulong(x.XDefaultRootWindow(d)), 0, 0, 0, 0, 1279, 799); x.XFlush(d)' || true
    start_program "\"$project\""
    main="$(wait_for_window Corvane 20 400000)" || fail "no main window with the project of three chains"
    for _ in $(seq 20); do xwininfo -root -children | grep -F '"Corvane":' | grep -q ' 585x316+' && break; sleep 0.25; done
    for _ in $(seq 40); do xwininfo -root -children | grep -F '"Corvane":' | grep -q ' 585x316+' || break; sleep 0.25; done
    sleep 4   # the plug-ins load, the rows follow and the splash (3 s) is gone
    import -window "$main" "$artefacts/corvane-chain-view.png" || xwd -id "$main" -silent -out "$artefacts/corvane-chain-view.xwd"
    kill -0 "$program" 2>/dev/null || fail "the program ended with the project of three chains"
    kill -9 "$program"
    wait "$program" 2>/dev/null || true
fi

echo "launch test passed"
