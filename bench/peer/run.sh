#!/usr/bin/env bash
# The peer benchmark: the same Lua scenes in the player (a window, unpaced) and in LÖVE (vsync
# off, no sleep in its loop), in paired alternating rounds under one Xvfb with Mesa's llvmpipe, and
# the ratios of their figures. Both sides run with the same heap thresholds, the same window size,
# buffers (8 stencil bits, no depth), texture, blend and per-object Lua work (README.md).
# Run by hand after a build: bench/peer/run.sh [ROW ...]. Settings (environment):
#   QUARNEL          the player (default: build/player/quarnel of this tree)
#   PEER_ROUNDS      runs of each scene on each side, alternating; min/median/max of them (5)
#   PEER_SIZE        the window, WxH (800x600)
#   PEER_ONLY        the rows to run, comma-separated keys (as the ROW arguments; default: all):
#                    sprites1k sprites10k sprites50k sprites100k batch10k particles10k labels1k
#                    statictext1k setter call empty empty-egl
#   PEER_LOVE_SLEEP  1 keeps the 1 ms sleep of LÖVE's default main loop in every LÖVE frame
#   PEER_GLTHREAD    0 runs both sides without Mesa's GL worker thread (default 1: both with it,
#                    the player's default in a window)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quarnel=${QUARNEL:-$root/build/player/quarnel}
rounds=${PEER_ROUNDS:-5}
size=${PEER_SIZE:-800x600}
only=${PEER_ONLY:-}
if [ $# -gt 0 ] && [ "$1" != --inside ]; then only=$(IFS=,; echo "$*"); fi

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
  PEER_ONLY=$only exec xvfb-run -a -s "-screen 0 ${size}x24" "$0" --inside
fi

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1 PEER_SIZE=$size
# The player sets these heap thresholds for itself (mallopt in player/main.cpp): LÖVE gets the same
# through glibc's tunables, so that neither side keeps freed driver blocks the other gives back.
love_heap="glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456"
# Mesa's GL worker thread: the player's window turns it on unless the environment says otherwise;
# both sides get the same setting.
if [ "${PEER_GLTHREAD:-1}" = 1 ]; then
  export mesa_glthread=true
else
  export mesa_glthread=false
fi

# A scene's "peer: ..." line from one side; arguments: side scene count measured warm [player options].
run_side() {
  local side=$1 scene=$2 count=$3 measured=$4 warm=$5
  shift 5
  local out
  if [ "$side" = quarnel ]; then
    out=$(PEER_SCENE=$scene PEER_COUNT=$count PEER_MEASURED=$measured PEER_WARM=$warm "$quarnel" run "$here/quarnel" \
          --window --unpaced --fixed-dt 0.0166667 --no-java --no-audio --size "$size" --frames $((warm + measured + 2)) \
          --data-dir "$data" "$@" 2>&1)
  else
    # (a Lua error leaves LÖVE on its error screen: the time bound ends it)
    out=$(GLIBC_TUNABLES=$love_heap PEER_SCENE=$scene PEER_COUNT=$count PEER_MEASURED=$measured PEER_WARM=$warm \
          timeout 300 love "$here/love" 2>&1)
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
draws() { sed -n 's/.*, \([0-9]*\) draw calls.*/\1/p'; }
# min/median/max of numbers, one a line.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3g/%.3g/%.3g", v[1], m, v[NR] }'; }
mid() { cut -d/ -f2; }

wanted() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }

rows=()
# One row: key label unit scene count measured warm [player options]; LÖVE's side runs the same scene.
# The rounds alternate which side starts (quarnel first in even rounds, LÖVE first in odd ones).
row() {
  local key=$1 label=$2 unit=$3 scene=$4 count=$5 measured=$6 warm=$7
  shift 7
  wanted "$key" || return 0
  local ours=() theirs=() ratios=() ourDraws=0 theirDraws=0 line a b
  for ((r = 0; r < rounds; ++r)); do
    if ((r % 2 == 0)); then
      line=$(run_side quarnel "$scene" "$count" "$measured" "$warm" "$@"); a=$(figure <<<"$line"); ourDraws=$(draws <<<"$line")
      line=$(run_side love "$scene" "$count" "$measured" "$warm"); b=$(figure <<<"$line"); theirDraws=$(draws <<<"$line")
    else
      line=$(run_side love "$scene" "$count" "$measured" "$warm"); b=$(figure <<<"$line"); theirDraws=$(draws <<<"$line")
      line=$(run_side quarnel "$scene" "$count" "$measured" "$warm" "$@"); a=$(figure <<<"$line"); ourDraws=$(draws <<<"$line")
    fi
    ours+=("$a")
    theirs+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
  done
  local so st sr
  so=$(printf '%s\n' "${ours[@]}" | spread)
  st=$(printf '%s\n' "${theirs[@]}" | spread)
  sr=$(printf '%s\n' "${ratios[@]}" | spread)
  local calls="—"
  [ "$unit" = ms ] && calls="$ourDraws / $theirDraws"
  rows+=("$(awk -v l="$label" -v so="$so" -v st="$st" -v sr="$sr" -v u="$unit" -v c="$calls" \
    -v a="$(mid <<<"$so")" -v b="$(mid <<<"$st")" \
    'BEGIN { printf "| %s | %s %s | %s %s | %.2f× (pairs %s) | %s |", l, so, u, st, u, a / b, sr, c }')")
  echo "peer: $key: quarnel ${ours[*]} $unit, LÖVE ${theirs[*]} $unit" >&2
}

row sprites1k "1,000 sprites of 8², plain sprite nodes / love.graphics.draw each" ms sprites 1000 300 30
row sprites10k "10,000 sprites of 8², plain sprite nodes / love.graphics.draw each" ms sprites 10000 150 30
row sprites50k "50,000 sprites of 8², plain nodes / draw" ms sprites 50000 40 20
row sprites100k "100,000 sprites of 8², plain nodes / draw" ms sprites 100000 30 10
row batch10k "10,000 sprites of 8², batch node / SpriteBatch (batch:set each)" ms batch 10000 150 30
row particles10k "10,000 live particles (born at 10,500 a second, living 1 s, the system full), 1/60 s a frame" ms particles 10000 150 90
row labels1k "1,000 labels of 12 characters, a new text every frame / love.graphics.print each" ms labels 1000 150 30
row statictext1k "1,000 static labels of 12 characters / Text objects, each drawn" ms statictext 1000 150 30
row setter "one Lua call sprite:setPosition(x, y) / ParticleSystem:setPosition(x, y) (plain setters)" ns setter 0 0 30
row call "one Lua call sprite:setPosition(x, y) / batch:set(1, x, y) (unlike work: LÖVE builds a transform and writes four vertices)" ns call 0 0 30
row empty "an empty frame through the window (the player on GLX, its default)" ms empty 0 2000 30
row empty-egl "an empty frame, the player on EGL" ms empty 0 2000 30 --context egl

love_loop="LÖVE's main loop without its 1 ms sleep"
[ "${PEER_LOVE_SLEEP:-}" = 1 ] && love_loop="LÖVE's default main loop (1 ms sleep per frame)"
glthread="Mesa's GL worker thread on for both"
[ "${PEER_GLTHREAD:-1}" = 1 ] || glthread="Mesa's GL worker thread off for both"
echo
echo "Each run's figure is its median frame (or its best call loop); min/median/max of $rounds runs per side,"
echo "alternating; the ratio is ours / LÖVE's of the medians (pairs: min/median/max of the round-by-round ratios)."
echo "Window $size under Xvfb, llvmpipe, $love_loop, the same heap thresholds on both sides, $glthread."
echo
echo "| workload | quarnel | LÖVE | ratio | draw calls (quarnel / LÖVE) |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
