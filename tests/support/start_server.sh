# Sourced by the shell tests: start_server NAME PORT_FILE COMMAND... starts a test server in the
# background (its standard streams closed), sets $server to its process, and waits up to 30 s for it
# to write its port to PORT_FILE; when it does not, says so, stops it and returns 1.
start_server() {
  name=$1 port_file=$2
  shift 2
  "$@" </dev/null >/dev/null 2>&1 &
  server=$!
  i=0
  while [ ! -f "$port_file" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  if [ ! -f "$port_file" ]; then
    echo "the $name did not start"
    kill $server
    return 1
  fi
}
