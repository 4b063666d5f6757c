#!/usr/bin/env bash
# The web benchmark, run by hand after scripts/web-test.sh (which builds the web target and installs
# playwright-core): bench/web/run.sh. Prints
#   - the 10,000-sprite scene's mean frame time in the desktop player (a window under Xvfb, Mesa's
#     llvmpipe, unpaced) and in headless chromium (WebGL on SwiftShader, unpaced), in paired rounds
#     that alternate which side runs first, and the ratio web / desktop (target <= 1.5);
#   - the download size of the library and its loader, gzip -9 (target <= 2 MB), for each build;
#   - the time from the page's navigation to the first frame of the empty game (target <= 1 s),
#     with threads and without.
# Settings (environment): QUARNEL (the player, default build/player/quarnel), QUARNEL_WEB_DIR (the
# web build, default build/web/web), WEB_BENCH_ROUNDS (rounds per figure, 5), WEB_BENCH_SIZE (800x600).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
quarnel=${QUARNEL:-$root/build/player/quarnel}
web=${QUARNEL_WEB_DIR:-$root/build/web/web}
rounds=${WEB_BENCH_ROUNDS:-5}
size=${WEB_BENCH_SIZE:-800x600}
modules=$root/build/web-test/node_modules

for tool in xvfb-run chromium node; do
  command -v "$tool" > /dev/null || { echo "web bench: skipped: no $tool (scripts/deps.sh, scripts/web-deps.sh --tools)"; exit 0; }
done
[[ -x $quarnel ]] || { echo "web bench: no player at $quarnel: scripts/build.sh first" >&2; exit 1; }
[[ -f $web/quarnel.wasm ]] || { echo "web bench: no web build in $web: scripts/web-build.sh first" >&2; exit 1; }
[[ -d $modules/playwright-core ]] || { echo "web bench: no playwright-core in $modules: run scripts/web-test.sh once" >&2; exit 1; }

if [[ ${1:-} != --inside ]]; then
  exec xvfb-run -a -s "-screen 0 ${size}x24" "$0" --inside
fi

work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2> /dev/null; rm -rf "$work"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QUARNEL_WEB_DIR=$web NODE_PATH=$modules

cp -r "$here/sprites" "$work/sprites"
cp "$root/bench/peer/quarnel/sprite8.png" "$work/sprites/"
"$quarnel" web "$work/sprites" "$work/pages/sprites" > /dev/null
"$quarnel" web "$here/empty" "$work/pages/empty" > /dev/null
"$quarnel" serve "$work/pages" --port 0 > "$work/serve.log" 2>&1 &
server=$!
base=
for _ in $(seq 100); do
  base=$(sed -n 's|.* at \(http://127\.0\.0\.1:[0-9]*/\).*|\1|p' "$work/serve.log")
  [[ -n $base ]] && break
  sleep 0.1
done
[[ -n $base ]] || { echo "web bench: quarnel serve did not start: $(cat "$work/serve.log")" >&2; exit 1; }

figure() { sed -n 's/.*frame mean \([0-9.]*\) ms.*/\1/p' | tail -n 1; }
desktop() {
  "$quarnel" run "$work/sprites" --window --unpaced --no-java --no-audio --size "$size" --frames 232 \
    --data-dir "$work/data" 2>&1 | grep '^bench: ' | figure
}
browser() {
  node "$here/run.mjs" sprites "${base}sprites/index.html?size=$size$1" | figure
}
# min median max of the numbers on stdin
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "%.2f / %.2f / %.2f", v[1], m, v[NR] }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "web bench: 10,000 sprites of 8x8 moved from Lua every frame, $size, $rounds paired rounds"
: > "$work/desktop"; : > "$work/web"; : > "$work/web-nt"; : > "$work/ratio"; : > "$work/ratio-nt"
for ((i = 1; i <= rounds; i++)); do
  if ((i % 2)); then
    d=$(desktop); w=$(browser ""); n=$(browser "&threads=0")
  else
    n=$(browser "&threads=0"); w=$(browser ""); d=$(desktop)
  fi
  [[ -n $d && -n $w && -n $n ]] || { echo "web bench: round $i gave no figure (desktop '$d', web '$w', without threads '$n')" >&2; exit 1; }
  echo "  round $i: desktop $d ms, web $w ms (threads), $n ms (no threads)"
  echo "$d" >> "$work/desktop"; echo "$w" >> "$work/web"; echo "$n" >> "$work/web-nt"
  awk -v w="$w" -v d="$d" 'BEGIN { print w / d }' >> "$work/ratio"
  awk -v w="$n" -v d="$d" 'BEGIN { print w / d }' >> "$work/ratio-nt"
done
echo "  mean frame ms, min / median / max of the rounds: desktop $(stats < "$work/desktop"), web $(stats < "$work/web") (threads)," \
  "$(stats < "$work/web-nt") (no threads)"
echo "  ratio web / desktop, median of the rounds' ratios: $(median < "$work/ratio") (threads)," \
  "$(median < "$work/ratio-nt") (no threads); target <= 1.5"

gz() { local total=0 f; for f in "$@"; do total=$((total + $(gzip -9 -c "$web/$f" | wc -c))); done; echo "$total"; }
raw() { local total=0 f; for f in "$@"; do total=$((total + $(stat -c %s "$web/$f"))); done; echo "$total"; }
for build in "quarnel.js quarnel.wasm quarnel-loader.js index.html" \
             "quarnel-mt.js quarnel-mt.wasm quarnel-mt.worker.js quarnel-loader.js index.html"; do
  # shellcheck disable=SC2086
  [[ -f $web/${build%% *} ]] || continue
  # shellcheck disable=SC2086
  echo "web bench: download of $build: $(raw $build) bytes, $(gz $build) gzip -9 (target <= 2097152)"
done

for mode in "" "&threads=0"; do
  node "$here/run.mjs" first-frame "${base}empty/index.html?size=$size$mode" "$rounds" > "$work/first"
  echo "web bench: navigation to the first frame of the empty game${mode:+ ($mode)}, ms min / median / max:" \
    "$(stats < "$work/first") (target <= 1000)"
done
