-- The action helpers and the shake action from a script, frame by frame at 1/60 s: kept actions
-- re-initialised in place, the flat-number creators, the overload fallback of the move helpers and
-- the shake's displacement rule.
local t = require "testlib"

local function near(a, b, what, tolerance)
  assert(math.abs(a - b) < (tolerance or 1e-3), string.format("%s: %g, expected %g", what, a, b))
end

local function stage()
  local scene = t.newScene()
  local node = Node:create()
  scene:addChild(node)
  return scene, node
end

test("resetActionMoveTo and resetActionMoveBy: numbers first, the point form as fallback", function()
  local _, node = stage()
  local move = MoveTo:create(1, Point(0, 0))
  move:retain()
  assert(resetActionMoveTo(move, 0.25, 30, 40) == true, "numbers form")
  node:runAction(move)
  frame(20)
  near(node:getPositionX(), 30, "x")
  near(node:getPositionY(), 40, "y")
  assert(resetActionMoveTo(move, 0.25, Point(-10, 5)) == true, "point form")
  node:runAction(move)
  frame(20)
  near(node:getPositionX(), -10, "x")
  assert(resetActionMoveTo(move, -1, 1, 1) == false, "the initialiser's refusal comes through")
  local message = t.expectError("error in function 'resetActionMoveTo'.", resetActionMoveTo, move, 0.25, "x")
  assert(message:find("'Point' expected", 1, true), "the first (point) form reports: " .. message)
  move:release()

  local by = MoveBy:create(1, Point(0, 0))
  by:retain()
  assert(resetActionMoveBy(by, 0.25, 5, 0) == true)
  node:runAction(by)
  frame(20)
  near(node:getPositionX(), -5, "moved by 5")
  assert(resetActionMoveBy(by, 0.25, Point(0, 10)) == true)
  node:runAction(by)
  frame(20)
  near(node:getPositionY(), 15, "moved by 10")
  by:release()
end)

