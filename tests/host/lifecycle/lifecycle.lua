-- The host's lifecycle calls, the notifications they post and the functions of the event centre.

local director = Director:getInstance()
local centre = NotificationCenter:getInstance()

-- Every notification of interest, in the order it arrives.
local seen = {}
for _, name in ipairs({"quarnel_event_goto_background", "quarnel_event_goto_foreground",
                       "quarnel_event_goto_stop", "quarnel_event_goto_destroy",
                       "event_come_to_background", "event_come_to_foreground"}) do
  centre:registerScriptObserver(nil, function(n) seen[#seen + 1] = n end, name)
end

local function hasLog(line)
  for _, l in ipairs(logs()) do
    if l == line then return true end
  end
  return false
end

test("the launch ran the entry script once, after the module and its globals", function()
  assert(main_runs == 1)
  assert(globals_before_main.XEventCenter == "table")
  for _, name in ipairs({"readFile", "readDataFromZip", "zipString"}) do
    assert(globals_before_main[name] == "function", name .. " was " .. globals_before_main[name])
  end
  assert(globals_before_main.qvdebug == "table" and globals_before_main.stackDepth == "function")
  assert(director:isAnimating())
  assert(director:getProjection() == kDirectorProjection2D)
  assert(director:isDisplayStats() == false)
  assert(math.abs(director:getAnimationInterval() - 1 / 60) < 1e-12)
end)

test("a pause before any event centre calls no Lua function", function()
  seen = {}
  host.pause()
  assert(not hasLog("handleGoToBackground"))
  assert(seen[1] == "quarnel_event_goto_background" and seen[2] == "event_come_to_background", seen[1])
  assert(#seen == 2)
  assert(not director:isAnimating())
  host.resume()
  assert(director:isAnimating())
end)

test("the background function runs once, after the hook's name and before the animation stops", function()
  local calls, animatingDuringCall, stdoutDuringCall = 0, nil, nil
  local events = XEventCenter:sharedEventCenter()
  events:registerGoToBackgroundEvent(function()
    calls = calls + 1
    animatingDuringCall = director:isAnimating()
    stdoutDuringCall = host.stdout()
  end)
  seen = {}
  host.pause()
  assert(calls == 1)
  assert(stdoutDuringCall == "applicationDidEnterBackground", stdoutDuringCall)
  assert(animatingDuringCall == true)
  assert(not director:isAnimating())
  assert(hasLog("handleGoToBackground"))
  assert(seen[1] == "quarnel_event_goto_background" and seen[#seen] == "event_come_to_background")
  host.resume()
end)

test("a second background function replaces the first", function()
  local first, second = 0, 0
  local events = XEventCenter:sharedEventCenter()
  events:registerGoToBackgroundEvent(function() first = first + 1 end)
  events:registerGoToBackgroundEvent(function() second = second + 1 end)
  host.pause()
  host.resume()
  assert(first == 0 and second == 1)
end)

test("a resume writes the hook's name, posts, runs the foreground function, then starts the animation", function()
  local calls, animatingDuringCall, stdoutDuringCall, seenDuringCall = 0, nil, nil, nil
  local events = XEventCenter:sharedEventCenter()
  events:registerGoToForegroundEvent(function()
    calls = calls + 1
    animatingDuringCall = director:isAnimating()
    stdoutDuringCall = host.stdout()
    seenDuringCall = #seen
  end)
  host.pause()
  seen = {}
  local before = #host.stdout()
  host.resume()
  assert(calls == 1 and animatingDuringCall == false)
  assert(string.sub(stdoutDuringCall, before + 1) == "applicationWillEnterForeground", stdoutDuringCall)
  assert(seenDuringCall == 1, "the script observer registered first sees the notification first")
  assert(director:isAnimating())
  assert(#seen == 1 and seen[1] == "quarnel_event_goto_foreground")
end)

test("stop and destroy post their notifications and call no event centre function", function()
  local background, foreground = 0, 0
  local events = XEventCenter:sharedEventCenter()
  events:registerGoToBackgroundEvent(function() background = background + 1 end)
  events:registerGoToForegroundEvent(function() foreground = foreground + 1 end)
  seen = {}
  host.stop()
  assert(not director:isAnimating())
  host.destroy()
  assert(host.stdout() == "applicationDidStopapplicationWillBeDestroyed", host.stdout())
  assert(#seen == 2 and seen[1] == "quarnel_event_goto_stop" and seen[2] == "quarnel_event_goto_destroy")
  assert(background == 0 and foreground == 0)
  director:startAnimation()
end)

test("a re-created GL context posts event_come_to_foreground and does not launch again", function()
  seen = {}
  host.restoreContext()
  assert(main_runs == 1)
  assert(#seen == 1 and seen[1] == "event_come_to_foreground")
  frame(2)
  assert(director:isAnimating())
end)

test("an error in a lifecycle function is logged and does not stop the hook", function()
  local events = XEventCenter:sharedEventCenter()
  events:registerGoToBackgroundEvent(function() error("boom in background") end)
  host.pause()
  assert(not director:isAnimating())
  local logged = false
  for _, l in ipairs(logs()) do
    if string.find(l, "[LUA ERROR]", 1, true) and string.find(l, "boom in background", 1, true) then logged = true end
  end
  assert(logged)
  local errors = host.errors()
  assert(#errors == 1 and errors[1]:find("boom in background", 1, true), "reported with its traceback")
  host.resume()
end)
