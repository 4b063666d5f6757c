-- Starts the showcase's server (server.py in this folder) on 127.0.0.1, waits for its port, then
-- runs the showcase against it without its demo (the example's folder is searched first, so its
-- resources resolve).
local files = FileUtils:getInstance()
local portFile = os.tmpname()
os.remove(portFile)
-- The server stops when this process ends: it holds the other end of the server's standard input.
SHOWCASE_SERVER_PIPE = io.popen(string.format("python3 '%s' '%s' --stdin >/dev/null 2>&1",
                                              files:fullPathForFilename("server.py"), portFile), "w")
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
files:addSearchPath("../../../examples/showcase")
dofile(files:fullPathForFilename("script/Main.lua"))