test("scale, rotate, blink, delay and sequence helpers re-initialise in place", function()
  local _, node = stage()
  local scale = ScaleTo:create(1, 1)
  scale:retain()
  assert(resetActionScaleTo(scale, 0.5, 2) == true)
  node:runAction(scale)
  frame(15)
  assert(node:getScaleX() > 1 and node:getScaleX() < 2, "half-way")
  frame(20)
  near(node:getScaleX(), 2, "scale x")
  near(node:getScaleY(), 2, "scale y")

  local by = ScaleBy:create(1, 1)
  by:retain()
  assert(resetActionScaleBy(by, 0.25, 3) == true)
  node:runAction(by)
  frame(20)
  near(node:getScaleX(), 6, "scale-by multiplies")

  local rotate = RotateBy:create(1, 0)
  rotate:retain()
  assert(resetActionRotateBy(rotate, 0.25, 90) == true)
  node:runAction(rotate)
  frame(20)
  near(node:getRotation(), 90, "rotate by")
  local rotateTo = RotateTo:create(1, 0)
  rotateTo:retain()
  assert(resetActionRotateTo(rotateTo, 0.25, 45) == true)
  node:runAction(rotateTo)
  frame(20)
  near(node:getRotation(), 45, "rotate to")

  local blink = Blink:create(1, 1)
  blink:retain()
  assert(resetActionBlink(blink, 0.5, 5.9) == true, "the blink count truncates")
  assert(resetActionBlink(blink, -1, 2) == false)

  local delay = DelayTime:create(1)
  delay:retain()
  assert(select("#", resetDelayTime(delay, 0.5)) == 0, "no result")
  assert(delay:getDuration() == 0.5)

  -- after resetActionSequence the sequence runs a then b, whatever it held before
  local order = {}
  local sequence = Sequence:createWithTwoActions(DelayTime:create(5), DelayTime:create(5))
  sequence:retain()
  local a = CallFunc:create(function() order[#order + 1] = "a" end)
  local b = CallFunc:create(function() order[#order + 1] = "b" end)
  assert(resetActionSequence(sequence, a, b) == true)
  assert(sequence:getDuration() == 0)
  node:runAction(sequence)
  frame(3)
  assert(table.concat(order, ",") == "a,b", table.concat(order, ","))
  assert(resetActionSequence(sequence, a, nil) == false)

  for _, action in ipairs({scale, by, rotate, rotateTo, blink, delay, sequence}) do action:release() end
end)

test("Bezier creator and helper: control points first, duration last", function()
  local _, node = stage()
  local curve = createBezierTo(10, 20, 30, 40, 50, 60, 2)
  assert(tolua.type(curve) == "BezierTo" and curve:getDuration() == 2)
  curve:retain()
  node:runAction(curve)
  frame(61) -- t = 0.5 (the first step is time 0)
  -- (1-t)^3 P0 + 3t(1-t)^2 P1 + 3t^2(1-t) P2 + t^3 P3 at t = 0.5 with P0 = (0, 0)
  near(node:getPositionX(), 0.375 * 10 + 0.375 * 30 + 0.125 * 50, "x at half-time", 0.05)
  near(node:getPositionY(), 0.375 * 20 + 0.375 * 40 + 0.125 * 60, "y at half-time", 0.05)
  frame(61)
  near(node:getPositionX(), 50, "end x")
  near(node:getPositionY(), 60, "end y")

  assert(select("#", resetBezierTo(curve, 0, 0, 0, 0, -10, -20, 0.5)) == 0)
  node:runAction(curve)
  frame(40)
  near(node:getPositionX(), -10, "after resetBezierTo")
  near(node:getPositionY(), -20, "after resetBezierTo")
  curve:release()

  local moveBy = createMoveBy(0.25, 1, 2)
  assert(tolua.type(moveBy) == "MoveBy" and moveBy:getDuration() == 0.25)
  local moveTo = createMoveTo(0.25, 7, 8)
  node:runAction(moveTo)
  frame(20)
  near(node:getPositionX(), 7, "createMoveTo")
  assert(createMoveTo(-1, 0, 0) == nil, "a refused duration gives nil")
end)

test("progress helpers", function()
  local scene = t.newScene()
  local sprite = Sprite:create()
  local timer = ProgressTimer:create(sprite)
  scene:addChild(timer)
  assert(select("#", resetProgressTimerPercentage(timer, 40)) == 0)
  assert(timer:getPercentage() == 40)
  resetProgressTimerPercentage(timer, 250)
  assert(timer:getPercentage() == 100, "clamped")
  local to = ProgressTo:create(1, 0)
  to:retain()
  assert(resetActionProgressTo(to, 0.5, 80) == true)
  resetProgressTimerPercentage(timer, 20)
  timer:runAction(to)
  frame(40)
  near(timer:getPercentage(), 80, "progress to")
  to:release()
end)

test("a shake stays within strength x progress and puts the node back", function()
  local _, node = stage()
  node:setPosition(100, 50)
  local shake = XShake:createWithStrength(1, 10, 0)
  assert(tolua.type(shake) == "XShake")
  node:runAction(shake)
  frame(1)
  near(node:getPositionX(), 100, "time 0 leaves the node in place", 1e-6)
  local moved = false
  for i = 1, 59 do
    frame(1)
    local time = i / 60
    local dx = node:getPositionX() - 100
    assert(math.abs(dx) <= 10 * time + 1e-3, string.format("frame %d: dx %g beyond %g", i, dx, 10 * time))
    assert(node:getPositionY() == 50, "strength 0 never moves y")
    if math.abs(dx) > 1e-3 then moved = true end
  end
  assert(moved, "the shake moved the node")
  frame(5)
  assert(node:getPositionX() == 100 and node:getPositionY() == 50, "back at the start when done")
  assert(node:numberOfRunningActions() == 0)
end)

test("a shake stopped half-way restores the start position, whatever moved the node", function()
  local _, node = stage()
  node:setPosition(10, 20)
  local shake = XShake:create(2, 5) -- createWithStrength(2, 5, 5)
  shake:retain()
  node:runAction(shake)
  local movedY = false
  for _ = 1, 60 do
    frame(1)
    assert(math.abs(node:getPositionX() - 10) <= 5 and math.abs(node:getPositionY() - 20) <= 5)
    if node:getPositionY() ~= 20 then movedY = true end
  end
  assert(movedY, "create gives the strength to both axes")
  node:setPosition(300, 300)
  node:stopAction(shake)
  assert(node:getPositionX() == 10 and node:getPositionY() == 20)

  -- re-initialised while not running, it runs again with the new values
  assert(resetActionShake(shake, 0.5, 0, 3) == true)
  assert(resetActionShake(shake, -2, 1, 1) == false)
  node:runAction(shake)
  frame(20)
  assert(node:getPositionX() == 10, "x strength 0 now")
  frame(20)
  assert(node:getPositionX() == 10 and node:getPositionY() == 20)
  assert(XShake:createWithStrength(-1, 1, 1) == nil, "a refused duration gives nil")
  shake:release()

  -- a negative strength spans the same range
  local shaken = XShake:createWithStrength(1, -4, 0)
  node:runAction(shaken)
  for i = 1, 59 do
    frame(1)
    assert(math.abs(node:getPositionX() - 10) <= 4 * i / 60 + 1e-3)
  end
end)
