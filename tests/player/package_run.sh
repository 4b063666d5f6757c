#!/bin/sh
# Runs a game folder and the package `quarnel pack` makes of it, the same way, and compares what
# they print and draw: the package must run the game exactly as the folder does.
#   package_run.sh PLAYER GAME_FOLDER WORK_DIR [workers]
# With "workers", the game's lines that depend on when worker threads finish (a preload, an
# extraction) are compared without their frame numbers and order.
set -u
player=$1 game=$2 work=$3 workers=${4:-}
name=$(basename "$game")
rm -rf "$work" && mkdir -p "$work" || exit 1
"$player" pack "$game" "$work/$name.zip" || exit 1
run() { # $1: what to run, $2: tag
  "$player" run "$1" --headless --frames 130 --fixed-dt 0.0166667 --screenshot "$work/$2.png" \
    --data-dir "$work/$2-data" > "$work/$2.raw" 2>&1
  echo "exit status $?" >> "$work/$2.raw"
  # The game's own paths differ between the two runs; everything else must not.
  sed -e "s#$work/$name.zip#GAME#g" -e "s#$(cd "$game" && pwd)#GAME#g" -e "s#$game#GAME#g" \
      -e "s#$work/$2-data#DATA#g" -e "s#$work/$2.png#SHOT#g" -e "s#used(ms):[0-9.]*#used(ms):T#g" "$work/$2.raw" > "$work/$2.log"
}
run "$game" folder
run "$work/$name.zip" package
if [ "$workers" = workers ]; then
  for tag in folder package; do
    sed -e '/preloading, frame/d' -e 's/frame [0-9]*/frame N/g' "$work/$tag.log" | sort > "$work/$tag.sorted"
    mv "$work/$tag.sorted" "$work/$tag.log"
  done
fi
if ! diff "$work/folder.log" "$work/package.log"; then
  echo "the package printed other lines than the folder"
  exit 1
fi
if ! cmp "$work/folder.png" "$work/package.png"; then
  echo "the package drew another last frame than the folder"
  exit 1
fi
grep -q "screenshot written" "$work/package.log" || { echo "no screenshot"; exit 1; }
echo "$name: the package ran as the folder: $(grep -c . "$work/package.log") lines, same screenshot"
