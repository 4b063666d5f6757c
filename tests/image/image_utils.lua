-- The image utilities: frames from pictures, sizes, the pixel-exact hit test, the mask and the
-- stroke (read back from their render targets), shader programs on nodes.
local t = require "testlib"
local sheets = require "sheets"

local dir = sheets.dir

-- A picture of w x h pixels, transparent but for the filled rectangles {x, y, w, h, color = Color4B}
-- (y upward), written as a PNG file; returns its full path.
local function picture(name, w, h, fill)
  local target = RenderTexture:create(w, h)
  target:beginWithClear(0, 0, 0, 0)
  for _, rect in ipairs(fill) do
    local layer = LayerColor:create(rect.color or Color4B(255, 0, 0, 255), rect[3], rect[4])
    layer:setPosition(rect[1], rect[2])
    layer:visit()
  end
  target["end"](target)
  assert(target:saveToFile(dir .. name))
  return dir .. name
end

local quarter = picture("quarter.png", 8, 8, {{0, 4, 4, 4}})
local full = picture("full.png", 8, 8, {{0, 0, 8, 8, color = Color4B(0, 255, 0, 255)}})

test("hit test: opaque and transparent pixels, exactly at their borders", function()
  local sprite = Sprite:create(quarter)
  sprite:setPosition(123, 45)
  local cases = {
    {1, 5, true}, {3.9, 7.9, true}, {0, 4, true}, {0, 7.99, true},
    {4, 5, false}, {5, 5, false}, {1, 3.9, false}, {5, 1, false}, {4, 4, false},
    -- outside the sprite: a miss, never a wrap to the other side
    {8, 5, false}, {-0.5, 5, false}, {1, 8, false}, {1, -1, false}, {1e9, 5, false},
  }
  for _, c in ipairs(cases) do
    local got = isClickedOnNonTransparent(sprite, Point(c[1], c[2]))
    assert(got == c[3], string.format("(%g, %g): expected %s", c[1], c[2], tostring(c[3])))
  end
  assert(sprite:getPositionX() == 123 and sprite:getPositionY() == 45, "the position comes back")
end)

test("hit test on a scaled sprite, and on a sprite of no area", function()
  local sprite = Sprite:create(quarter)
  sprite:setScale(2)
  assert(isClickedOnNonTransparent(sprite, Point(2, 10)))
  assert(isClickedOnNonTransparent(sprite, Point(7.9, 15.9)))
  assert(not isClickedOnNonTransparent(sprite, Point(9.5, 10)), "(the filter blurs the border by one pixel)")
  assert(not isClickedOnNonTransparent(sprite, Point(2, 6.5)))
  assert(not isClickedOnNonTransparent(sprite, Point(16, 10)))
  sprite:setScale(0)
  assert(not isClickedOnNonTransparent(sprite, Point(0, 0)))
  assert(not isClickedOnNonTransparent(Sprite:create(), Point(0, 0)))
  local thin = Sprite:create(quarter)
  thin:setScaleX(0.1) -- 0.8 pixels wide: no area
  assert(not isClickedOnNonTransparent(thin, Point(0, 5)))
end)

test("the mask cuts the sprite out where the mask is opaque", function()
  local sprite = Sprite:create(full)
  local mask = Sprite:create(quarter)
  sprite:setPosition(4, 4)
  mask:setPosition(4, 4)
  local result = maskedSpriteWithSprite(sprite, mask)
  assert(result and result:getContentSize().width == 8)
  assert(not isClickedOnNonTransparent(result, Point(1, 6)), "cut out under the mask's opaque quarter")
  assert(isClickedOnNonTransparent(result, Point(6, 6)))
  assert(isClickedOnNonTransparent(result, Point(1, 1)))
  assert(isClickedOnNonTransparent(result, Point(6, 1)))
  local m, s = mask:getBlendFunc(), sprite:getBlendFunc()
  assert(m.src == 0x303 and m.dst == 0x303 and s.src == 0x302 and s.dst == 0, "the blend functions stay")
  assert(not sprite:isFlipY() and not mask:isFlipY(), "the flips come back")
end)

test("the stroke: target size and place by anchor", function()
  local wide = picture("wide.png", 100, 50, {{0, 0, 100, 50}})
  local sprite = Sprite:create(wide)
  sprite:setPosition(200, 100)
  local stroke = createStroke(sprite, 3, 1, 1, 1, 1)
  assert(stroke:getSprite():getContentSize().width == 106 and stroke:getSprite():getContentSize().height == 56)
  assert(stroke:getPositionX() == 200 and stroke:getPositionY() == 100)
  assert(stroke:getParent() == nil)
  sprite:setAnchorPoint(Point(0, 0))
  stroke = createStroke(sprite, 3, 1, 1, 1, 1)
  assert(stroke:getPositionX() == 250 and stroke:getPositionY() == 125)
  sprite:setAnchorPoint(Point(1, 0.5))
  stroke = createStroke(sprite, 3, 1, 1, 1, 1)
  assert(stroke:getPositionX() == 150 and stroke:getPositionY() == 100)
end)

