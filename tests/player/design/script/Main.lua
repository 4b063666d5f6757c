-- A game for the design-resolution test: a 200x100 design (set by the player's --design) filled
-- with one colour, a white square at its bottom-left corner, and every touch's location printed.
local director = Director:getInstance()
if arg[1] == "lua" then
  -- The script's own call: replaces the player's, and a side of 0 removes it.
  director:setDesignResolution(320, 240, kDesignFitStretch)
  local s, d = director:getWinSize(), director:getDesignResolution()
  print(string.format("design: set %dx%d, sees %dx%d, fit %d", d.width, d.height, s.width, s.height, director:getDesignFit()))
  director:setDesignResolution(0, 240)
  s = director:getWinSize()
  print(string.format("design: removed, sees %dx%d, fit %d", s.width, s.height, director:getDesignFit()))
  director:setDesignResolution(200, 100, kDesignFitFill)
end
local size = director:getWinSize()
local scene = Scene:create()
local layer = LayerColor:create(Color4B(200, 40, 40, 255))
scene:addChild(layer)
local corner = LayerColor:create(Color4B(255, 255, 255, 255), 20, 20)
layer:addChild(corner)
layer:registerScriptTouchHandler(function(event, x, y)
  if event == "began" then
    print(string.format("design: touch at %.1f,%.1f", x, y))
  end
  return true
end)
layer:setTouchEnabled(true)
director:runWithScene(scene)
print(string.format("design: the game sees %dx%d", size.width, size.height))
local frames, surface = 0, ""
director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 5 then print("design: ready") end
  local pixels = director:getWinSizeInPixels()
  local text = string.format("%dx%d", pixels.width, pixels.height)
  if text ~= surface then
    surface = text
    print("design: surface " .. text)
  end
end, 0, false)
