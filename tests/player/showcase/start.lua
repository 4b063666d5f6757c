-- Starts the showcase's server (server.py beside this file) on 127.0.0.1, with the arguments in
-- SHOWCASE_SERVER_ARGS if set, waits for its port, then runs the showcase against it without its
-- demo (the example's folder is searched first, so its resources resolve). The script/Main.lua of a
-- test folder runs this file.
local files = FileUtils:getInstance()
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local portFile = os.tmpname()
os.remove(portFile)
-- The server stops when this process ends: it holds the other end of the server's standard input.
SHOWCASE_SERVER_PIPE = io.popen(string.format("python3 '%s' '%s' --stdin %s >/dev/null 2>&1", here .. "server.py",
                                              portFile, SHOWCASE_SERVER_ARGS or ""), "w")
local port
local deadline = os.time() + 30
while not port do
  local f = io.open(portFile, "r")
  if f then
    port = f:read("*a")
    f:close()
  else
    assert(os.time() < deadline, "the showcase server did not start")
    os.execute("sleep 0.05")
  end
end
os.remove(portFile)
SHOWCASE_SERVER = "http://127.0.0.1:" .. port
SHOWCASE_NO_DEMO = true
files:addSearchPath(here .. "../../../examples/showcase")
dofile(files:fullPathForFilename("script/Main.lua"))
