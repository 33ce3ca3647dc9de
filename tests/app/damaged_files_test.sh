#!/usr/bin/env bash
# Starts the real program under X on settings files and projects that once stopped it
# at every start: XML the framework's parser loops on or recurses through without end,
# binary values it cannot size, values it parses again when it saves. Each damaged
# settings file must be set aside as "<name>.damaged" (kept byte for byte) with one
# warning, and the program must then quit through its close button; a damaged project
# opened from the command line is refused with its own message. Each fixture is written
# here into a settings folder of its own.
# Usage: damaged_files_test.sh <Corvane2 binary>
set -euo pipefail

binary="$1"
here="$(cd "$(dirname "$0")" && pwd)"
. "$(dirname "$0")/display.sh"
start_work_folder damaged

export JACK_DEFAULT_SERVER="corvane-damaged-no-server"
py=/usr/bin/python3
[ -x "$py" ] || py=python3

start_display_unless_set

fail()
{
    echo "FAIL ($case_name): $*"
    echo "--- windows"; xwininfo -root -children 2>/dev/null | grep '"' || true
    echo "--- program output"; tail -n 30 "$work/run.log" 2>/dev/null || true
    echo "--- settings folder"; ls -la "$settings_folder" 2>/dev/null || true
    exit 1
}

"$py" "$here/x11_close_window.py" --hold "$work/atoms-ready" &
holder=$!
pids+=($holder)
for _ in $(seq 150); do [ -e "$work/atoms-ready" ] && break; kill -0 $holder 2>/dev/null || break; sleep 0.1; done
case_name="setup"
[ -e "$work/atoms-ready" ] || fail "could not keep the window protocol atoms on the X server"

# Ids of the program's top-level windows titled $1 with more than $2 pixels, largest last.
find_windows()
{
    xwininfo -root -children 2>/dev/null | grep -F "\"$1\":" | while read -r id rest; do
        size="$(echo "$rest" | grep -oE '[0-9]+x[0-9]+\+' | head -n 1 | tr 'x+' '  ')"
        [ -n "$size" ] || continue
        set -- $size "$2"
        [ $(( $1 * $2 )) -gt "$3" ] || continue
        xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $program\$" || continue
        xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
        echo "$(( $1 * $2 )) $id"
    done | sort -n | cut -d' ' -f2
}

wait_for_window()   # title, seconds, pixels
{
    local deadline=$(( SECONDS + $2 ))
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$program" 2>/dev/null || return 1
        local id
        id="$(find_windows "$1" "$3" | tail -n 1)"
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.25
    done
    return 1
}

wait_for_exit()   # pid, seconds
{
    local deadline=$(( SECONDS + $2 ))
    while kill -0 "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.25
    done
    wait "$1"
}

close_until_gone()   # window id, seconds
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

fresh_home()
{
    rm -rf "$work/home"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    settings_folder="$XDG_CONFIG_HOME/orvelle/Corvane 2"
    mkdir -p "$settings_folder"
}

# Starts the program (arguments go to it), waits for its main window and quits it through
# its close button after the warning titled $1 (or none) was seen exactly once and closed.
run_program()
{
    local warning="$1"
    shift
    kill -0 $holder 2>/dev/null || fail "the X server lost the window protocol atoms"
    "$binary" "$@" > "$work/run.log" 2>&1 &
    program=$!
    pids+=($program)

    local main box
    main="$(wait_for_window Corvane 40 400000)" || fail "no main window: the program hangs or ended"

    if [ -n "$warning" ]; then
        box="$(wait_for_window "$warning" 20 0)" || fail "no \"$warning\" box"
        sleep 1   # a second box would be on its way by now
        [ "$(find_windows "$warning" 0 | wc -l)" -eq 1 ] || fail "more than one \"$warning\" box"
        close_until_gone "$box" 10 || fail "the \"$warning\" box did not close"
    else
        sleep 2
        [ -z "$(find_windows "Damaged settings files" 0)" ] || fail "a warning about damaged files on a sound start"
    fi

    close_until_gone "$main" 20 || true
    wait_for_exit "$program" 30 || fail "the program did not quit through its close button"
}

