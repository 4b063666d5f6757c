#!/bin/sh
# The traced game in a window on a virtual X server with --profile: a click and a typed character
# reach it, and the trace shows their dispatch inside the frames (check_trace.py --input). Skipped
# (status 77) without Xvfb or xdotool.
#   window_trace.sh PLAYER GAME WORK_DIR CHECK_SCRIPT
set -u
player=$1 game=$2 work=$3 check=$4
. "$(dirname "$0")/../support/virtual_display.sh"
need_tools Xvfb xdotool python3 || exit 77
start_virtual_display "$work" || exit 1
out=$work/out.log
# Under AddressSanitizer the exit status is kept for what this test checks: the GL driver that GLX
# loads for a window is unloaded at exit, and what it leaves cannot be named (its frames lie in no
# module any more). The headless runs of the suite check the player's own leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$player" run "$game" --window --no-java --no-audio --size 320x240 --frames 600 --data-dir "$work/data" \
  --profile "$work/trace.json" > "$out" 2>&1 &
pid=$!
wait_for() {
  i=0
  while ! grep -q "$1" "$out"; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo "never seen: $1"; cat "$out"; exit 1; fi
    sleep 0.1
  done
}
wait_for "traced: picture loaded"
window=$(xdotool search --name '^quarnel$' | head -1)
[ -n "$window" ] || { echo "no window"; exit 1; }
xdotool mousemove --window "$window" 40 40 windowfocus "$window" click 1
wait_for "traced: touched"
xdotool type --window "$window" q
wait_for "traced: typed 1 characters"
wait $pid
status=$?
pid=
cat "$out"
[ $status -eq 0 ] || { echo "the player ended with status $status"; exit 1; }
python3 "$check" --input "$work/trace.json" "$game"
