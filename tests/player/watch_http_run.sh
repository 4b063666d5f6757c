#!/bin/sh
# --watch and work left running: the watched game's version 1 starts an HTTP request that a local
# server answers slowly; the test restarts the game while the request runs, waits until the server
# has answered and the new version has run on, and checks that nothing of the old request reached
# the new Lua state (no event of version 1, no "function refid" line).
#   watch_http_run.sh PLAYER TEMPLATE WORK_DIR
set -u
player=$1 template=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cp -r "$template" "$work/game" || exit 1
out=$work/out.log
. "$here/../support/start_server.sh"
start_server "slow server" "$work/port" python3 "$here/slow_server.py" "$work/port" "$work/answered" || exit 1
WATCH_SERVER="http://127.0.0.1:$(cat "$work/port")" "$player" run "$work/game" --headless --no-audio --watch \
  --frames 100000 --data-dir "$work/data" > "$out" 2>&1 &
pid=$!
trap 'kill $pid $server 2>/dev/null' EXIT
seen() { if [ "$2" = file ]; then [ -f "$1" ]; else grep -q "$1" "$out"; fi; }
wait_for() { # a line of the log, or a file, waited for at most 30 s
  i=0
  while ! seen "$1" "$2"; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo "never seen: $1"; cat "$out"; exit 1; fi
    sleep 0.1
  done
}
wait_for "progress event of version 1" line
sed -i 's/^local VERSION = 1$/local VERSION = 2/' "$work/game/script/Main.lua"
wait_for "watched_http: version 2 started" line
wait_for "$work/answered" file
# The old request's worker has its answer now; let the new version run on for a while.
mark=$(grep -c "tick of version 2" "$out")
wait_for_more() {
  i=0
  while [ "$(grep -c "tick of version 2" "$out")" -lt $((mark + 4)) ]; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo "the new version stopped"; cat "$out"; exit 1; fi
    sleep 0.1
  done
}
wait_for_more
kill $pid
grep "watched_http: version\|event of version\|restarting" "$out"
after=$(sed -n '/watched_http: version 2 started/,$p' "$out")
if echo "$after" | grep -q "event of version 1"; then echo "the old request reported to the new game"; exit 1; fi
if grep -q "does not reference a Lua function" "$out"; then
  echo "a callback of the old state reached the new one:"; grep "does not reference" "$out" | head -3; exit 1
fi
echo "the old request stayed silent"