# The file $1 (in the settings folder) must now be "<name>.damaged", byte for byte $2.
expect_set_aside()
{
    [ -f "$settings_folder/$1.damaged" ] || fail "$1 was not set aside as $1.damaged"
    cmp -s "$settings_folder/$1.damaged" "$2" || fail "$1.damaged is not the damaged file as it was"
}

write_deep()   # levels, file
{
    "$py" -c 'import sys; sys.stdout.write("<a>" * int(sys.argv[1]))' "$1" > "$2"
}

# name | settings file | how the fixture is written (into $fixture)
cases=(
    "processing instruction in an element|settings.xml|printf '%s' '<i u=\"\"><??>>'"
    "value parsed again on save|settings.xml|printf '%s' '<PROPERTIES><VALUE name=\"x\" val=\"&lt;i u=&quot;&quot;&gt;&lt;??&gt;&gt;\"/></PROPERTIES>'"
    "binary value of size -1|RecentProjects.xml|printf '%s' '<?xml version=\"1.0\"?><RecentProjectsTree base64:file=\"-1.\"/>'"
    "processing instruction|RecentProjects.xml|printf '%s' '<RecentProjectsTree><??>x</RecentProjectsTree>'"
    "nested 29000 deep|KeyCommands.xml|write_deep 29000 /dev/stdout"
    "processing instruction|KeyCommands.xml|printf '%s' '<KEYMAPPINGS basedOnDefaults=\"1\"><??>></KEYMAPPINGS>'"
    "nested 29000 deep|AudioMidiSettings.xml|write_deep 29000 /dev/stdout"
    "processing instruction|PluginsX64.xml|printf '%s' '<i u=\"\"><??>>'"
    "label value parsed again on save|DefaultAudioLabels.xml|printf '%s' '<PROPERTIES><VALUE name=\"UserLabels\" val=\"&lt;i u=&quot;&quot;&gt;&lt;??&gt;&gt;\"/></PROPERTIES>'"
    "binary value of size -1|DefaultMidiDeviceSetup.xml|printf '%s' '<MidiDeviceSetup base64:x=\"-1.\"/>'"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r what file command <<< "$entry"
    case_name="$file: $what"
    fresh_home
    fixture="$work/fixture"
    eval "$command" > "$fixture"
    cp "$fixture" "$settings_folder/$file"
    run_program "Damaged settings files"
    expect_set_aside "$file" "$fixture"
    echo "ok: $case_name"
done

# All of them at once: still one warning, every file set aside.
case_name="all at once"
fresh_home
mkdir -p "$work/all"
for entry in "${cases[@]}"; do
    IFS='|' read -r what file command <<< "$entry"
    [ -e "$work/all/$file" ] && continue
    eval "$command" > "$work/all/$file"
    cp "$work/all/$file" "$settings_folder/$file"
done
run_program "Damaged settings files"
for f in "$work/all"/*; do expect_set_aside "$(basename "$f")" "$f"; done
echo "ok: $case_name"

# The next start finds sound files again: nothing more set aside, no warning.
case_name="the start after"
before="$(ls "$settings_folder" | grep -c '\.damaged' || true)"
run_program ""
[ "$(ls "$settings_folder" | grep -c '\.damaged' || true)" -eq "$before" ] || fail "the next start set more files aside"
echo "ok: $case_name"

# Damaged projects opened from the command line are refused with their own message.
projects=(
    "xml that loops the parser|printf '%s' '<i u=\"\"><??>>'"
    "nested 29000 deep|write_deep 29000 /dev/stdout"
    "a tree cut short|printf 'QvProject\\000\\001\\004name\\000\\005'"
)

for entry in "${projects[@]}"; do
    IFS='|' read -r what command <<< "$entry"
    case_name="project: $what"
    fresh_home
    eval "$command" > "$work/damaged.rack2"
    run_program "Can't load project" "\"$work/damaged.rack2\""
    echo "ok: $case_name"
done

echo "damaged files test passed"
