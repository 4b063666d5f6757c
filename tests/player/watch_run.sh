#!/bin/sh
# --watch: a copy of the watched game runs; once it started, the test edits its entry script, then
# its helper module, and waits for the restarts: each a fresh Lua state with no scene left, in the
# same process, with nothing of the previous version running after it. With "package", the game
# runs from its package, and each edit is packed again over it.
#   watch_run.sh PLAYER TEMPLATE WORK_DIR [package]
set -u
player=$1 template=$2 work=$3 mode=${4:-folder}
rm -rf "$work" && mkdir -p "$work" && cp -r "$template" "$work/game" || exit 1
out=$work/out.log
target=$work/game
repack() { :; }
if [ "$mode" = package ]; then
  target=$work/game.zip
  repack() { "$player" pack "$work/game" "$target" > /dev/null || exit 1; }
  repack
fi
"$player" run "$target" --headless --no-java --no-audio --watch --frames 6000 --data-dir "$work/data" > "$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT
wait_for() { # a line of the log, waited for at most 30 s
  i=0
  while ! grep -q "$1" "$out"; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo "never seen: $1"; cat "$out"; exit 1; fi
    sleep 0.1
  done
}
wait_for "tick of version 1"
sed -i 's/^local VERSION = 1$/local VERSION = 2/' "$work/game/script/Main.lua"
repack
wait_for "watched: version 2 started"
wait_for "tick of version 2"
sed -i 's/helper one/helper two/' "$work/game/script/helper.lua"
repack
wait_for "watched: helper two"
kill $pid
grep "watched\|restarting" "$out"
# After the first restart no line of version 1 may appear.
if sed -n '/version 2 started/,$p' "$out" | grep -q "version 1"; then
  echo "version 1 still ran after the restart"; exit 1
fi
