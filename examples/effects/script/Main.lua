-- Effects: a looping particle fountain read from a description with an embedded texture, a
-- cartoon explosion wherever the screen is tapped, a line and a motion streak that follow the
-- finger, a picture scrolling inside a clipping rectangle, and the whole scene zooming in and out
-- through the scaling projection delegate. Without a finger (headless runs) it taps by itself once
-- a second.
local director = Director:getInstance()
local size = director:getWinSize()
local scene = Scene:create()
local layer = LayerGradient:create(Color4B(16, 20, 40, 255), Color4B(40, 16, 40, 255))
scene:addChild(layer)

-- The fountain.
local fountain = ParticleSystemQuad:create("fountain.plist")
fountain:setPosition(size.width * 0.3, size.height * 0.1)
layer:addChild(fountain)

-- A picture scrolling sideways inside a clipping rectangle.
local window = ClippingRectangleNode:create(Rect(0, 0, 160, 64))
window:setPosition(size.width * 0.55, size.height * 0.7)
layer:addChild(window)
for i = 0, 1 do
  local strip = Sprite:create("stripes.png")
  strip:setAnchorPoint(Point(0, 0))
  strip:setPosition(i * 256, 0)
  strip:runAction(RepeatForever:create(Sequence:createWithTwoActions(
    MoveBy:create(2, Point(-256, 0)), Place:create(Point(i * 256, 0)))))
  window:addChild(strip)
end
local frameLine = DrawNode:create()
frameLine:drawPolygon({ Point(0, 0), Point(160, 0), Point(160, 64), Point(0, 64) },
  Color4F(0, 0, 0, 0), 1, Color4F(1, 1, 1, 0.8))
window:addChild(frameLine, 1)

-- The line that follows the touch: at most 24 points, the oldest dropped first; a fading streak
-- rides along.
local line = XLineShape:create()
layer:addChild(line, 2)
line:release() -- create() handed over a reference; the layer holds the line now
local streak = MotionStreak:create(0.6, 4, 10, Color3B(255, 160, 220), nil)
layer:addChild(streak, 1)
local function follow(x, y)
  line:pushPoint(x, y)
  while line:pointCount() > 24 do line:popPoint() end
  streak:setPosition(x, y)
end

-- A cartoon explosion: a toon cloud in warm colours that removes itself when it is done.
local explosions = 0
local function explode(x, y)
  local cloud = XToonCloud:create("toonCloud.plist")
  if not cloud then return end
  cloud:setAutoRemoveOnFinish(true)
  cloud:setStartColor(Color4F(1.0, 0.5, 0.3, 1.0))
  cloud:setEndColor(Color4F(0.8, 0.3, 0.1, 0.5))
  cloud:setPosition(x, y)
  layer:addChild(cloud, 3)
  explosions = explosions + 1
  print(string.format("effects: explosion %d at %d,%d", explosions, x, y))
end

local touched = false
layer:registerScriptTouchHandler(function(event, x, y)
  touched = true
  if event == "began" then
    explode(x, y)
    follow(x, y)
    return true
  elseif event == "moved" then
    follow(x, y)
  end
end, false, 0, true)
layer:setTouchEnabled(true)

-- The zoom: the scene breathes between 0.8 and 1.2 of its size about the window centre.
local zoom = XScaleDirectorDelegate:create()
director:setDelegate(zoom)
director:setProjection(kDirectorProjectionCustom)
local time = 0
director:getScheduler():scheduleScriptFunc(function(dt)
  time = time + dt
  updateDirectorScaleFactor(1 + 0.2 * math.sin(time * 2))
  if not touched then
    -- No finger: a slow circle for the line, and a tap each second.
    local x = size.width * 0.5 + math.cos(time * 3) * size.width * 0.2
    local y = size.height * 0.45 + math.sin(time * 3) * size.height * 0.2
    follow(x, y)
    if math.floor(time) ~= math.floor(time - dt) then explode(x, y) end
  end
  if director:getTotalFrames() % 60 == 0 then
    print(string.format("effects: %.1f s, fountain %d particles, scale %.2f, line %d points",
      time, fountain:getParticleCount(), _G.scaleShown or (1 + 0.2 * math.sin(time * 2)), line:pointCount()))
  end
end, 0, false)

director:runWithScene(scene)
