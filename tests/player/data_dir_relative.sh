#!/bin/sh
# A relative --data-dir names a folder of the current one, for what the game writes and what it
# reads back alike: the showcase, run from a folder of its own with "--data-dir data", downloads its
# extra levels into ./data, extracts them there and finds them.
#   data_dir_relative.sh PLAYER WORK_DIR
set -u
player=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work/cwd" || exit 1
. "$here/../support/start_server.sh"
start_server "showcase server" "$work/port" python3 "$here/showcase/server.py" "$work/port" || exit 1
(cd "$work/cwd" && SHOWCASE_SERVER="http://127.0.0.1:$(cat "$work/port")" "$player" run "$here/../../examples/showcase" \
  --headless --frames 90 --fixed-dt 0.0166667 --no-audio --data-dir data) > "$work/run.log" 2>&1
kill $server
grep "^showcase: levels" "$work/run.log"
if [ -f "$work/cwd/data/extra/levels/3.txt" ] && [ ! -e "$here/../../examples/showcase/data" ]; then
  echo "the levels lie under the current folder"
fi
