#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR) with ccache; extra arguments go to cmake.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$here/build}"

# juce_core embeds __DATE__/__TIME__ and a fresh clone changes absolute paths: without
# these, ccache misses on every new checkout.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$(dirname "$here")"
export CCACHE_NOHASHDIR=1

cmake -S "$here" -B "$build_dir" -G Ninja "$@" > "$build_dir.configure.log" 2>&1 || { cat "$build_dir.configure.log"; exit 1; }
jobs="${CORVANE_JOBS:-$(nproc)}"
cmake --build "$build_dir" -- -j "$jobs"
