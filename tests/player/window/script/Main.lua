-- A game for the window test: it reports the size the director gives it whenever that changes.
local director = Director:getInstance()
local scene = Scene:create()
scene:addChild(LayerColor:create(Color4B(40, 80, 120, 255)))
director:runWithScene(scene)
local last = ""
director:getScheduler():scheduleScriptFunc(function()
  local size = director:getWinSize()
  local text = string.format("%dx%d", size.width, size.height)
  if text ~= last then
    last = text
    print("window: the game sees " .. text)
  end
end, 0, false)
