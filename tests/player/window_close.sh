#!/bin/sh
# Closing the player's window (the window manager's WM_DELETE_WINDOW, sent here as a window manager
# sends it) stops the game as a device stops an application: its stop and destroy reach it, the
# user default it set is written, and the status is 0. Skipped (status 77) without Xvfb, xdotool or
# Xlib for Python's ctypes.
#   window_close.sh PLAYER GAME WORK_DIR
set -u
player=$1 game=$2 work=$3
. "$(dirname "$0")/../support/virtual_display.sh"
need_tools Xvfb xdotool python3 || exit 77
python3 -c 'import ctypes.util, sys; sys.exit(0 if ctypes.util.find_library("X11") else 1)' ||
  { echo "skipped: no libX11"; exit 77; }
start_virtual_display "$work" || exit 1
out=$work/out.log
# Under AddressSanitizer the exit status is kept for what this test checks: the GL driver that GLX
# loads for a window is unloaded at exit, and what it leaves cannot be named (its frames lie in no
# module any more). The headless runs of the suite check the player's own leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$player" run "$game" --window --no-java --no-audio --size 320x240 --data-dir "$work/data" > "$out" 2>&1 &
pid=$!
i=0
while ! grep -q "stop_signal: ready" "$out"; do
  i=$((i + 1))
  if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then echo "the game never got ready"; cat "$out"; exit 1; fi
  sleep 0.1
done
window=$(xdotool search --name '^quarnel$' | head -1)
[ -n "$window" ] || { echo "no window"; exit 1; }
# The request as a window manager sends it. A request that reaches the window before its client
# reads its events is not lost, but one sent while the window is still being set up may be: it is
# sent again every 2 s until the player ends (30 s at most).
cat > close.py <<'PY'
import ctypes, ctypes.util, sys
x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
# A window that closed meanwhile is no error: the request is sent again only while the player runs.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore = ErrorHandler(lambda display, error: 0)
x11.XSetErrorHandler(ignore)
display = x11.XOpenDisplay(None)
assert display
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = int(sys.argv[1])
event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.message.data[1] = 0  # CurrentTime
assert x11.XSendEvent(display, int(sys.argv[1]), 0, 0, ctypes.byref(event))
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSync(display, 0)
PY
i=0
while kill -0 $pid 2>/dev/null; do
  if [ $((i % 20)) -eq 0 ]; then
    python3 close.py "$window" || { echo "the close request was not sent"; exit 1; }
  fi
  i=$((i + 1))
  [ $i -gt 300 ] && { echo "FAIL: the window did not close"; cat "$out"; exit 1; }
  sleep 0.1
done
wait $pid
status=$?
pid=
cat "$out"
echo "exit status $status"
grep -o 'key="signal_test" value="[^"]*"' "$work/data/UserDefault.xml"
