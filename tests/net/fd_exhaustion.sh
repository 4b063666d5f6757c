#!/bin/sh
# Runs fd_exhaustion.lua at a low limit of open descriptors against the hostile server, which is
# started here (with the usual limit) on 127.0.0.1 and stopped at the end.
#   fd_exhaustion.sh PLAYER WORK_DIR
set -u
player=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$here/../support/start_server.sh"
start_server "hostile server" "$work/port" python3 "$here/hostile_server.py" "$work/port" || exit 1
# The player and its JVM hold about 16 descriptors; 64 leave room for a few dozen sockets.
(ulimit -n 64 && HOSTILE_BASE="http://127.0.0.1:$(cat "$work/port")" "$player" test "$here/fd_exhaustion.lua")
status=$?
kill $server
exit $status
