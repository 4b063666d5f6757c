-- XHTTPRequest against a hostile server (hostile_server.py beside this file, on 127.0.0.1): bodies
-- that never end, answers that drip, a length that lies, a POST dropped before its answer; and the
-- process's request threads, threads and sockets before and after.

local testlib = require "testlib"

-- The frame loop runs the scheduler only while a scene runs.
Director:getInstance():runWithScene(Scene:create())
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local portFile = os.tmpname()
os.remove(portFile)
-- The server stops when this process ends: it holds the other end of the server's standard input.
local serverPipe = io.popen(string.format("python3 '%shostile_server.py' '%s' --stdin >/dev/null 2>&1", here,
                                          portFile), "w")
local base
do
  local deadline = os.time() + 30
  while not base do
    local f = io.open(portFile, "r")
    if f then
      base = "http://127.0.0.1:" .. f:read("*a")
      f:close()
    else
      assert(os.time() < deadline, "the hostile server did not start")
      os.execute("sleep 0.05")
    end
  end
  os.remove(portFile)
end

local MiB = 1024 * 1024

local function pause()
  frame()
  os.execute("sleep 0.02")
end

-- Starts a request built by `build` (given the listener) and returns a record that fills in as the
-- events come: names, the request (retained; released by finish) and the peak RSS growth in KiB.
local function launch(path, build, method)
  local run = { names = {} }
  run.request = XHTTPRequest:createWithUrl(function(e) run.names[#run.names + 1] = e.name end, base .. path,
                                           method or kXHTTPRequestMethodGET)
  run.request:retain()
  if build then build(run.request) end
  assert(run.request:start())
  return run
end

local function finished(run)
  local last = run.names[#run.names]
  return last ~= nil and last ~= "progress"
end

local function finals(run)
  local out = {}
  for _, n in ipairs(run.names) do
    if n ~= "progress" then out[#out + 1] = n end
  end
  return table.concat(out, ",")
end

-- Lets frames pass until every run has its final event (at most `seconds` of wall time).
local function await(runs, seconds)
  local deadline = os.time() + (seconds or 60)
  for _, run in ipairs(runs) do
    while not finished(run) do
      assert(os.time() < deadline, "no final event")
      pause()
    end
  end
end

local function fetch(path)
  local run = launch(path)
  await({ run })
  local body = run.request:getResponseData()
  run.request:release()
  return body
end

-- What the process holds: request workers (threads named "http-request"), threads (leaving out the
-- JVM's compiler and collector threads, which it starts and ends as it likes) and sockets.
local pid = io.open("/proc/self/stat"):read("*l"):match("^(%d+)")
local function holdings()
  local h = { workers = 0, threads = 0, sockets = 0 }
  local names = io.popen("cat /proc/" .. pid .. "/task/*/comm 2>/dev/null")
  for name in names:lines() do
    if name == "http-request" then h.workers = h.workers + 1 end
    if not (name:match("^C%d CompilerThre") or name:match("^GC Thread") or name:match("^G1 ")) then
      h.threads = h.threads + 1
    end
  end
  names:close()
  local fds = io.popen("ls -l /proc/" .. pid .. "/fd 2>/dev/null")
  for line in fds:lines() do
    if line:find("socket:", 1, true) then h.sockets = h.sockets + 1 end
  end
  fds:close()
  return h
end

local function describe(h)
  return string.format("%d request workers, %d threads, %d sockets", h.workers, h.threads, h.sockets)
end

-- Waits (at most 30 s) until the process holds no more than `before`; fails with both counts.
local function expectReleased(before)
  local deadline = os.time() + 30
  local now = holdings()
  while now.workers > 0 or now.threads > before.threads or now.sockets > before.sockets do
    assert(os.time() < deadline, "before: " .. describe(before) .. "; still: " .. describe(now))
    pause()
    now = holdings()
  end
end

local function rssKiB()
  for line in io.lines("/proc/self/status") do
    local kib = line:match("^VmRSS:%s+(%d+)")
    if kib then return tonumber(kib) end
  end
end

local function patternBytes(n)
  local out = {}
  for i = 0, n - 1 do out[#out + 1] = string.char((i * 31 + 7) % 256) end
  return table.concat(out)
end

-- The threads the JVM starts for a first exchange are there before counting.
local baseline
test("warm-up and baseline", function()
  assert(fetch("/ok") == "ok")
  local run = launch("/endless", function(r) r:setMaxBodySize(MiB) end)
  await({ run })
  run.request:release()
  local deadline = os.time() + 3
  while os.time() < deadline do pause() end -- the helper's idle threads end a second after their work
  baseline = holdings()
  assert(baseline.workers == 0, describe(baseline))
end)

test("an endless body fails at the request's limit, and the bytes up to it stay", function()
  local run = launch("/endless", function(r)
    assert(r:getMaxBodySize() == 64 * MiB, "the default limit is 64 MiB")
    r:setMaxBodySize(3 * MiB + 5)
    assert(r:getMaxBodySize() == 3 * MiB + 5)
  end)
  await({ run })
  assert(finals(run) == "failed", finals(run))
  assert(run.request:getResponseDataLength() == 3 * MiB + 5, run.request:getResponseDataLength())
  assert(run.request:getErrorCode() == 0)
  assert(run.request:getResponseData():sub(1, 50) == patternBytes(50))
  run.request:release()
end)

test("an endless body stops at the default limit with memory bounded by it", function()
  -- Without a limit the process grows by gigabytes. The bound leaves room for the JVM's heap and,
  -- in a sanitizer build, for the freed blocks the sanitizer keeps back (up to 256 MiB).
  local bound = 768 * 1024
  local start = rssKiB()
  local peak = start
  local run = launch("/endless")
  local deadline = os.time() + 60
  while not finished(run) do
    peak = math.max(peak, rssKiB())
    if peak - start > bound then run.request:cancel() end
    assert(os.time() < deadline, "no final event")
    pause()
  end
  assert(finals(run) == "failed", finals(run))
  assert(run.request:getResponseDataLength() == 64 * MiB, run.request:getResponseDataLength())
  assert(peak - start <= bound, "grew by " .. (peak - start) .. " KiB for a 64 MiB body")
  run.request:release()
end)

test("a body announced past the limit is refused before it is read", function()
  local run = launch("/announce/5000", function(r) r:setMaxBodySize(4999) end)
  await({ run })
  assert(finals(run) == "failed", finals(run))
  assert(run.request:getResponseDataLength() == 0)
  local same = launch("/lie/5000/5000", function(r) r:setMaxBodySize(5000) end)
  await({ same })
  assert(finals(same) == "completed" and same.request:getResponseDataLength() == 5000, finals(same))
  run.request:release()
  same.request:release()
  testlib.expectError("setMaxBodySize", XHTTPRequest.setMaxBodySize, run.request, "many")
end)

test("cancelled requests against a slow server end their workers and close their sockets", function()
  local runs = {}
  for i = 1, 50 do
    runs[i] = launch("/drip/100000/200")
  end
  -- Let every request reach its body.
  local deadline = os.time() + 30
  for _, run in ipairs(runs) do
    while run.request:getState() == kXHTTPRequestStateInProgress and #run.names < 3 do
      assert(os.time() < deadline, "the drips did not start")
      pause()
    end
  end
  local during = holdings()
  assert(during.workers == 50, describe(during))
  for _, run in ipairs(runs) do run.request:cancel() end
  frame(2)
  for _, run in ipairs(runs) do
    assert(finals(run) == "cancelled", finals(run))
  end
  expectReleased(baseline)
  for _, run in ipairs(runs) do
    assert(finals(run) == "cancelled", "no event after cancelled: " .. finals(run))
    run.request:release()
  end
  assert(fetch("/open") == "0", "the server still answers connections the client dropped")
end)

test("setTimeout bounds the whole exchange against a server that drips", function()
  -- Each answer would take 20 s or more; the timeout is 2 s.
  local cases = {
    { path = "/drip/40/500", what = "a body with a length" },
    { path = "/drip-nolength/40/500", what = "a body without a length" },
    { path = "/drip-status/300", what = "a status line and head that drip" },
  }
  for _, case in ipairs(cases) do
    case.run = launch(case.path, function(r) r:setTimeout(2) end)
  end
  await((function()
    local runs = {}
    for _, case in ipairs(cases) do runs[#runs + 1] = case.run end
    return runs
  end)(), 15)
  for _, case in ipairs(cases) do
    local names = case.run.names
    assert(finals(case.run) == "failed", case.what .. ": " .. finals(case.run))
    assert(names[1] == "progress", case.what .. ": progress events come first")
    assert(case.run.request:getErrorCode() == 0)
    case.run.request:release()
  end
  expectReleased(baseline)
  assert(fetch("/open") == "0", "the server still drips to a client that gave up")
end)

test("setTimeout leaves a healthy exchange alone; setNetWorkTimeout bounds each wait only", function()
  local timed = launch("/drip/5/100", function(r) r:setTimeout(30) end)
  -- 6 bytes 300 ms apart take longer than the 1 s read timeout in all, never in one wait.
  local perWait = launch("/drip/6/300", function(r) r:setNetWorkTimeout(1, 1) end)
  await({ timed, perWait })
  assert(finals(timed) == "completed" and timed.request:getResponseData() == patternBytes(5), finals(timed))
  assert(finals(perWait) == "completed" and perWait.request:getResponseDataLength() == 6, finals(perWait))
  timed.request:release()
  perWait.request:release()
end)

test("a POST whose connection drops before the answer is sent once", function()
  local run = launch("/drop/score", function(r) r:addPOSTValue("score", "500") end, kXHTTPRequestMethodPOST)
  await({ run })
  assert(finals(run) == "failed", finals(run))
  run.request:release()
  assert(fetch("/count/score") == "1", "the server saw the POST " .. fetch("/count/score") .. " times")
end)

test("a response longer than its Content-Length is cut at the length", function()
  local run = launch("/lie/10/100")
  await({ run })
  assert(finals(run) == "completed", finals(run))
  assert(run.request:getResponseDataLength() == 10, run.request:getResponseDataLength())
  assert(run.request:getResponseData() == patternBytes(10))
  run.request:release()
end)

test("nothing is left behind", function()
  expectReleased(baseline)
  serverPipe:close()
end)
