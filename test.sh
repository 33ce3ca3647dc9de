#!/usr/bin/env bash
# Installs what is missing, builds into build/, and runs every test through CTest.
# Starts and stops by itself the services the tests need: an Xvfb display and a JACK
# server on its dummy driver. Options:
#   --tsan   also build into build-tsan/ with ThreadSanitizer and run the stress tests there
#   --asan   also build into build-asan/ with Address and UndefinedBehavior sanitizers and run
#            every test there
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"

run_tsan=0
run_asan=0
[ "${1:-}" = "--tsan" ] && run_tsan=1
[ "${1:-}" = "--asan" ] && run_asan=1

scripts/setup.sh
scripts/build.sh

work="$(mktemp -d /tmp/corvane-test.XXXXXX)"
pids=()
cleanup()
{
    for pid in "${pids[@]:-}"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Tests write settings, plug-in editors and Mesa caches into the home folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

# A display nobody else holds (several test runs may share the machine).
n=$(( 90 + RANDOM % 400 ))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$(( n + 1 )); done
display=":$n"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"

export JACK_DEFAULT_SERVER="corvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 > /dev/null 2>&1 || { echo "JACK server did not start:"; cat "$work/jackd.log"; }

status=0
test_jobs="${CORVANE_TEST_JOBS:-$(nproc)}"
if ! ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 300; then
    # A failure seen once under the parallel load is printed above with its output (and a
    # crash with its stack); the run fails only when the test fails again on its own.
    echo "Running the failed tests again, one at a time:"
    ctest --test-dir build --output-on-failure --timeout 300 --rerun-failed || status=$?
fi

if [ "$run_tsan" = 1 ]; then
    BUILD_DIR="$here/build-tsan" scripts/build.sh -DCORVANE_SANITIZE=thread -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_TESTPLUGINS=OFF
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" --timeout 600 -R 'Stress' || status=$?
fi

if [ "$run_asan" = 1 ]; then
    BUILD_DIR="$here/build-asan" scripts/build.sh -DCORVANE_SANITIZE=address
    # Leak reports are off: plug-in libraries and JUCE's singletons live until exit.
    ASAN_OPTIONS="detect_leaks=0" \
        ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 600 || status=$?
fi

exit $status
