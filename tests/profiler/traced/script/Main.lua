-- A small game for the profiler's trace checks: a timer callback that does some Lua work every frame,
-- sprites that move by actions (one calls back into Lua when it ends), a picture loaded
-- asynchronously, so that a worker decodes it, and in a window a touch handler and a text field
-- that takes what is typed. It prints "traced: ..." lines the checks read.
local director = Director:getInstance()
local size = director:getWinSize()
local scene = Scene:create()
local layer = Layer:create()
scene:addChild(layer)

-- The picture to decode on the loader thread: rendered and saved first.
local picture = FileUtils:getInstance():getWritablePath() .. "traced.png"
local canvas = RenderTexture:create(64, 64)
canvas:beginWithClear(0.2, 0.6, 1, 1)
canvas["end"](canvas)
assert(canvas:saveToFile(picture), "cannot write " .. picture)

local sprites = {}
local function addSprite(texture, i)
  local sprite = Sprite:createWithTexture(texture)
  sprite:setPosition(size.width * (i % 10) / 10, size.height * math.floor(i / 10) / 10)
  layer:addChild(sprite)
  sprites[#sprites + 1] = sprite
end

local function loaded(texture)
  print(string.format("traced: picture loaded at frame %d", director:getTotalFrames()))
  for i = 0, 99 do
    addSprite(texture, i)
  end
  sprites[1]:runAction(Sequence:createWithTwoActions(MoveBy:create(0.1, Point(20, 0)),
    CallFunc:create(function()
      print(string.format("traced: move ended at frame %d", director:getTotalFrames()))
    end)))
end
TextureCache:getInstance():addImageAsync(picture, loaded)

-- Lua work every frame: tables made and dropped (the collector has something to do) and some
-- arithmetic (the sampling profiler has something to see).
local total = 0
local function busyTick(dt)
  local junk = {}
  for i = 1, 2000 do
    junk[i] = {i, tostring(i)}
  end
  for i = 1, 50000 do
    total = total + math.sin(i) * dt
  end
  for _, sprite in ipairs(sprites) do
    sprite:setRotation(sprite:getRotation() + 1)
  end
end
director:getScheduler():scheduleScriptFunc(busyTick, 0, false)

-- Input, in a window: the mouse's touches reach this handler, typed characters the field.
layer:registerScriptTouchHandler(function(event)
  if event == "began" then
    print("traced: touched")
  end
  return true
end)
layer:setTouchEnabled(true)
local field = TextFieldTTF:textFieldWithPlaceHolder("type here", "DejaVu Sans", 18)
field:setPosition(size.width / 2, size.height / 2)
layer:addChild(field)
field:attachWithIME()
local typed = 0
director:getScheduler():scheduleScriptFunc(function()
  if field:getCharCount() ~= typed then
    typed = field:getCharCount()
    print(string.format("traced: typed %d characters", typed))
  end
end, 0, false)

director:runWithScene(scene)
