-- Touches from the host reach layers: pixels with the origin at the top left become points with the
-- origin at the bottom left; one-by-one handlers claim and swallow, all-at-once handlers get every
-- touch; a layer off the scene gets nothing.
local director = Director:getInstance()

local newScene = require("testlib").newScene

-- The point that surface pixel (px, py) becomes.
local function toPoint(px, py)
  local scale = director:getContentScaleFactor()
  return px / scale, director:getWinSize().height - py / scale
end

local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, string.format("%s: %g, expected %g", what, a, b))
end

test("a one-by-one handler gets its claimed touch in points", function()
  local scene = newScene()
  local events = {}
  local layer = Layer:create()
  layer:registerScriptTouchHandler(function(event, x, y)
    events[#events + 1] = { event = event, x = x, y = y }
    return true
  end, false, 0, true)
  layer:setTouchEnabled(true)
  scene:addChild(layer)

  host.touch("began", 1, 100, 50)
  host.touch("moved", 1, 110, 60)
  host.touch("ended", 1, 120, 70)
  assert(#events == 3, "events: " .. #events)
  local x, y = toPoint(100, 50)
  assert(events[1].event == "began")
  near(events[1].x, x, "began x")
  near(events[1].y, y, "began y")
  assert(events[2].event == "moved" and events[3].event == "ended")
  x, y = toPoint(120, 70)
  near(events[3].x, x, "ended x")
  near(events[3].y, y, "ended y")
end)

test("priority, claiming and swallowing between layers", function()
  local scene = newScene()
  local log = {}
  local function handler(name, claim)
    return function(event)
      log[#log + 1] = name .. ":" .. event
      return claim
    end
  end
  local front = Layer:create()
  front:registerScriptTouchHandler(handler("front", true), false, -10, true)
  front:setTouchEnabled(true)
  local back = Layer:create()
  back:registerScriptTouchHandler(handler("back", true), false, 10, false)
  back:setTouchEnabled(true)
  scene:addChild(back)
  scene:addChild(front)

  host.touch("began", 2, 5, 5)
  host.touch("ended", 2, 5, 5)
  assert(table.concat(log, " ") == "front:began front:ended", table.concat(log, " "))

  -- A layer that declines a touch lets it through and hears nothing more of it.
  log = {}
  front:registerScriptTouchHandler(handler("front", false), false, -10, true)
  host.touch("began", 3, 5, 5)
  host.touch("moved", 3, 6, 6)
  host.touch("cancelled", 3, 6, 6)
  assert(table.concat(log, " ") == "front:began back:began back:moved back:cancelled", table.concat(log, " "))

  -- Off the scene, no more touches.
  log = {}
  scene:removeChild(back, true)
  host.touch("began", 4, 5, 5)
  host.touch("ended", 4, 5, 5)
  assert(table.concat(log, " ") == "front:began", table.concat(log, " "))
end)

test("an all-at-once handler gets the touches as x, y, id triples", function()
  local scene = newScene()
  local got
  local layer = Layer:create()
  layer:registerScriptTouchHandler(function(event, touches)
    if event == "began" then got = touches end
  end, true)
  layer:setTouchEnabled(true)
  scene:addChild(layer)
  assert(layer:getTouchMode() == kTouchesAllAtOnce)

  host.touch("began", 7, 40, 30)
  host.touch("ended", 7, 40, 30)
  assert(type(got) == "table" and #got == 3, "one triple")
  local x, y = toPoint(40, 30)
  near(got[1], x, "x")
  near(got[2], y, "y")
  assert(got[3] == 7, "id")
end)
