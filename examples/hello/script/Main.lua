-- Hello: a scene with sprites from a sheet and a Cat picture, a background/foreground relay and a
-- once-a-second heartbeat.
local director = Director:getInstance()
local size = director:getWinSize()
print(string.format("hello: window %dx%d points", size.width, size.height))

local scene = Scene:create()
local layer = LayerColor:create(Color4B(24, 32, 48, 255))
scene:addChild(layer)

-- Three balls from one sheet in a row across the middle; the middle one is drawn on top.
SpriteFrameCache:getInstance():addSpriteFramesWithFile("sheet.plist")
for i, name in ipairs({"ball_red.png", "ball_green.png", "ball_blue.png"}) do
  local ball = Sprite:createWithSpriteFrameName(name)
  ball:setPosition(size.width * i / 4, size.height / 2)
  ball:setScale(2)
  layer:addChild(ball, i == 2 and 2 or 1, i)
end

-- A Cat picture (colour as JPEG, alpha as PNG) above them, turning once a second.
local badge = Sprite:create("badge.cat")
badge:setPosition(size.width / 2, size.height * 0.8)
layer:addChild(badge, 3, 10)
print(string.format("hello: layer holds %d nodes; the badge is %dx%d",
                    layer:getChildrenCount(), badge:getContentSize().width, badge:getContentSize().height))

local events = XEventCenter:sharedEventCenter()
events:registerGoToBackgroundEvent(function() print("hello: going to the background") end)
events:registerGoToForegroundEvent(function() print("hello: back in the foreground") end)

local seconds = 0
director:getScheduler():scheduleScriptFunc(function(dt)
  seconds = seconds + 1
  badge:setRotation(badge:getRotation() + 30)
  layer:getChildByTag(2):runAction(MoveBy:create(0.5, Point(0, seconds % 2 == 1 and 40 or -40)))
  print(string.format("hello: %d s, frame %d, badge at %.0f degrees",
                      seconds, director:getTotalFrames(), badge:getRotation()))
end, 1.0, false)

director:runWithScene(scene)
