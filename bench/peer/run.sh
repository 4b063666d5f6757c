#!/usr/bin/env bash
# The peer benchmark: the same Lua scenes in the player (a window, unpaced) and in LÖVE (vsync
# off), one after the other under one Xvfb with Mesa's llvmpipe, and the ratios of their figures.
# Run by hand after a build: bench/peer/run.sh. Settings (environment):
#   QUARNEL          the player (default: build/player/quarnel of this tree)
#   PEER_ROUNDS      runs of each scene on each side, alternating; the table gives the median (3)
#   PEER_SIZE        the window, WxH (800x600)
#   PEER_LOVE_SLEEP  1 keeps the 1 ms sleep of LÖVE's default main loop in every LÖVE frame
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quarnel=${QUARNEL:-$root/build/player/quarnel}
rounds=${PEER_ROUNDS:-3}
size=${PEER_SIZE:-800x600}
warm=30

if ! command -v love >/dev/null; then
  echo "peer: skipped: love (LÖVE 11.4) is not installed; scripts/deps.sh installs it"
  exit 0
fi
if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "peer: skipped: Xvfb (xvfb-run) is not installed; scripts/deps.sh installs it"
  exit 0
fi
if [ ! -x "$quarnel" ]; then
  echo "peer: no player at $quarnel: build the tree first (scripts/build.sh) or set QUARNEL" >&2
  exit 1
fi

if [ "${1:-}" != --inside ]; then
  # One X server for every run of both sides.
  exec xvfb-run -a -s "-screen 0 ${size}x24" "$0" --inside
fi

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1 PEER_SIZE=$size PEER_WARM=$warm

# A scene's "peer: ..." line from one side; arguments: side scene count measured [player options].
run_side() {
  local side=$1 scene=$2 count=$3 measured=$4
  shift 4
  local out
  if [ "$side" = quarnel ]; then
    out=$(PEER_SCENE=$scene PEER_COUNT=$count PEER_MEASURED=$measured "$quarnel" run "$here/quarnel" --window \
          --unpaced --no-java --no-audio --size "$size" --frames $((warm + measured + 2)) --data-dir "$data" "$@" 2>&1)
  else
    out=$(PEER_SCENE=$scene PEER_COUNT=$count PEER_MEASURED=$measured love "$here/love" 2>&1)
  fi
  local line
  line=$(printf '%s\n' "$out" | grep '^peer: ' | tail -n 1 || true)
  if [ -z "$line" ]; then
    echo "peer: $side gave no figure for $scene $count:" >&2
    printf '%s\n' "$out" | tail -n 5 >&2
    return 1
  fi
  printf '%s\n' "$line"
}

# The figure of a line: the median frame time in ms, or the ns of a call.
figure() { awk '{ for (i = 1; i <= NF; ++i) { if ($i == "median") { print $(i + 1); exit } } if ($2 == "call") print $3 }'; }
draws() { sed -n 's/.*, \([0-9]*\) draw calls).*/\1/p'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
# One row: label unit scene count measured [player options]; LÖVE's side is run with the same scene.
row() {
  local label=$1 unit=$2 scene=$3 count=$4 measured=$5
  shift 5
  local ours=() theirs=() ourDraws=0 theirDraws=0 line
  for ((r = 0; r < rounds; ++r)); do
    line=$(run_side quarnel "$scene" "$count" "$measured" "$@")
    ours+=("$(figure <<<"$line")")
    ourDraws=$(draws <<<"$line")
    line=$(run_side love "$scene" "$count" "$measured")
    theirs+=("$(figure <<<"$line")")
    theirDraws=$(draws <<<"$line")
  done
  local a b
  a=$(printf '%s\n' "${ours[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  local calls="—"
  [ "$unit" = ms ] && calls="$ourDraws / $theirDraws"
  rows+=("$(awk -v l="$label" -v a="$a" -v b="$b" -v u="$unit" -v c="$calls" \
    'BEGIN { printf "| %s | %.3g %s | %.3g %s | %.2f× | %s |", l, a, u, b, u, a / b, c }')")
  echo "peer: $label: quarnel ${ours[*]} $unit, LÖVE ${theirs[*]} $unit" >&2
}

row "10,000 sprites of 8², plain sprite nodes / love.graphics.draw each" ms sprites 10000 150
row "50,000 sprites of 8², plain nodes / draw" ms sprites 50000 40
row "10,000 sprites of 8², batch node / SpriteBatch" ms batch 10000 150
row "one Lua call sprite:setPosition(x, y) / batch:set(1, x, y)" ns call 0 0
row "an empty frame through the window (the player's pick of context)" ms empty 0 2000
row "an empty frame, the player on EGL" ms empty 0 2000 --context egl
row "an empty frame, the player on GLX" ms empty 0 2000 --context glx

love_loop="LÖVE's main loop without its 1 ms sleep"
[ "${PEER_LOVE_SLEEP:-}" = 1 ] && love_loop="LÖVE's default main loop (1 ms sleep per frame)"
echo
echo "Frame times: median frame of each run, median of $rounds runs per side; window $size under Xvfb, $love_loop."
echo
echo "| workload | quarnel | LÖVE | ratio | draw calls (quarnel / LÖVE) |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
