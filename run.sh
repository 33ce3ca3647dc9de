#!/usr/bin/env bash
# Installs what is missing, builds, and starts Corvane 2.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
exec "$here/build/bin/Corvane2" "$@"
