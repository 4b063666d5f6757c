#!/bin/sh
# A design resolution in a window on a virtual X server: the game sees its 200x100 design on a
# 400x400 window under each fit, clicks arrive in design points, and after a resize the letterbox
# fit is worked out again (a screenshot shows the bands black and the design where it should be).
# Skipped (status 77) without Xvfb or xdotool.
#   design_run.sh PLAYER GAME WORK_DIR
set -u
player=$1 game=$2 work=$3
. "$(dirname "$0")/../support/virtual_display.sh"
need_tools Xvfb xdotool python3 || exit 77
start_virtual_display "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
wait_for() {
  i=0
  while ! grep -q "$1" "$out"; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then fail "never seen: $1"; cat "$out"; return 1; fi
    sleep 0.1
  done
}
# Clicks the window at pixel X Y (from its top left) and waits for the design point it must give.
click() {
  xdotool mousemove --window "$window" $1 $2 click 1
  wait_for "design: touch at $3" || fail "$fit: a click at $1,$2 did not arrive at $3"
}

# fit, then clicks as "x y expected-design-point".
for fit in letterbox fill stretch; do
  out=$work/$fit.log
  "$player" run "$game" --window --no-java --no-audio --size 400x400 --design 200x100 --fit $fit \
    --data-dir "$work/data" > "$out" 2>&1 &
  pid=$!
  wait_for "design: ready" || continue
  grep -q "design: the game sees 200x100" "$out" || fail "$fit: the game does not see its design"
  window=$(xdotool search --name '^quarnel$' | head -1)
  [ -n "$window" ] || { fail "no window"; continue; }
  case $fit in
    letterbox) # 2 pixels a point, bands of 100 pixels above and below
      click 200 200 "100.0,50.0"; click 50 150 "25.0,75.0" ;;
    fill) # 4 pixels a point, 200 pixels cut at the left and the right
      click 200 200 "100.0,50.0"; click 50 150 "62.5,62.5" ;;
    stretch) # 2 pixels a point across, 4 up
      click 200 200 "100.0,50.0"; click 50 150 "25.0,62.5" ;;
  esac
  if [ $fit = letterbox ]; then
    # Tall: 1.5 pixels a point, the design 150 pixels high in the middle of 600.
    xdotool windowsize "$window" 300 600
    wait_for "design: surface 300x600"
    click 150 300 "100.0,50.0"
    click 15 360 "10.0,10.0"
    xdotool key --window "$window" F12
    wait_for "screenshot written to quarnel-screenshot-1.png"
    python3 - quarnel-screenshot-1.png <<'PY' || fail "the resized frame is not letterboxed"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, chunks = 8, {}
idat = b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
channels = {2: 3, 6: 4}[colour]
raw = zlib.decompress(idat)
stride = width * channels
rows, prev = [], bytearray(stride)
for y in range(height):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b, c = prev[i], prev[i - channels] if i >= channels else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
def pixel(x, y):  # from the top left
    return tuple(rows[y][x * channels:x * channels + 3])
assert (width, height) == (300, 600), (width, height)
checks = {(150, 100): (0, 0, 0), (150, 500): (0, 0, 0), (150, 300): (200, 40, 40), (8, 367): (255, 255, 255),
          (150, 226): (200, 40, 40), (150, 223): (0, 0, 0)}
for (x, y), want in checks.items():
    got = pixel(x, y)
    assert all(abs(g - w) <= 2 for g, w in zip(got, want)), ((x, y), got, want)
PY
  fi
  kill -s INT $pid
  wait $pid
  pid=
done
[ $failed -eq 0 ] && echo "the design is fitted and touches arrive in design points"
