-- Animation: a hero walks in a loop and crosses the screen with eased moves, a second one jumps
-- once and then walks on (a completion handler starts the next animation), a frame handler prints
-- each step cycle, the ground shakes when the jump ends, and a progress bar fills.
local director = Director:getInstance()
local size = director:getWinSize()
local loader = XAnimateLoader:sharedAnimateLoader()
loader:load("anim/hero.json") -- loads hero.plist, whose frames are walk_1..8 and jump_1..6

local scene = Scene:create()
local layer = LayerColor:create(Color4B(30, 34, 48, 255))
scene:addChild(layer)

local cycles = 0
local walker = XAnimationSprite:create()
walker:setAnimation("walk", true, true, 0, 0) -- loop, play on entering, no pause, no display time
walker:registerCallbackOnFrame(0, function()
  cycles = cycles + 1
  print(string.format("animation: walk cycle %d at frame %d", cycles, director:getTotalFrames()))
end)
walker:setScale(2)
walker:setPosition(size.width * 0.2, size.height * 0.6)
layer:addChild(walker)
local across = MoveBy:create(1, Point(size.width * 0.6, 0))
walker:runAction(RepeatForever:create(Sequence:createWithTwoActions(
  EaseSineInOut:create(across), EaseSineInOut:create(across:reverse()))))

local jumper = XAnimationSprite:create()
jumper:setAnimation("jump", false, false, 0, 0) -- the record's showtime 1.0: three passes of 0.5 s
jumper:setCompleteCallback(function(node)
  print(string.format("animation: jump done at frame %d, walking on", director:getTotalFrames()))
  jumper:setAnimation("walk", true, true, 0, 0)
  jumper:run()
  layer:runAction(XShake:createWithStrength(0.4, 6, 3))
end)
jumper:setScale(2)
jumper:setPosition(size.width * 0.5, size.height * 0.3)
layer:addChild(jumper)
jumper:run()

local bar = ProgressTimer:create(Sprite:create("bar.png"))
bar:setType(kProgressTimerTypeBar)
bar:setMidpoint(Point(0, 0.5))
bar:setBarChangeRate(Point(1, 0))
bar:setPosition(size.width * 0.5, size.height * 0.1)
layer:addChild(bar)
bar:runAction(Sequence:createWithTwoActions(EaseIn:create(ProgressFromTo:create(1.8, 0, 100), 2),
  CallFunc:create(function()
    print(string.format("animation: progress full at frame %d", director:getTotalFrames()))
  end)))

director:runWithScene(scene)
