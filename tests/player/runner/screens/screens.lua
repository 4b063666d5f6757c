-- expectScreenshot against references beside this file. Run by runner_check.py on a copy of this
-- folder: QUARNEL_SCREEN_SHIFT moves the red square by that many points, QUARNEL_SCREEN_TOLERANCE
-- is the tolerance of the first check.
local director = Director:getInstance()
local scene = Scene:create()
director:runWithScene(scene)
local size = director:getWinSize()
local shift = tonumber(os.getenv("QUARNEL_SCREEN_SHIFT") or "0")

local background = LayerColor:create(Color4B(20, 40, 80, 255), size.width, size.height)
scene:addChild(background)
local square = LayerColor:create(Color4B(230, 40, 40, 255), 100, 100)
square:setPosition(Point(100 + shift, 100))
scene:addChild(square)
local corner = LayerColor:create(Color4B(40, 200, 40, 255), 60, 60)
corner:setPosition(Point(size.width - 60, size.height - 60))
scene:addChild(corner)

test("the whole frame", function()
  frame(1)
  expectScreenshot("whole", { tolerance = tonumber(os.getenv("QUARNEL_SCREEN_TOLERANCE") or "0") })
end)

test("a region away from the square", function()
  frame(1)
  local scale = director:getContentScaleFactor()
  expectScreenshot("corner", { region = { math.floor((size.width - 80) * scale), 0, math.floor(80 * scale), math.floor(80 * scale) } })
end)

test("bad arguments are errors", function()
  local cases = {
    { { "../up" }, "is not a name" },
    { { "whole", { region = { 0, 0, 100000, 1 } } }, "is not inside" },
    { { "whole", { tolerance = 256 } }, "tolerance is a whole number from 0 to 255" },
  }
  for _, c in ipairs(cases) do
    local ok, message = pcall(expectScreenshot, unpack(c[1]))
    assert(not ok and message:find(c[2], 1, true), tostring(message))
  end
end)
