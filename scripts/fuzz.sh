#!/usr/bin/env bash
# Builds every libFuzzer target with clang (the whole library with coverage, ASan and UBSan) into
# build-fuzz/ and runs each from a copy of its seeds for SECONDS (default 30). Fails when a target does
# not build or a run finds a crash, a leak, a hang or a runaway allocation; the input that did it is
# kept in build-fuzz/fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
"$root/scripts/deps.sh"
build=${QUARNEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARNEL_FUZZ=ON -DQUARNEL_SANITIZE=address -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "${QUARNEL_JOBS:-$(nproc)}" --target fuzz_targets

runs=$build/fuzz/targets.txt
if [[ ! -s $runs ]]; then
  echo "fuzz: no targets listed in $runs" >&2
  exit 1
fi
artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=()
while IFS=$'\t' read -r exe seeds options; do
  [[ -n $exe ]] || continue
  name=$(basename "$exe")
  corpus=$work/$name/corpus
  mkdir -p "$corpus" "$work/$name/tmp"
  cp -R "$seeds/." "$corpus/"
  chmod -R u+w "$corpus" # the seeds may come from a read-only tree
  log=$work/$name/log
  echo "fuzz: $name for ${seconds} s from $(find "$corpus" -type f | wc -l) seeds"
  # Options after the defaults win; a target's own scratch files go to its temporary folder.
  # shellcheck disable=SC2086 # the options are words
  if TMPDIR=$work/$name/tmp "$exe" "$corpus" -max_total_time="$seconds" -timeout=25 \
      -artifact_prefix="$artifacts/$name-" -print_final_stats=1 $options </dev/null >"$log" 2>&1; then
    echo "fuzz: $name: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  else
    echo "fuzz: $name FAILED; the end of its output:" >&2
    tail -n 80 "$log" >&2
    failed+=("$name")
  fi
done <"$runs"

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz: failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "fuzz: every target ran clean"
