-- Run by fd_exhaustion.sh at a limit of 64 open descriptors against the hostile server: more
-- requests than there are descriptors, the ones that get none fail, and once the others have ended
-- a new request works (the socket and HTTP classes were initialised before the first request, and
-- failed requests give their descriptors back).
Director:getInstance():runWithScene(Scene:create())
local base = assert(os.getenv("HOSTILE_BASE"), "HOSTILE_BASE is not set")

local function launch(path, runs)
  local run = { names = {} }
  run.request = XHTTPRequest:createWithUrl(function(e) run.names[#run.names + 1] = e.name end, base .. path)
  run.request:retain()
  run.request:setTimeout(30)
  assert(run.request:start())
  runs[#runs + 1] = run
  return run
end

local function final(run)
  local last = run.names[#run.names]
  return last ~= "progress" and last or nil
end

local function await(runs)
  local deadline = os.time() + 60
  for _, run in ipairs(runs) do
    while not final(run) do
      assert(os.time() < deadline, "no final event")
      frame()
      os.execute("sleep 0.02")
    end
  end
end

local pid = io.open("/proc/self/stat"):read("*l"):match("^(%d+)")

-- The sockets the process holds; a huge number when not even a pipe can be opened to look.
local function sockets()
  local n = 0
  local fds = io.popen("ls -l /proc/" .. pid .. "/fd")
  if not fds then return math.huge end
  for line in fds:lines() do
    if line:find("socket:", 1, true) then n = n + 1 end
  end
  fds:close()
  return n
end

test("a request works again once descriptors are free", function()
  local before = sockets()
  local runs = {}
  for i = 1, 120 do launch("/drip/10/150", runs) end
  await(runs)
  local completed, failed = 0, 0
  for _, run in ipairs(runs) do
    if final(run) == "completed" then completed = completed + 1 else failed = failed + 1 end
    run.request:release()
  end
  assert(failed > 0, "the descriptors did not run out: " .. completed .. " completed")
  assert(completed > 0, "no request got a descriptor")

  local later = {}
  for i = 1, 3 do launch("/ok", later) end
  await(later)
  for _, run in ipairs(later) do
    assert(final(run) == "completed", final(run) .. ": " .. run.request:getErrorMessage())
    assert(run.request:getResponseData() == "ok")
    run.request:release()
  end
  frame(5)
  local deadline = os.time() + 20
  while sockets() > before do
    assert(os.time() < deadline, sockets() .. " sockets open, " .. before .. " before")
    frame()
    os.execute("sleep 0.05")
  end
  print(string.format("fd_exhaustion: %d of %d requests got a descriptor", completed, #runs))
end)
