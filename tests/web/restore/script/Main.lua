-- A still scene for the context loss: a coloured layer, sprites of a sheet (sheet.plist and
-- sheet.png are hello's, put beside this game when its web folder is written) and a label, drawn
-- with the default shaders. It says when it is ready.
local director = Director:getInstance()
local size = director:getWinSize()
local scene = Scene:create()
local layer = LayerColor:create(Color4B(40, 80, 120, 255))
scene:addChild(layer)
SpriteFrameCache:getInstance():addSpriteFramesWithFile("sheet.plist")
for i, name in ipairs({"ball_red.png", "ball_green.png", "ball_blue.png"}) do
  local ball = Sprite:createWithSpriteFrameName(name)
  ball:setPosition(size.width * i / 4, size.height * 0.6)
  ball:setScale(2)
  layer:addChild(ball)
end
local label = LabelTTF:create("RESTORE 复原", "DejaVu Sans", 28)
label:setColor(Color3B(255, 255, 255))
label:setPosition(size.width / 2, size.height * 0.2)
layer:addChild(label)

local frames = 0
director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 10 then print("restore: ready") end
end, 0, false)
director:runWithScene(scene)
