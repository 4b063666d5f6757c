#!/bin/sh
# Plays the showcase's demo against its server (started here on 127.0.0.1, stopped at the end), with
# its mix written and its last frame taken while a downloaded level plays; then looks at both.
#   showcase_online.sh PLAYER SCREENSHOT_CHECKER WORK_DIR
set -u
player=$1 checker=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$here/../support/start_server.sh"
start_server "showcase server" "$work/port" python3 "$here/showcase/server.py" "$work/port" || exit 1
# The demo starts the last (downloaded) level at frame 445; 115 frames later its stars fall, and the
# coin of the last caught star has sounded (1.65 s into the level, a quarter of a second before the end).
SHOWCASE_SERVER="http://127.0.0.1:$(cat "$work/port")" "$player" run "$here/../../examples/showcase" --headless \
  --frames 560 --fixed-dt 0.0166667 --audio-out "$work/showcase.wav" --screenshot "$work/showcase.png" \
  --data-dir "$work/data" > "$work/run.log" 2>&1
kill $server
grep -e "^showcase:" -e "screenshot" "$work/run.log"
if grep -q "LUA ERROR" "$work/run.log"; then
  echo "the game raised a Lua error"
  exit 1
fi
"$checker" "$work/showcase.png" 120 50 30 || exit 1
QUARNEL_SHOWCASE_WAV="$work/showcase.wav" QUARNEL_SHOWCASE_CATCHES=$(grep -c "^showcase: caught star" "$work/run.log") \
  "$player" test --no-java "$here/showcase_check/check_showcase_wav.lua"
