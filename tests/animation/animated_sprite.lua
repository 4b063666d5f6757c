-- The animated sprite from a script, frame by frame at 1/60 s: repetitions from display times,
-- the loop with a pause, the completion handler, frame handlers, single frames, entering and
-- leaving the stage, and names that cannot be played. Records come from sheets/animations.json:
-- walk (8 frames, 8 fps), ten (10, 10), twelve (12, 24, delaytime 1.5), one (1 frame),
-- pause (10, 10), dur (10, 10, showtime 2.0).
local t = require "testlib"

local loader = XAnimateLoader:sharedAnimateLoader()
loader:load("sheets/animations.json")
local frames = SpriteFrameCache:getInstance()

local function stage()
  local scene = t.newScene()
  local sprite = XAnimationSprite:create()
  return scene, sprite
end

local function shows(sprite, frameName)
  return sprite:isFrameDisplayed(frames:spriteFrameByName(frameName))
end

test("frame handlers run in every repetition; a later setAnimation removes them", function()
  local scene, sprite = stage()
  sprite:setAnimation("ten", true, true, 0, 0)
  local first, last, second = 0, 0, 0
  sprite:registerCallbackOnFrame(0, function() first = first + 1 end)
  sprite:registerCallbackOnFrame(9, function() last = last + 1 end)
  sprite:registerCallbackOnFrame(0, function() second = second + 1 end) -- the first one stays
  scene:addChild(sprite) -- autoPlay: runs on entering
  assert(not sprite:isDone())
  frame(1)
  assert(first == 1 and last == 0, "the first frame at once")
  frame(60 * 3 + 30) -- 3.5 s: passes start at 0, 1, 2, 3 s
  assert(first == 4, "first frame shown " .. first .. " times")
  assert(last == 3, "last frame shown " .. last .. " times")
  assert(second == 0)

  sprite:unregisterCallbackOnFrame(9)
  frame(60)
  assert(first == 5 and last == 3)

  sprite:setAnimation("pause", true, true, 0, 0)
  sprite:run()
  frame(130)
  assert(first == 5, "handlers went with the old animation")
end)

test("a display time gives whole passes; the completion handler runs once after the last", function()
  local scene, sprite = stage()
  local called, got, early = 0, nil, 0
  sprite:setCompleteCallback(function() early = early + 1 end) -- dropped by setAnimation
  sprite:setAnimation("dur", true, false, 0.5, 0) -- record showtime 2.0: 2.0 / 1.0 + 1 = 3 passes
  sprite:setCompleteCallback(function(node) called = called + 1; got = node end)
  local starts = 0
  sprite:registerCallbackOnFrame(0, function() starts = starts + 1 end)
  scene:addChild(sprite)
  assert(sprite:isDone(), "autoPlay false: nothing runs on entering")
  sprite:run()
  frame(60 * 3 - 10)
  assert(called == 0 and starts == 3)
  frame(20)
  assert(called == 1, "called once, after 3 s")
  assert(got == sprite, "with the sprite")
  frame(120)
  assert(called == 1 and starts == 3, "no pause loop on the completion path")
  assert(early == 0)
  assert(not sprite:isDone(), "the end does not make it done")
  assert(sprite:numberOfRunningActions() == 0)
end)

test("loop with a pause: the passes of the display time, the pause, again", function()
  local scene, sprite = stage()
  sprite:setAnimation("pause", true, true, 0.5, 1.0) -- 1.0 / 1.0 + 1 = 2 passes, then 0.5 s
  local starts = 0
  sprite:registerCallbackOnFrame(0, function() starts = starts + 1 end)
  scene:addChild(sprite)
  frame(1)
  -- frame index 0 is shown at 0, 1, then after the pause at 2.5, 3.5, 5.0, 6.0
  local expected = {{57, 1}, {63, 2}, {147, 2}, {153, 3}, {213, 4}, {297, 4}, {303, 5}, {363, 6}}
  local at = 1
  for _, e in ipairs(expected) do
    frame(e[1] - at)
    at = e[1]
    assert(starts == e[2], string.format("after %d frames: %d starts, expected %d", at, starts, e[2]))
  end
  -- in the pause the last frame stays
  frame(147 + 1200 - at) -- forever: 8 cycles of 2.5 s later, the same point of the pause
  assert(shows(sprite, "pause_10.png"), "the pause shows the last frame")
end)

test("looping without a display time never reaches the pause", function()
  local scene, sprite = stage()
  sprite:setAnimation("ten", true, true, 0.5, 0)
  local starts = 0
  sprite:registerCallbackOnFrame(0, function() starts = starts + 1 end)
  scene:addChild(sprite)
  frame(60 * 5 + 30)
  assert(starts == 6, "one pass a second, no pause: " .. starts)
end)

