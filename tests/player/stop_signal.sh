#!/bin/sh
# SIGINT and SIGTERM stop a running game as a device stops an application: its stop and destroy
# notifications reach it, the user default it set (and never flushed) is on disk, and the status
# is 130 or 143. A second SIGINT ends a player whose game hangs in its stop handler at once.
#   stop_signal.sh PLAYER GAME WORK_DIR
set -u
player=$1 game=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
pid=
trap '[ -n "$pid" ] && kill -KILL $pid 2>/dev/null' EXIT

# Starts the game with the environment given; waits until its log holds $1.
start() {
  wait_for=$1 data=$2 out=$3
  shift 3
  env "$@" "$player" run "$game" --headless --no-java --no-audio --data-dir "$data" > "$out" 2>&1 &
  pid=$!
  wait_text "$wait_for" "$out"
}
wait_text() {
  i=0
  while ! grep -q "$1" "$2"; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then fail "never logged '$1'"; cat "$2"; return 1; fi
    sleep 0.1
  done
}

for case in INT:130 TERM:143; do
  signal=${case%:*} expected=${case#*:}
  data=$work/$signal out=$work/$signal.log
  start "stop_signal: ready" "$data" "$out" QUARNEL_VALUE="kept after SIG$signal" || continue
  kill -s $signal $pid
  wait $pid
  status=$?
  pid=
  [ $status -eq $expected ] || fail "SIG$signal: status $status, expected $expected"
  grep -q "stop_signal: stopping" "$out" || fail "SIG$signal: the game saw no stop"
  grep -q "stop_signal: destroyed" "$out" || fail "SIG$signal: the game saw no destroy"
  grep -q "key=\"signal_test\" value=\"kept after SIG$signal\"" "$data/UserDefault.xml" 2>/dev/null ||
    fail "SIG$signal: the user default was not written"
done

# The game hangs in its stop handler: the first SIGINT cannot end the run, the second does, at once.
data=$work/twice out=$work/twice.log
if start "stop_signal: ready" "$data" "$out" QUARNEL_HANG_ON_STOP=1; then
  kill -s INT $pid
  wait_text "stop_signal: stopping" "$out"
  kill -s INT $pid
  wait $pid
  status=$?
  pid=
  [ $status -eq 130 ] || fail "second SIGINT: status $status, expected 130"
  grep -q "stop_signal: destroyed" "$out" && fail "second SIGINT: the game went on to its destroy"
fi
[ $failed -eq 0 ] && echo "signals stop the game and keep its defaults"
