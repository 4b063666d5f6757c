-- Hello: a scene with a few nodes, a background/foreground relay and a once-a-second heartbeat.
local director = Director:getInstance()
local size = director:getWinSize()
print(string.format("hello: window %dx%d points", size.width, size.height))

local scene = Scene:create()
local layer = LayerColor:create(Color4B(24, 32, 48, 255))
scene:addChild(layer)

-- Three squares in a row across the middle; the middle one is drawn on top and turns.
local colours = {Color4B(230, 80, 60, 255), Color4B(250, 200, 70, 255), Color4B(70, 160, 230, 255)}
for i, z in ipairs({0, 2, 1}) do
  local square = LayerColor:create(colours[i], 160, 160)
  square:setPosition(size.width * i / 4 - 80, size.height / 2 - 80)
  layer:addChild(square, z, i)
end
print(string.format("hello: layer holds %d nodes", layer:getChildrenCount()))

local events = XEventCenter:sharedEventCenter()
events:registerGoToBackgroundEvent(function() print("hello: going to the background") end)
events:registerGoToForegroundEvent(function() print("hello: back in the foreground") end)

local seconds = 0
director:getScheduler():scheduleScriptFunc(function(dt)
  seconds = seconds + 1
  local square = layer:getChildByTag(2)
  square:setRotation(square:getRotation() + 30)
  print(string.format("hello: %d s, frame %d, middle square at %.0f degrees",
                      seconds, director:getTotalFrames(), square:getRotation()))
end, 1.0, false)

director:runWithScene(scene)
