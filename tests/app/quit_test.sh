#!/usr/bin/env bash
# The quit asked for while a show runs, in the real program: with a changed project, OSC
# "/Command/General/Exit" asks "Save Project?" without a nested loop. While the box shows,
# GO by OSC fires the show cue and the reset cue, GO by key (space, mapped to "Fire Next
# Cue" as a user maps GO) fires the armed list's next cue and Shift+Escape stops its sound,
# neither answering the box; Cancel keeps the program and its changes; the second Exit
# answered with Return ("Yes") saves the project and ends the program with 0.
# Usage: quit_test.sh <Corvane2 binary> <app_tests binary>
set -euo pipefail

binary="$1"
app_tests="$2"
here="$(cd "$(dirname "$0")" && pwd)"

. "$(dirname "$0")/display.sh"
start_show_program_test quit "$app_tests"

write_show_project "$app_tests"
# space is GO: "Fire Next Cue" has no key of its own
cat > "$settings_folder/KeyCommands.xml" <<'EOF2'
<?xml version="1.0" encoding="UTF-8"?>
<KEYMAPPINGS basedOnDefaults="1">
  <MAPPING commandId="101300" description="Fire Next Cue" key="spacebar"/>
</KEYMAPPINGS>
EOF2
saved_before="$(stat -c %Y.%s "$show/show.rack2")"

CORVANE_TEST_HOOK_PORT="$hook_port" "$binary" "\"$show/show.rack2\"" > "$work/run.log" 2>&1 &
program=$!
pids+=($program)

step() { "$py" "$here/quit_client.py" --hook "$hook_port" --osc "$osc_port" --folder "$work" --step "$1" || fail "step $1"; }
alive() { kill -0 "$program" 2>/dev/null; }

# the splash (always on top, gone after 3 s) would take the keys
sleep 4
step changed
step asking
alive || fail "the program ended before the question was answered"
step go
step go-key
"$py" "$here/../common/x11_key.py" Escape
step cancelled
sleep 1
alive || fail "Cancel ended the program"

step asking
"$py" "$here/../common/x11_key.py" Return
for _ in $(seq 80); do alive || break; sleep 0.25; done
alive && fail "the program did not quit after \"Yes\""
wait "$program" || fail "the program ended with an error"
[ "$(stat -c %Y.%s "$show/show.rack2")" != "$saved_before" ] || fail "\"Yes\" did not save the project"

echo "quit test passed"
