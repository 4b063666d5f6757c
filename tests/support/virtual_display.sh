# A virtual X server for a test script of its own, sourced: `. tests/support/virtual_display.sh`.
#   need_tools TOOL...          status 1 with "skipped: TOOL is not installed" when one is missing
#                               (the caller exits 77, ctest's skip)
#   start_virtual_display DIR   makes DIR anew and enters it, starts Xvfb on a free display and
#                               exports DISPLAY; at exit Xvfb and the process in $pid are ended
need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; return 1; }
  done
}

start_virtual_display() {
  rm -rf "$1" && mkdir -p "$1" && cd "$1" || return 1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> display 2> xvfb.log &
  xvfb=$!
  pid=
  trap 'kill $pid $xvfb 2>/dev/null' EXIT
  i=0
  while [ ! -s display ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && { echo "Xvfb did not start"; return 1; }
    sleep 0.1
  done
  DISPLAY=:$(cat display)
  export DISPLAY
}
