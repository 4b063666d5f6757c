#!/bin/sh
# A player stopped for 2 s (SIGSTOP, as a debugger or a suspending device would) goes on with one
# frame whose delta is the director's cap (0.1 s), then paced frames again: no burst of frames
# catching up with the stopped time. Reads only the deltas the game logged.
#   stop_resume.sh PLAYER GAME WORK_DIR
set -u
player=$1 game=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
out=$work/out.log
"$player" run "$game" --headless --no-java --no-audio --frames 240 --data-dir "$work/data" > "$out" 2>&1 &
pid=$!
trap 'kill -CONT $pid 2>/dev/null; kill $pid 2>/dev/null' EXIT
i=0
while ! grep -q "paced: frame 30 " "$out"; do
  i=$((i + 1))
  if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo "the game never reached frame 30"; cat "$out"; exit 1; fi
  sleep 0.1
done
kill -STOP $pid
sleep 2
kill -CONT $pid
wait $pid || { echo "the player failed"; cat "$out"; exit 1; }
trap - EXIT
# Frames from the first capped one on: the largest delta, and how many of the 60 after it came
# unpaced (under a quarter of the 1/60 s interval). A burst makes nearly all of them so.
grep "^paced: frame" "$out" | awk '
  { dt = $5 + 0; if (dt > max) max = dt }
  !seen && dt >= 0.0999 { seen = NR; next }
  seen && NR <= seen + 60 && dt < 0.004 { fast++ }
  END {
    printf "largest delta %.4f, capped frame %s, unpaced frames after it %d\n", max, seen ? "seen" : "missing", fast
    if (max <= 0.1001 && seen && fast < 10) print "the stop was capped and not caught up"
  }'
