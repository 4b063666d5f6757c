#!/bin/sh
# The player in a window on a virtual X server: resizing the window makes the view and the director
# follow (the game sees the new size; the run ends with it), and F12 writes a screenshot of the
# new size into the current folder. Skipped (status 77) without Xvfb or xdotool.
#   window_run.sh PLAYER GAME WORK_DIR
set -u
player=$1 game=$2 work=$3
. "$(dirname "$0")/../support/virtual_display.sh"
need_tools Xvfb xdotool || exit 77
start_virtual_display "$work" || exit 1
out=$work/out.log
"$player" run "$game" --window --no-java --no-audio --size 320x240 --frames 900 --data-dir "$work/data" > "$out" 2>&1 &
pid=$!
wait_for() {
  i=0
  while ! grep -q "$1" "$out"; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo "never seen: $1"; cat "$out"; exit 1; fi
    sleep 0.1
  done
}
wait_for "the game sees 320x240"
window=$(xdotool search --name '^quarnel$' | head -1)
[ -n "$window" ] || { echo "no window"; exit 1; }
xdotool windowsize "$window" 400 300
wait_for "the game sees 400x300"
xdotool mousemove --window "$window" 10 10 windowfocus "$window" key F12
wait_for "screenshot written to quarnel-screenshot-1.png"
# The PNG's width and height (big-endian, at byte 16 of the file).
size=$(od -An -tu1 -j16 -N8 quarnel-screenshot-1.png | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
echo "screenshot size $size"
wait $pid
pid=
cat "$out"
