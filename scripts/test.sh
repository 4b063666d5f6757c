#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test (unit and script tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
build=${QUARNEL_BUILD_DIR:-$root/build}
cd "$build"
ctest --output-on-failure -j "${QUARNEL_JOBS:-$(nproc)}"
