#!/usr/bin/env bash
# Installs what is missing, configures and builds Quarnel into build/ (parallel on every core, or on
# QUARNEL_JOBS).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build=${QUARNEL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "${QUARNEL_JOBS:-$(nproc)}"
