-- Frames run from the first surface on, before any scene: the scheduler ticks, frame(n) lets frames
-- pass, and a game can start its first scene from a timer or from a loader's callback.
local director = Director:getInstance()
local scheduler = director:getScheduler()

test("without a scene, frames pass and scheduled functions fire", function()
  assert(director:getRunningScene() == nil)
  assert(director:isAnimating())
  local before = director:getTotalFrames()
  local calls = 0
  local entry = scheduler:scheduleScriptFunc(function() calls = calls + 1 end, 0, false)
  frame(5)
  scheduler:unscheduleScriptEntry(entry)
  assert(director:getTotalFrames() - before == 5, "frames: " .. director:getTotalFrames() - before)
  assert(calls == 5, "calls: " .. calls)
end)

test("an asynchronous texture load's callback starts the first scene", function()
  -- A picture made here, loaded on the cache's worker and handed back by a per-frame poll.
  local path = FileUtils:getInstance():getWritablePath() .. "first_scene.png"
  local canvas = RenderTexture:create(4, 4)
  canvas:beginWithClear(1, 0, 0, 1)
  canvas["end"](canvas)
  assert(canvas:saveToFile(path), "saving " .. path)

  local loaded, entered = nil, 0
  TextureCache:getInstance():addImageAsync(path, function(texture)
    loaded = texture
    local scene = Scene:create()
    scene:registerScriptHandler(function(event)
      if event == "enter" then entered = entered + 1 end
    end)
    director:runWithScene(scene)
  end)
  -- The worker decodes in its own time, which a loaded machine can make long: wait by the clock.
  local deadline = os.time() + 20
  while entered == 0 and os.time() < deadline do
    frame(1)
  end
  assert(loaded ~= nil, "the callback never ran")
  assert(entered == 1, "the scene entered " .. entered .. " times")
  assert(director:getRunningScene() ~= nil)
  assert(loaded:getPixelsWide() == 4)
end)

test("the director counts the draw calls of the last frame", function()
  local scene = Scene:create()
  director:replaceScene(scene)
  frame(2)
  assert(director:getDrawCalls() == 0, "an empty scene drew " .. director:getDrawCalls())
  scene:addChild(LayerColor:create(Color4B(255, 0, 0, 255), 10, 10))
  frame(1)
  local one = director:getDrawCalls()
  assert(one == 1, "one layer: " .. one)
  frame(3)
  assert(director:getDrawCalls() == one, "the count is per frame: " .. director:getDrawCalls())
end)
