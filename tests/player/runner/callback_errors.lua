-- A Lua error in a game callback fails the case that was running, with its traceback; an error the
-- case reads through host.errors() is its own business. Run by runner_check.py, which expects the
-- cases named "fails: ..." to fail and the others to pass.
local director = Director:getInstance()
local scene = Scene:create()
director:runWithScene(scene)

test("fails: a scheduled function", function()
  local id
  id = director:getScheduler():scheduleScriptFunc(function()
    director:getScheduler():unscheduleScriptEntry(id)
    error("the timer fails")
  end, 0, false)
  frame(2)
end)

test("fails: a handler failing every frame, reported once with its count", function()
  local id = director:getScheduler():scheduleScriptFunc(function() error("fails every frame") end, 0, false)
  frame(5)
  director:getScheduler():unscheduleScriptEntry(id)
end)

test("fails: a touch handler", function()
  local layer = Layer:create()
  layer:registerScriptTouchHandler(function(event)
    if event == "began" then error("the touch handler fails") end
    return true
  end)
  layer:setTouchEnabled(true)
  scene:addChild(layer)
  frame(1)
  host.touch("began", 1, 10, 10)
  host.touch("ended", 1, 10, 10)
  layer:removeFromParentAndCleanup(true)
end)

test("fails: an action's callback", function()
  local node = Node:create()
  scene:addChild(node)
  node:runAction(Sequence:createWithTwoActions(DelayTime:create(0.05), CallFunc:create(function()
    error("the action's callback fails")
  end)))
  frame(10)
end)

test("fails: an HTTP listener", {timeout = 60}, function()
  local portFile = os.tmpname()
  os.remove(portFile)
  local script = assert(os.getenv("QUARNEL_ONE_ANSWER_SERVER"), "QUARNEL_ONE_ANSWER_SERVER is not set")
  os.execute(string.format("python3 '%s' '%s' &", script, portFile))
  local port
  for _ = 1, 3000 do
    local file = io.open(portFile, "r")
    port = file and file:read("*a")
    if file then file:close() end
    if port and port ~= "" then break end
    os.execute("sleep 0.01")
  end
  assert(port and port ~= "", "the server did not start")
  os.remove(portFile)
  local finished = false
  local request = XHTTPRequest:createWithUrl(function(event)
    if event.name == "completed" or event.name == "failed" then
      finished = true
      error("the HTTP listener fails on " .. event.name)
    end
  end, "http://127.0.0.1:" .. port .. "/")
  request:retain()
  assert(request:start())
  for _ = 1, 3000 do
    if finished then break end
    frame(1)
  end
  request:release()
  assert(finished, "the request never finished")
end)

test("passes: an error the case reads through host.errors()", function()
  local node = Node:create()
  scene:addChild(node)
  node:runAction(CallFunc:create(function() error("expected failure") end))
  frame(2)
  local errors = host.errors()
  assert(#errors == 1 and errors[1]:find("expected failure", 1, true), table.concat(errors, "\n"))
end)

test("passes: the next case starts without the errors of the last", function()
  frame(2)
  assert(#host.errors() == 0)
end)
