-- A game for the --watch test of work left running: version 1 starts an HTTP request that the
-- server answers slowly; the test restarts the game while it runs. Every event that reaches a
-- listener says whose it is, so an event of version 1 after the restart shows that the old
-- request still reports to the new state.
local VERSION = 1
local director = Director:getInstance()
print("watched_http: version " .. VERSION .. " started")
director:runWithScene(Scene:create())
if VERSION == 1 then
  local seen = {}
  local request = XHTTPRequest:createWithUrl(function(event)
    if not seen[event.name] then
      seen[event.name] = true
      print("watched_http: " .. event.name .. " event of version " .. VERSION)
    end
  end, os.getenv("WATCH_SERVER") .. "/slow")
  request:retain()
  request:start()
end
local ticks = 0
director:getScheduler():scheduleScriptFunc(function()
  ticks = ticks + 1
  if ticks % 5 == 0 then print("watched_http: tick of version " .. VERSION) end
end, 0.05, false)
