-- Input from the page: an edit field attached to the input method prints its text whenever it
-- changes, touches print where they land in points, and the window's size is printed whenever it
-- changes (checked every frame).
local director = Director:getInstance()
local scene = Scene:create()
local layer = Layer:create()
scene:addChild(layer)
local field = CTextField:create("type here", "DejaVu Sans", 20)
field:setPosition(Point(100, 100))
layer:addChild(field)

layer:registerScriptTouchHandler(function(event, x, y)
  print(string.format("input: touch %s at %.1f,%.1f", event, x, y))
  return true
end, false, 0, true)
layer:setTouchEnabled(true)

local lastText, lastSize
director:getScheduler():scheduleScriptFunc(function()
  local text = field:getString()
  if text ~= lastText then
    lastText = text
    print("input: text [" .. text .. "]")
  end
  local size = director:getWinSize()
  local pixels = director:getWinSizeInPixels()
  local now = string.format("%dx%d points, %dx%d pixels", size.width, size.height, pixels.width, pixels.height)
  if now ~= lastSize then
    lastSize = now
    print("input: size " .. now)
  end
end, 0, false)
director:runWithScene(scene)
field:onEnter()
field:openIME()
print("input: field attached")
