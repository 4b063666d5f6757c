-- examples/lists driven by touches from the host: the table flings and reuses its cells, a tap names
-- its row, the pages follow swipes on their strip only, and the picture drags and zooms.
local t = require "testlib"
local director = Director:getInstance()

local function touch(phase, id, x, y)
  local scale = director:getContentScaleFactor()
  host.touch(phase, id, x * scale, (director:getWinSize().height - y) * scale)
end

-- The first log line that matches `pattern`, and its captures.
local function logged(pattern)
  for _, line in ipairs(logs()) do
    local found = { line:match(pattern) }
    if #found > 0 then return unpack(found) end
  end
end

local function restFrames(n)
  for _ = 1, n do frame(1) end
end

test("the game starts with the table's cells in sight only", function()
  assert(lists, "the example's Main.lua ran")
  frame(2) -- the scene starts
  assert(lists.table:usedCellCount() <= 11, "cells in use: " .. lists.table:usedCellCount())
  assert(lists.cellsMade() <= 11, "cells made: " .. lists.cellsMade())
  assert(lists.paged:getTotalPages() == 3 and lists.paged:getCurrentPage() == 1)
  expectScreenshot("lists-start", t.screenshotTolerance)
end)

test("a fling down the table glides, reuses its cells and reports where it rests", function()
  touch("began", 1, 170, 100)
  for i = 1, 10 do touch("moved", 1, 170, 100 + 40 * i) end
  touch("ended", 1, 170, 500)
  restFrames(240)
  local first, last, made = logged("^lists: table rests at rows (%d+)%-(%d+), (%d+) cells made$")
  assert(first, "the end callback printed the rows: " .. table.concat(logs(), " | "))
  first, last, made = tonumber(first), tonumber(last), tonumber(made)
  assert(first > 10, "the table moved past its first screen: " .. first)
  assert(last - first <= 10, "rows in sight: " .. first .. "-" .. last)
  assert(made <= 12, "cells made: " .. made)
  assert(lists.paged:getCurrentPage() == 1, "the pages did not follow the table's drag")
end)

test("a tap on a row names it", function()
  local tv = lists.table
  -- The row whose cell covers the point 170, 300 on the screen.
  local row
  for i = 0, 999 do
    local cell = tv:cellAtIndex(i)
    if cell then
      local bottom = cell:convertToWorldSpace(Point(0, 0)).y
      if bottom <= 300 and 300 < bottom + 56 then row = i + 1 end
    end
  end
  assert(row, "a row under the finger")
  touch("began", 2, 170, 300)
  touch("ended", 2, 170, 300)
  assert(logged("^lists: tapped row (%d+)$") == tostring(row), "tapped row " .. row)
end)

test("a swipe on the strip turns the page; a swipe elsewhere does not", function()
  touch("began", 3, 850, 300) -- on the picture
  for i = 1, 5 do touch("moved", 3, 850 - 40 * i, 300) end
  touch("ended", 3, 650, 300)
  restFrames(30)
  assert(lists.paged:getCurrentPage() == 1, "the picture's drag left the pages alone")
  touch("began", 4, 580, 300)
  for i = 1, 5 do touch("moved", 4, 580 - 40 * i, 300) end
  touch("ended", 4, 380, 300)
  assert(lists.paged:getCurrentPage() == 2)
  restFrames(30)
  assert(logged("^lists: page (%d)$") == "2", "the move-complete callback printed the page")
end)

test("two fingers zoom the picture within its limits; it reports where it rests", function()
  local picture = lists.picture
  touch("began", 5, 760, 300)
  touch("began", 6, 800, 300)
  for i = 1, 5 do touch("moved", 6, 800 + 20 * i, 300) end
  local zoom = picture:getZoomScale()
  assert(zoom > 1.5 and zoom <= 2, "zoomed in: " .. zoom)
  for i = 1, 8 do touch("moved", 6, 900 - 17 * i, 300) end
  zoom = picture:getZoomScale()
  assert(zoom >= 0.25 and zoom < 1, "zoomed out: " .. zoom)
  touch("ended", 6, 764, 300)
  touch("ended", 5, 760, 300)
  -- One finger drags it on and it comes to rest.
  touch("began", 7, 760, 300)
  for i = 1, 6 do touch("moved", 7, 760 + 10 * i, 300 - 10 * i) end
  touch("ended", 7, 820, 240)
  restFrames(240)
  local shown = logged("^lists: picture rests at zoom ([%d.]+)")
  assert(shown and math.abs(tonumber(shown) - zoom) < 0.01, "rests at the zoom: " .. tostring(shown))
end)
