-- Counts that scripts hand to the renderer and the containers are bounded: a segment count or a
-- capacity of 2^32 - 1 (or -1) returns at once and behaves like a sane one.
local root = FileUtils:getInstance():getWritablePath()

-- The bytes of a PNG of a 32x32 target after `draw`; equal bytes mean equal pixels.
local function drawnBytes(name, draw)
  local target = RenderTexture:create(32, 32)
  target:beginWithClear(0, 0, 0, 0)
  drawColor4B(255, 255, 255, 255)
  draw()
  target["end"](target)
  local path = root .. name .. ".png"
  assert(target:saveToFile(path), "saved " .. name)
  return readFile(path)
end

test("a circle of any huge segment count is the circle of 4096 segments", function()
  local nothing = drawnBytes("nothing", function() end)
  for _, toCenter in ipairs({false, true}) do
    local circle = function(segments)
      return function() drawCircle(Point(16, 16), 10, 0.5, segments, toCenter) end
    end
    local expected = drawnBytes("c4096", circle(4096))
    assert(expected ~= nothing, "the circle shows")
    assert(drawnBytes("c6", circle(6)) ~= expected, "counts below the limit are kept")
    for _, segments in ipairs({4097, 1e8, 4294967295, -1}) do
      assert(drawnBytes("c" .. segments, circle(segments)) == expected, tostring(segments))
    end
  end
  -- No segments, no circle.
  assert(drawnBytes("c0", function() drawCircle(Point(16, 16), 10, 0, 0, true) end) == nothing)
end)

test("an array made with a huge capacity starts empty and grows", function()
  for _, capacity in ipairs({-1, 4294967295, 2147483648}) do
    local array = Array:createWithCapacity(capacity)
    assert(array:count() == 0)
    local nodes = {}
    for i = 1, 5000 do
      nodes[i] = Node:create()
      array:addObject(nodes[i])
    end
    assert(array:count() == 5000)
    assert(array:objectAtIndex(4999) == nodes[5000])
    assert(array:indexOfObject(nodes[1]) == 0)
  end
end)

test("a sprite batch made with a huge capacity takes children and draws", function()
  local path = root .. "white.png"
  local source = RenderTexture:create(4, 4)
  source:beginWithClear(1, 1, 1, 1)
  source["end"](source)
  assert(source:saveToFile(path))

  local scene = Scene:create()
  local director = Director:getInstance()
  if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end
  frame(1)
  for _, capacity in ipairs({2147483648, 4294967295, -1}) do
    local batch = SpriteBatchNode:create(path, capacity)
    assert(batch, "batch node")
    for i = 1, 5000 do
      local sprite = Sprite:createWithTexture(batch:getTexture())
      sprite:setPosition(i % 64, i % 48)
      batch:addChild(sprite)
    end
    assert(batch:getChildrenCount() == 5000)
    scene:addChild(batch)
    frame(1)
    scene:removeChild(batch, true)
  end
end)