test("a one-frame animation shows its frame and runs nothing", function()
  local scene, sprite = stage()
  scene:addChild(sprite)
  sprite:setAnimation("walk", false, false, 0, 0)
  assert(shows(sprite, "walk_1.png"), "setAnimation shows the first frame at once")
  sprite:setAnimation("one", true, true, 0, 0)
  assert(shows(sprite, "one_1.png"))
  sprite:run()
  assert(not sprite:isDone() and sprite:numberOfRunningActions() == 0)
  sprite:stop()
  assert(sprite:isDone())
end)

test("getDuration is one pass plus the pause; -1 without a record", function()
  local _, sprite = stage()
  assert(sprite:getDuration() == -1)
  sprite:setAnimation("twelve", false, false, 0, 0)
  assert(math.abs(sprite:getDuration() - 2.0) < 1e-6, "12 / 24 + 1.5")
  assert(sprite:getCurAnimationName() == "twelve")
  sprite:setAnimation("walk", false, false, 0, 0)
  assert(sprite:getDuration() == 1)
end)

test("leaving the stage stops; entering again with autoPlay plays", function()
  local scene, sprite = stage()
  sprite:retain()
  sprite:setAnimation("walk", true, true, 0, 0)
  scene:addChild(sprite)
  frame(10)
  assert(not sprite:isDone() and sprite:numberOfRunningActions() == 1)
  sprite:removeFromParentAndCleanup(false)
  assert(sprite:isDone(), "onExit stops")
  assert(sprite:numberOfRunningActions() == 0)
  scene:addChild(sprite)
  assert(not sprite:isDone() and sprite:numberOfRunningActions() == 1)
  sprite:onExit()
  assert(sprite:isDone())
  sprite:release()
end)

test("names that cannot be played change nothing", function()
  local scene, sprite = stage()
  sprite:run() -- nothing chosen yet
  assert(sprite:isDone() and sprite:numberOfRunningActions() == 0)
  scene:addChild(sprite) -- autoPlay is on, but there is nothing to play
  assert(sprite:isDone())

  sprite:setAnimation("walk", true, true, 0, 0)
  sprite:setAnimation("nothing", true, true, 0, 0)
  assert(t.logged("XAnimationSprite: no animation nothing is registered; ignored"))
  sprite:setAnimation(string.rep("w", 32), true, true, 0, 0)
  assert(t.logged("XAnimationSprite: an animation name of 32 bytes does not fit (at most 31); ignored"))
  assert(sprite:getCurAnimationName() == "walk", "the last good choice stays")

  -- an animation with no record, and a record with fps 0
  local animation = Animation:create()
  animation:addSpriteFrame(frames:spriteFrameByName("walk_2.png"))
  loader:setAnimation("norecord", animation)
  sprite:setAnimation("norecord", true, true, 0, 1)
  assert(t.logged("XAnimationSprite: norecord has a display time but no record with a positive fps and frame count; ignored"))
  local info = XAnimateObject:new()
  info.FrameCount = 1
  loader:addAnimationInfo(info, "norecord")
  sprite:setAnimation("norecord", true, true, 0, 1)
  assert(sprite:getCurAnimationName() == "walk")
  sprite:run()
  frame(5)
  assert(shows(sprite, "walk_1.png") or shows(sprite, "walk_2.png"))
  loader:removeAnimation("norecord")
end)

test("without a display time no record is needed: one pass, its frames shown", function()
  local scene, sprite = stage()
  local animation = Animation:create()
  animation:addSpriteFrame(frames:spriteFrameByName("walk_1.png"))
  animation:addSpriteFrame(frames:spriteFrameByName("walk_2.png"))
  animation:setDelayPerUnit(0.25)
  loader:setAnimation("bare", animation)
  sprite:setAnimation("bare", false, false, 0, 0)
  assert(sprite:getCurAnimationName() == "bare")
  assert(shows(sprite, "walk_1.png"), "the first frame at once")
  assert(sprite:getDuration() == -1, "no record: no duration")
  scene:addChild(sprite)
  assert(sprite:isDone(), "autoPlay off")
  local done = 0
  sprite:setCompleteCallback(function() done = done + 1 end)
  sprite:run()
  frame(20)
  assert(shows(sprite, "walk_2.png"))
  frame(20)
  assert(done == 1, "one pass, then the handler")
  loader:removeAnimation("bare")
end)

test("bindings: tracked sprites, all five setAnimation arguments, both anchor forms", function()
  local scene, sprite = stage()
  scene:addChild(sprite, 0, 7)
  assert(scene:getChildByTag(7) == sprite, "the same userdata when pushed again")
  t.expectError("error in function 'setAnimation'.", sprite.setAnimation, sprite, "walk", true, true, 0)
  sprite:setAnchorPoint(0, 1)
  assert(sprite:getAnchorPoint().y == 1)
  sprite:setAnchorPoint(Point(0.25, 0.5))
  assert(sprite:getAnchorPoint().x == 0.25)
  t.expectError("error in function 'setCompleteCallback'.", sprite.setCompleteCallback, sprite, nil)
  assert(sprite:init() == true)
end)
