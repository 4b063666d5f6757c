-- The eased, timed and node-changing actions from a script: every kind is bound under its plain
-- name, runs on a node and ends where its curve ends.
local t = require "testlib"

local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, string.format("%s: %g, expected %g", what, a, b))
end

test("every ease ends on its inner action's end", function()
  local scene = t.newScene()
  local kinds = {
    {EaseIn, 2}, {EaseOut, 2}, {EaseInOut, 3}, {EaseSineIn}, {EaseSineOut}, {EaseSineInOut},
    {EaseExponentialIn}, {EaseExponentialOut}, {EaseExponentialInOut}, {EaseBackIn}, {EaseBackOut},
    {EaseBackInOut}, {EaseElasticIn}, {EaseElasticOut, 0.4}, {EaseElasticInOut}, {EaseBounceIn},
    {EaseBounceOut}, {EaseBounceInOut},
  }
  local nodes = {}
  for i, kind in ipairs(kinds) do
    local node = Node:create()
    scene:addChild(node)
    local inner = MoveTo:create(0.5, Point(i * 10, 5))
    local eased = kind[2] and kind[1]:create(inner, kind[2]) or kind[1]:create(inner)
    assert(eased, "kind " .. i)
    node:runAction(eased)
    nodes[i] = node
  end
  frame(40)
  for i, node in ipairs(nodes) do
    near(node:getPositionX(), i * 10, "ease " .. i)
    assert(node:numberOfRunningActions() == 0)
  end
  local elastic = EaseElasticOut:create(MoveBy:create(1, Point(1, 1)))
  near(elastic:getPeriod(), 0.3, "default period")
  assert(EaseIn:create(MoveBy:create(1, Point(1, 1)), 2.5):getRate() == 2.5)
end)

test("speed, reverse time, spawn, fades, tints, visibility, flips, place and remove", function()
  local scene = t.newScene()
  local sprite = Sprite:create()
  scene:addChild(sprite)
  sprite:runAction(Speed:create(MoveBy:create(1, Point(60, 0)), 2))
  sprite:runAction(Spawn:createWithTwoActions(FadeTo:create(0.25, 100), TintTo:create(0.25, 10, 20, 30)))
  frame(40)
  near(sprite:getPositionX(), 60, "speed 2 ends in half the time")
  assert(sprite:getOpacity() == 100)
  local c = sprite:getColor()
  assert(c.r == 10 and c.g == 20 and c.b == 30)
  sprite:runAction(Sequence:createWithTwoActions(ReverseTime:create(MoveBy:create(0.25, Point(10, 0))),
                                                 TintBy:create(0.25, 5, 5, 5)))
  frame(40)
  near(sprite:getPositionX(), 60, "reverse time of a move-by ends where it starts")
  assert(sprite:getColor().r == 15)
  sprite:runAction(Sequence:createWithTwoActions(FadeOut:create(0.1), FadeIn:create(0.1)))
  frame(20)
  assert(sprite:getOpacity() == 255)
  local together = Array:create()
  together:addObject(ScaleTo:create(0.1, 2))
  together:addObject(RotateTo:create(0.2, 30))
  together:addObject(FadeTo:create(0.05, 7))
  local spawn = Spawn:create(together)
  assert(math.abs(spawn:getDuration() - 0.2) < 1e-6, "as long as the longest")
  sprite:runAction(spawn)
  frame(15)
  assert(sprite:getScale() == 2 and sprite:getRotation() == 30 and sprite:getOpacity() == 7)
  sprite:setScale(1)
  sprite:setRotation(0)
  sprite:setOpacity(255)
  local mixed = Array:create()
  mixed:addObject(DelayTime:create(1))
  mixed:addObject(Node:create())
  assert(Spawn:create(mixed) == nil, "an array with something else gives nil")

  local steps = Array:create()
  for _, a in ipairs({ToggleVisibility:create(), FlipX:create(true), FlipY:create(true),
                      Place:create(Point(3, 4)), Hide:create(), Show:create()}) do
    steps:addObject(a)
  end
  sprite:runAction(Sequence:create(steps))
  frame(3)
  assert(sprite:isFlipX() and sprite:isFlipY() and sprite:isVisible())
  near(sprite:getPositionX(), 3, "placed")
  sprite:runAction(Sequence:createWithTwoActions(DelayTime:create(0.1), RemoveSelf:create()))
  frame(10)
  assert(scene:getChildrenCount() == 0, "removed itself")
end)

test("follow and the progress timer", function()
  local scene = t.newScene()
  local layer = Layer:create()
  scene:addChild(layer)
  local hero = Node:create()
  layer:addChild(hero)
  hero:setPosition(100, 100)
  local follow = Follow:create(hero)
  assert(not follow:isBoundarySet())
  layer:runAction(follow)
  frame(2)
  local size = Director:getInstance():getWinSize()
  near(layer:getPositionX(), size.width / 2 - 100, "follow x")
  assert(Follow:create(hero, Rect(0, 0, 2000, 2000)):isBoundarySet())

  local timer = ProgressTimer:create(Sprite:create())
  scene:addChild(timer)
  timer:setType(kProgressTimerTypeBar)
  timer:setMidpoint(Point(0, 0))
  timer:setBarChangeRate(Point(1, 0))
  assert(timer:getType() == kProgressTimerTypeBar and timer:getBarChangeRate().y == 0)
  timer:runAction(ProgressFromTo:create(0.5, 20, 70))
  frame(16)
  assert(timer:getPercentage() > 20 and timer:getPercentage() < 70)
  frame(20)
  near(timer:getPercentage(), 70, "from-to")
  timer:runAction(ProgressTo:create(0.25, 10))
  frame(20)
  near(timer:getPercentage(), 10, "to")
  timer:setReverseDirection(true)
  assert(timer:isReverseDirection())
end)
