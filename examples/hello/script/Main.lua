-- Hello: a scene with a few nodes, a background/foreground relay and a once-a-second heartbeat.
local director = Director:getInstance()
local size = director:getWinSize()
print(string.format("hello: window %dx%d points", size.width, size.height))

local scene = Scene:create()
local layer = Layer:create()
scene:addChild(layer)

-- Three nodes in a row across the middle, the middle one drawn on top.
for i, z in ipairs({0, 2, 1}) do
  local node = Node:create()
  node:setContentSize(Size(64, 64))
  node:setAnchorPoint(Point(0.5, 0.5))
  node:setPosition(size.width * i / 4, size.height / 2)
  layer:addChild(node, z, i)
end
print(string.format("hello: layer holds %d nodes", layer:getChildrenCount()))

local events = XEventCenter:sharedEventCenter()
events:registerGoToBackgroundEvent(function() print("hello: going to the background") end)
events:registerGoToForegroundEvent(function() print("hello: back in the foreground") end)

local seconds = 0
director:getScheduler():scheduleScriptFunc(function(dt)
  seconds = seconds + 1
  local node = layer:getChildByTag(2)
  node:setRotation(node:getRotation() + 30)
  print(string.format("hello: %d s, frame %d, middle node at %.0f degrees",
                      seconds, director:getTotalFrames(), node:getRotation()))
end, 1.0, false)

director:runWithScene(scene)
