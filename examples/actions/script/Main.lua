-- Actions: a ball moves along a square with a sequence, another turns forever, a third blinks, and
-- a call-function action reports each lap.
local director = Director:getInstance()
local size = director:getWinSize()
local scene = Scene:create()
local layer = LayerColor:create(Color4B(20, 24, 36, 255))
scene:addChild(layer)
SpriteFrameCache:getInstance():addSpriteFramesWithFile("sheet.plist")

local laps = 0
local runner = Sprite:createWithSpriteFrameName("ball_red.png")
runner:setPosition(size.width * 0.3, size.height * 0.3)
layer:addChild(runner)
local side = size.height * 0.4
local steps = Array:create()
for _, delta in ipairs({Point(side, 0), Point(0, side), Point(-side, 0), Point(0, -side)}) do
  steps:addObject(MoveBy:create(0.25, delta))
end
steps:addObject(CallFunc:create(function()
  laps = laps + 1
  print(string.format("actions: lap %d at frame %d", laps, director:getTotalFrames()))
end))
runner:runAction(RepeatForever:create(Sequence:create(steps)))

local spinner = Sprite:createWithSpriteFrameName("ball_green.png")
spinner:setPosition(size.width * 0.7, size.height * 0.5)
spinner:setScale(1.5)
layer:addChild(spinner)
spinner:runAction(RepeatForever:create(RotateBy:create(1, 360)))

local blinker = Sprite:createWithSpriteFrameName("ball_blue.png")
blinker:setPosition(size.width * 0.85, size.height * 0.8)
layer:addChild(blinker)
blinker:runAction(Blink:create(2, 4))

director:runWithScene(scene)
