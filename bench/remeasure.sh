#!/usr/bin/env bash
# Re-runs every row of the README's "Performance" section on a built tree and prints the figures
# (min/median/max over paired rounds) as Markdown table lines the README can take. About 15 minutes
# on a quiet machine with the defaults. Usage:
#   bench/remeasure.sh [--build DIR] [--rounds N] [--only GROUP,...] [--list]
# Groups (in the README's order): bindings json size zlib archive image sprites http labels scrolling
# particles animation armature preload startup peer. Needs the benchmarks built (QUARNEL_BENCH),
# python3, and for the LÖVE rows love and xvfb-run (scripts/deps.sh); valgrind for the instruction
# counts (skipped without it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/remeasure.py" "$@"
