#!/usr/bin/env bash
# The stripped size of the device library against the desktop one: libquarnel.so of two build
# folders (a device build, -DQUARNEL_TARGET=device, and a desktop build), each stripped of symbols
# and debug sections into a temporary copy; prints both sizes and their ratio. With one folder, prints
# its size alone. STRIP names the strip program (for a cross build, that of its toolchain).
#   bench/library_size.sh DEVICE_BUILD [DESKTOP_BUILD]
set -euo pipefail
strip=${STRIP:-strip}
work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-size.XXXXXX")
trap 'rm -rf "$work"' EXIT

stripped_size() {
  local lib=$1/libquarnel.so
  if [[ ! -f $lib ]]; then
    echo "library_size: no $lib (build the folder first)" >&2
    exit 1
  fi
  cp "$lib" "$work/lib.so"
  "$strip" --strip-all "$work/lib.so"
  stat -c %s "$work/lib.so"
}

kib() { awk -v b="$1" 'BEGIN { printf "%.1f KiB", b / 1024 }'; }

first=$(stripped_size "${1:?usage: library_size.sh DEVICE_BUILD [DESKTOP_BUILD]}")
if [[ $# -lt 2 ]]; then
  echo "libquarnel.so stripped, $1: $first bytes ($(kib "$first"))"
  exit 0
fi
second=$(stripped_size "$2")
echo "device  ($1): $first bytes ($(kib "$first"))"
echo "desktop ($2): $second bytes ($(kib "$second"))"
awk -v a="$first" -v b="$second" 'BEGIN { printf "device / desktop: %.3f\n", a / b }'
