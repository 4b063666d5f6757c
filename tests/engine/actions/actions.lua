-- The engine's interval and instant actions from a script: creation, kept actions run again with new
-- values, composition, Lua call-function handlers and the bindings' argument checks. The runner
-- steps the game by 1/60 s per frame.
local director = Director:getInstance()

local testlib = require "testlib"

local function newStage()
  local scene = testlib.newScene()
  local node = Node:create()
  scene:addChild(node)
  return scene, node
end

local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, string.format("%s: %g, expected %g", what, a, b))
end

test("move-to ends on its destination and runs again after a re-initialisation", function()
  local _, node = newStage()
  local move = MoveTo:create(0.5, Point(10, 20))
  move:retain()
  node:runAction(move)
  frame(15)
  assert(node:getPositionX() > 0 and node:getPositionX() < 10, "moving")
  frame(20)
  near(node:getPositionX(), 10, "x")
  near(node:getPositionY(), 20, "y")
  assert(node:numberOfRunningActions() == 0)

  assert(move:initWithDuration(0.25, Point(-5, 0)) == true)
  node:runAction(move)
  frame(20)
  near(node:getPositionX(), -5, "x after the second run")
  assert(move:initWithDuration(-1, Point(1, 1)) == false)
  move:release()
end)

test("scale, rotate, bezier and blink", function()
  local _, node = newStage()
  local config = BezierConfig()
  config.controlPoint1 = Point(10, 20)
  config.controlPoint2 = Point(30, 40)
  config.endPosition = Point(50, 60)
  node:runAction(ScaleTo:create(0.25, 2, 3))
  node:runAction(RotateBy:create(0.25, 90))
  node:runAction(BezierTo:create(0.25, config))
  node:runAction(Blink:create(0.25, 3))
  frame(30)
  near(node:getScaleX(), 2, "scale x")
  near(node:getScaleY(), 3, "scale y")
  near(node:getRotation(), 90, "rotation")
  near(node:getPositionX(), 50, "bezier x")
  near(node:getPositionY(), 60, "bezier y")
  assert(node:isVisible(), "blink gives the visibility back")
end)

test("sequences run in order and call Lua functions with the target", function()
  local _, node = newStage()
  node:setTag(42)
  local calls = {}
  local actions = Array:create()
  actions:addObject(CallFunc:create(function(target) calls[#calls + 1] = "first:" .. target:getTag() end))
  actions:addObject(MoveBy:create(0.25, Point(6, 0)))
  actions:addObject(CallFunc:create(function() calls[#calls + 1] = "second:" .. node:getPositionX() end))
  node:runAction(Sequence:create(actions))
  frame(1)
  assert(#calls == 1 and calls[1] == "first:42", table.concat(calls, " "))
  frame(30)
  assert(#calls == 2 and calls[2] == "second:6", table.concat(calls, " "))

  local kept = Sequence:createWithTwoActions(DelayTime:create(0.1), Hide:create())
  kept:retain()
  node:runAction(kept)
  frame(10)
  assert(not node:isVisible(), "hidden after the delay")
  assert(kept:initWithTwoActions(Show:create(), Place:create(Point(3, 4))))
  node:runAction(kept)
  frame(2)
  assert(node:isVisible() and node:getPositionX() == 3, "the refilled sequence ran its new pair")
  kept:release()
end)

test("repeat, repeat forever, spawn and remove-self", function()
  local scene, node = newStage()
  local count = 0
  node:runAction(Repeat:create(Sequence:createWithTwoActions(DelayTime:create(0.05),
    CallFunc:create(function() count = count + 1 end)), 3))
  frame(20)
  assert(count == 3, "repeat ran " .. count)

  local ticks = 0
  local forever = RepeatForever:create(Sequence:createWithTwoActions(DelayTime:create(0.05),
    CallFunc:create(function() ticks = ticks + 1 end)))
  node:runAction(forever)
  frame(30)
  assert(ticks >= 5, "forever ran " .. ticks)
  node:stopAction(forever)
  local stopped = ticks
  frame(10)
  assert(ticks == stopped, "no runs after stop")

  node:runAction(Spawn:createWithTwoActions(MoveTo:create(0.2, Point(7, 8)), ScaleTo:create(0.1, 0.5)))
  frame(15)
  near(node:getPositionX(), 7, "spawn x")
  near(node:getScale(), 0.5, "spawn scale")

  node:runAction(Sequence:createWithTwoActions(DelayTime:create(0.05), RemoveSelf:create()))
  frame(5)
  assert(scene:getChildrenCount() == 0, "the node removed itself")
end)

test("the bindings refuse wrong arguments", function()
  assert(MoveTo:create(-1, Point(0, 0)) == nil, "a negative duration creates nothing")
  assert(not pcall(MoveTo.create, MoveTo, "soon", Point(0, 0)))
  assert(not pcall(CallFunc.create, CallFunc, 5))
  assert(not pcall(Sequence.createWithTwoActions, Sequence, Node:create(), DelayTime:create(1)))
end)
