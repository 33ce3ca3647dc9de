#!/usr/bin/env bash
# Runs the benchmark once per argument, each a space-separated set of options that is out of
# range or unknown, and checks every run ends at once with exit code 2 and a message.
# Usage: refuses_bad_options.sh <benchmark> "<options>"...
set -u
binary="$1"
shift
status=0
for options in "$@"; do
    # shellcheck disable=SC2086
    message="$(timeout 20 "$binary" $options 2>&1 > /dev/null)"
    rc=$?
    if [ "$rc" -ne 2 ] || [ -z "$message" ]; then
        echo "FAIL: $(basename "$binary") $options ended with $rc, message: \"$message\""
        status=1
    fi
done
exit $status
