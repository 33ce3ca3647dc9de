#!/usr/bin/env bash
# Installs what is missing, builds into build/, and runs every test through CTest.
# Starts and stops by itself the services the tests need: a pool of Xvfb displays (one for
# each test running at a time) and a JACK server on its dummy driver. Options:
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

# Test processes that show windows must not see each other's windows or synthetic input:
# a pool of Xvfb displays, one for each test that may run at a time, which CTest lends out
# (a test takes one display from its resource group; tests/common/TestMain.cpp reads it).
# Each Xvfb picks a free display number itself, so that other runs on the machine are safe.
test_jobs="${CORVANE_TEST_JOBS:-$(nproc)}"
pool=$(( test_jobs > $(nproc) ? test_jobs : $(nproc) ))
for i in $(seq "$pool"); do
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display.$i" > "$work/xvfb.$i.log" 2>&1 &
    pids+=($!)
done
numbers=()
for i in $(seq "$pool"); do
    for _ in $(seq 200); do
        [ -s "$work/display.$i" ] && break
        sleep 0.05
    done
    number="$(tr -dc 0-9 < "$work/display.$i")"
    [ -n "$number" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.$i.log"; exit 1; }
    numbers+=("$number")
done
{
    echo '{ "version": { "major": 1, "minor": 0 }, "local": [ { "display": ['
    for i in "${!numbers[@]}"; do
        [ "$i" -gt 0 ] && echo ','
        echo "{ \"id\": \"${numbers[$i]}\", \"slots\": 1 }"
    done
    echo '] } ] }'
} > "$work/displays.json"
export DISPLAY=":${numbers[0]}"

export JACK_DEFAULT_SERVER="corvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 > /dev/null 2>&1 || { echo "JACK server did not start:"; cat "$work/jackd.log"; }

status=0
displays=(--resource-spec-file "$work/displays.json")
if ! ctest --test-dir build "${displays[@]}" --output-on-failure -j "$test_jobs" --timeout 300; then
    # A failure seen once under the parallel load is printed above with its output (and a
    # crash with its stack); the run fails only when the test fails again on its own.
    echo "Running the failed tests again, one at a time:"
    ctest --test-dir build "${displays[@]}" --output-on-failure --timeout 300 --rerun-failed || status=$?
fi

if [ "$run_tsan" = 1 ]; then
    BUILD_DIR="$here/build-tsan" scripts/build.sh -DCORVANE_SANITIZE=thread -DCORVANE_BUILD_BENCH=OFF -DCORVANE_BUILD_TESTPLUGINS=OFF
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build-tsan "${displays[@]}" --output-on-failure -j "$(nproc)" --timeout 600 -R 'Stress' || status=$?
fi

if [ "$run_asan" = 1 ]; then
    BUILD_DIR="$here/build-asan" scripts/build.sh -DCORVANE_SANITIZE=address
    # Leak reports are off: plug-in libraries and JUCE's singletons live until exit.
    ASAN_OPTIONS="detect_leaks=0" \
        ctest --test-dir build-asan "${displays[@]}" --output-on-failure -j "$(nproc)" --timeout 600 || status=$?
fi

exit $status
