-- After the host re-creates the GL context, textures that the texture cache does not hold show
-- their pixels again: one from decodeImageData, one made of an Image object, and a render target
-- drawn into before the game went to the background.
local bit = require("bit")
local root = FileUtils:getInstance():getWritablePath()

local function base64(bytes)
  local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
  local out = {}
  for i = 1, #bytes, 3 do
    local a, b, c = bytes:byte(i, i + 2)
    local v = bit.bor(bit.lshift(a, 16), bit.lshift(b or 0, 8), c or 0)
    for k, shift in ipairs({18, 12, 6, 0}) do
      local index = bit.band(bit.rshift(v, shift), 63) + 1
      out[#out + 1] = (k == 3 and not b or k == 4 and not c) and "=" or alphabet:sub(index, index)
    end
  end
  return table.concat(out)
end

-- A size x size target cleared to (r, g, b), saved as PNG: its path.
local function solidPng(name, size, r, g, b)
  local target = RenderTexture:create(size, size)
  target:beginWithClear(r, g, b, 1)
  target["end"](target)
  local path = root .. name .. ".png"
  assert(target:saveToFile(path))
  return path
end

-- The bytes of a PNG of a 16x16 target after `draw`; equal bytes mean equal pixels.
local function drawnBytes(name, draw)
  local target = RenderTexture:create(16, 16)
  target:beginWithClear(0, 0, 0, 0)
  draw()
  target["end"](target)
  local path = root .. name .. ".png"
  assert(target:saveToFile(path))
  return readFile(path)
end

local function restoreContext()
  host.pause()
  host.resume()
  host.restoreContext()
end

test("textures outside the texture cache come back with their pixels", function()
  local red = readFile(solidPng("red", 4, 1, 0, 0))
  local decoded = decodeImageData(base64(zipString(red, #red)))
  assert(decoded and decoded:getPixelsWide() == 4, "decodeImageData")
  local image = Image:create()
  assert(image:initWithImageFile(solidPng("green", 4, 0, 1, 0)))
  local fromImage = TextureCache:getInstance():addUIImage(image, nil)
  assert(fromImage, "texture of an image")

  local sprites = {Sprite:createWithTexture(decoded), Sprite:createWithTexture(fromImage)}
  sprites[1]:setPosition(4, 4)
  sprites[2]:setPosition(12, 12)
  local draw = function() for _, s in ipairs(sprites) do s:visit() end end
  local empty = drawnBytes("empty", function() end)
  local before = drawnBytes("before", draw)
  assert(before ~= empty)
  restoreContext()
  assert(drawnBytes("after", draw) == before, "the same pixels after the restore")
  frame(1)
end)

test("a render target comes back as it was when the game went to the background", function()
  local target = RenderTexture:create(16, 16)
  local magenta = Sprite:create(solidPng("magenta", 8, 1, 0, 1))
  magenta:setPosition(4, 4) -- the lower left quarter
  target:beginWithClear(0, 0, 0, 0)
  magenta:visit()
  target["end"](target)
  local show = function()
    target:setPosition(8, 8)
    target:visit()
  end
  local before = drawnBytes("target_before", show)
  assert(before ~= drawnBytes("target_empty", function() end))
  restoreContext()
  assert(drawnBytes("target_after", show) == before, "the target's pixels after the restore")
  frame(1)
end)