test("the stroke outlines the sprite by its size and leaves the sprite as it was", function()
  local square = picture("square.png", 10, 10, {{0, 0, 10, 10}})
  local sprite = Sprite:create(square)
  sprite:setColor(Color3B(10, 20, 30))
  sprite:setOpacity(200)
  sprite:setPosition(50, 60)
  local stroke = createStroke(sprite, 3, 0, 0, 1, 1)
  local shown = stroke:getSprite()
  assert(shown:getContentSize().width == 16)
  for _, c in ipairs({
    {8, 8, true}, {1.5, 8, true}, {14.5, 8, true}, {8, 0.5, true}, {8, 15.5, true}, -- inside, and the band
    {0.2, 0.2, false}, {15.8, 15.8, false}, {0.2, 15.8, false},                      -- beyond the round corners
  }) do
    assert(isClickedOnNonTransparent(shown, Point(c[1], c[2])) == c[3], string.format("(%g, %g)", c[1], c[2]))
  end
  local color = sprite:getColor()
  assert(color.r == 10 and color.g == 20 and color.b == 30 and sprite:getOpacity() == 200)
  assert(sprite:getPositionX() == 50 and sprite:getPositionY() == 60 and not sprite:isFlipY())
  sprite:setVisible(false)
  local empty = createStroke(sprite, 3, 0, 0, 1, 1):getSprite()
  assert(not isClickedOnNonTransparent(empty, Point(8, 8)), "an invisible sprite has an empty outline")
  assert(not sprite:isVisible())

  local corner = Sprite:create(quarter) -- opaque in its upper-left quarter only
  corner:setFlipX(true) -- now its upper-right quarter
  local outline = createStroke(corner, 1, 1, 1, 1, 1):getSprite()
  assert(isClickedOnNonTransparent(outline, Point(7, 7)), "upper right, the way the sprite shows it")
  assert(not isClickedOnNonTransparent(outline, Point(2, 2)) and not isClickedOnNonTransparent(outline, Point(2, 7))
         and not isClickedOnNonTransparent(outline, Point(7, 2)))
  assert(corner:isFlipX() and not corner:isFlipY())
end)

test("cacheImage and the picture sizes", function()
  local frame = cacheImage(quarter)
  assert(frame and frame:getRect().size.width == 8)
  assert(cacheImage(quarter) == frame, "the cached frame is returned")
  assert(cacheImage(dir .. "nothing.png") == nil)
  local texture = TextureCache:getInstance():addImage(dir .. "wide.png")
  local replaced = cacheImage(quarter, texture)
  assert(replaced ~= frame and replaced:getRect().size.width == 100, "the two-argument form replaces the frame")
  assert(SpriteFrameCache:getInstance():spriteFrameByName(quarter) == replaced)
  assert(getTextureWidth(quarter) == 100 and getTextureHeight(quarter) == 50, "a frame name measures the frame")
  assert(getTextureWidth(full) == 8 and getTextureHeight(full) == 8, "a file name measures the picture")
  assert(getTextureWidth(dir .. "nothing.png") == 0)
  local sprite = Sprite:create(full)
  setDisplayImageForSprite(sprite, quarter)
  assert(sprite:getContentSize().width == 100)
  setDisplayImageForSprite(sprite, "no such frame")
  assert(sprite:getContentSize().width == 100)
  setDisplayImageForSprite(Node:create(), quarter)

  local slices = NineSliceSprite:create(full)
  setDisplayImageForSprite(slices, quarter)
  assert(slices:getSpriteFrame() == SpriteFrameCache:getInstance():spriteFrameByName(quarter),
         "a nine-slice sprite takes the frame")
  assert(slices:getOriginalSize().width == 100)
  setDisplayImageForSprite(slices, "no such frame")
  assert(slices:getOriginalSize().width == 100, "an unknown frame leaves it as it was")
end)

local vertex = [[
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying mediump vec2 v_texCoord;
void main() { gl_Position = u_MVPMatrix * a_position; v_texCoord = a_texCoord; }
]]
local clear = "void main() { gl_FragColor = vec4(0.0); }\n"
local broken = "void main() { gl_FragColor = vec4(0.0) }\n"
local unlinked = "varying mediump vec3 v_texCoord;\nvoid main() { gl_FragColor = vec4(v_texCoord, 1.0); }\n"

test("setShaderProgram: the node draws with it; one program per pair of sources; bad ones keep the old", function()
  sheets.write("clear.vsh", vertex)
  sheets.write("clear.fsh", clear)
  sheets.write("broken.fsh", broken)
  sheets.write("unlinked.fsh", unlinked)
  local sprite = Sprite:create(full)
  local default = sprite:getShaderProgram()
  assert(isClickedOnNonTransparent(sprite, Point(4, 4)))
  setShaderProgram(sprite, "clear.vsh", "clear.fsh")
  local program = sprite:getShaderProgram()
  assert(program ~= default)
  assert(not isClickedOnNonTransparent(sprite, Point(4, 4)), "drawn with the new program: nothing shows")
  local other = Sprite:create(full)
  setShaderProgram(other, "clear.vsh", "clear.fsh")
  assert(other:getShaderProgram() == program, "the same sources give the cached program")

  setShaderProgram(sprite, "clear.vsh", "broken.fsh")
  assert(sprite:getShaderProgram() == program, "a shader that does not compile keeps the old program")
  local compiled = false
  for _, line in ipairs(logs()) do
    if line:find("shader: fragment shader does not compile:", 1, true) then compiled = true end
  end
  assert(compiled, "the GL info log is logged")
  setShaderProgram(sprite, "clear.vsh", "unlinked.fsh")
  assert(sprite:getShaderProgram() == program, "a program that does not link keeps the old one")
  assert(t.logged("shader: clear.vsh and unlinked.fsh do not link; the node keeps its program"))
  setShaderProgram(sprite, "clear.vsh", "missing.fsh")
  assert(t.logged("shader: cannot read clear.vsh or missing.fsh; the node keeps its program"))
  assert(sprite:getShaderProgram() == program)
  local node = Node:create()
  setShaderProgram(node, "clear.vsh", "clear.fsh")
end)
