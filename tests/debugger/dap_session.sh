#!/usr/bin/env bash
# Runs dap_session.js with the editors' debug-protocol test client, installed from the npm registry
# into WORK on first use. Without node, npm or the registry the test is skipped (exit 77) with the
# reason, never passed.
#   dap_session.sh PLAYER DEBUGGEE.lua WORK
set -uo pipefail
player=$1 debuggee=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
client=@vscode/debugadapter-testsupport@1.68.0
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
  echo "SKIP: node and npm are not installed (scripts/deps.sh installs them); $client is not run"
  exit 77
fi
if [[ ! -f $work/node_modules/@vscode/debugadapter-testsupport/package.json ]]; then
  mkdir -p "$work"
  if ! (cd "$work" && timeout 300 npm install --no-audit --no-fund --loglevel=error "$client" > npm.log 2>&1); then
    echo "SKIP: $client could not be installed from the npm registry:"
    tail -n 5 "$work/npm.log"
    exit 77
  fi
fi
exec node "$here/dap_session.js" "$player" "$debuggee" "$work/node_modules"
