-- The table view with a data source and a delegate in Lua: only the cells in sight are alive,
-- cells are reused, both fill orders, insert and remove while scrolled, taps, and bad data sources.
local t = require "testlib"
local director = Director:getInstance()

local function touch(phase, id, x, y)
  local scale = director:getContentScaleFactor()
  host.touch(phase, id, x * scale, (director:getWinSize().height - y) * scale)
end

local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, string.format("%s: %g, expected %g", what, a, b))
end

-- A vertical table of 200 x 200 points over `rows` (a Lua list), cells 40 points tall: five in
-- sight at a time, six when one is cut at each edge. Returns the table and its record.
local function newTable(scene, rows, order)
  local rec = { created = 0, row = {}, events = {} }
  local tv = TableView:create(nil, Size(200, 200))
  tv:registerScriptHandler(function() return #rows end, kNumberOfCellsInTableView)
  tv:registerScriptHandler(function(_, idx) return 200, 40 end, kTableCellSizeForIndex)
  tv:registerScriptHandler(function(table, idx)
    local cell = table:dequeueCell()
    if not cell then
      cell = TableViewCell:create()
      cell:setContentSize(Size(200, 40))
      rec.created = rec.created + 1
    end
    rec.row[cell] = rows[idx + 1]
    return cell
  end, kTableCellAtIndex)
  for _, kind in ipairs({ "Touched", "Highlight", "Unhighlight", "WillRecycle" }) do
    tv:registerScriptHandler(function(_, cell)
      rec.events[#rec.events + 1] = kind .. ":" .. tostring(rec.row[cell])
    end, _G["kTableCell" .. kind])
  end
  if order then tv:setVerticalFillOrder(order) end
  tv:reloadData()
  scene:addChild(tv)
  return tv, rec
end

local function rowsOf(n)
  local rows = {}
  for i = 1, n do rows[i] = "row" .. (i - 1) end
  return rows
end

-- The cells in use must be exactly those that meet the view.
local function checkInSight(tv, what)
  local used = tv:usedCellCount()
  assert(used >= 5 and used <= 7, what .. ": cells in use " .. used)
end

test("1,000 rows: only the cells in sight, reused all the way down and back", function()
  local scene = t.newScene()
  local tv, rec = newTable(scene, rowsOf(1000))
  near(tv:getContentSize().height, 40000, "content height")
  assert(tv:cellAtIndex(0) and tv:cellAtIndex(4) and not tv:cellAtIndex(5), "rows 0 .. 4 at the top")
  near(tv:cellAtIndex(0):getPositionY(), 40000 - 40, "row 0 at the top")
  checkInSight(tv, "top")
  local top = tv:minContainerOffset().y
  for step = 1, 400 do
    tv:setContentOffset(Point(0, top + step * 97))
    checkInSight(tv, "step " .. step)
  end
  tv:setContentOffset(Point(0, 0))
  assert(tv:cellAtIndex(999) and not tv:cellAtIndex(994), "the last rows at the bottom")
  tv:setContentOffset(Point(0, top))
  assert(rec.row[tv:cellAtIndex(0)] == "row0", "row 0 is back")
  assert(rec.created <= 7, "cells created: " .. rec.created)
  assert(tv:usedCellCount() + tv:freedCellCount() <= 9, "cells alive: " .. tv:usedCellCount() + tv:freedCellCount())
end)

test("a fling through the table by touch keeps to the cells in sight", function()
  local scene = t.newScene()
  local tv, rec = newTable(scene, rowsOf(1000))
  touch("began", 1, 100, 20)
  for i = 1, 8 do touch("moved", 1, 100, 20 + 20 * i) end
  touch("ended", 1, 100, 180)
  for _ = 1, 60 do frame(1); checkInSight(tv, "fling") end
  assert(tv:getContentOffset().y > tv:minContainerOffset().y + 400, "the table glided")
  assert(rec.created <= 7, "cells created: " .. rec.created)
end)

test("bottom-up order puts row 0 at the bottom of the content", function()
  local scene = t.newScene()
  local tv, rec = newTable(scene, rowsOf(1000), kTableViewFillBottomUp)
  assert(tv:getVerticalFillOrder() == kTableViewFillBottomUp)
  -- The view opens at the top of the content, where the last rows are.
  assert(tv:cellAtIndex(999) and tv:cellAtIndex(995) and not tv:cellAtIndex(994))
  near(tv:cellAtIndex(999):getPositionY(), 40000 - 40, "row 999 at the top")
  tv:setContentOffset(Point(0, 0))
  near(tv:cellAtIndex(0):getPositionY(), 0, "row 0 at the bottom")
  assert(rec.row[tv:cellAtIndex(0)] == "row0")
  checkInSight(tv, "bottom")
end)

test("insert and remove while scrolled keep the rows in sight in place", function()
  local scene = t.newScene()
  local rows = rowsOf(1000)
  local tv, rec = newTable(scene, rows)
  -- Row 500 at the top of the view.
  local top = tv:minContainerOffset().y
  tv:setContentOffset(Point(0, top + 500 * 40))
  local cell500 = tv:cellAtIndex(500)
  assert(cell500 and rec.row[cell500] == "row500")
  local y500 = cell500:convertToWorldSpace(Point(0, 0)).y

  table.insert(rows, 502, "new") -- becomes index 501
  tv:insertCellAtIndex(501)
  near(tv:getContentSize().height, 40040, "one row more")
  assert(rec.row[tv:cellAtIndex(501)] == "new", "the new row at 501")
  assert(rec.row[tv:cellAtIndex(502)] == "row501", "the old 501 moved to 502")
  assert(tv:cellAtIndex(500) == cell500, "row 500 keeps its cell")
  near(cell500:convertToWorldSpace(Point(0, 0)).y, y500, "row 500 stays on the screen")
  checkInSight(tv, "after insert")

  table.remove(rows, 501) -- row500 goes
  tv:removeCellAtIndex(500)
  near(tv:getContentSize().height, 40000, "one row less")
  assert(rec.row[tv:cellAtIndex(500)] == "new", "the new row moved up to 500")
  assert(rec.row[tv:cellAtIndex(501)] == "row501")
  near(tv:cellAtIndex(500):convertToWorldSpace(Point(0, 0)).y, y500, "the row at 500 sits where 500 was")
  checkInSight(tv, "after remove")
  local found = false
  for _, e in ipairs(rec.events) do if e == "WillRecycle:row500" then found = true end end
  assert(found, "the removed row's cell was recycled")

  -- updateCellAtIndex asks again.
  rows[502] = "changed"
  tv:updateCellAtIndex(501)
  assert(rec.row[tv:cellAtIndex(501)] == "changed")
end)

test("a tap highlights, touches and unhighlights its cell; a drag unhighlights only", function()
  local scene = t.newScene()
  local tv, rec = newTable(scene, rowsOf(1000))
  touch("began", 1, 50, 190) -- the top row
  touch("ended", 1, 50, 190)
  assert(table.concat(rec.events, " ") == "Highlight:row0 Unhighlight:row0 Touched:row0", table.concat(rec.events, " "))
  rec.events = {}
  touch("began", 2, 50, 110) -- row 2
  touch("moved", 2, 50, 130)
  touch("moved", 2, 50, 150)
  touch("ended", 2, 50, 150)
  assert(rec.events[1] == "Highlight:row2" and rec.events[2] == "Unhighlight:row2", table.concat(rec.events, " "))
  for _, e in ipairs(rec.events) do assert(not e:find("Touched"), "no tap after a drag") end
  frame(60)
end)

test("reloadData follows the data; unregistering a handler stops its calls", function()
  local scene = t.newScene()
  local rows = rowsOf(3)
  local tv, rec = newTable(scene, rows)
  assert(tv:usedCellCount() == 3)
  for i = 4, 20 do rows[i] = "row" .. (i - 1) end
  tv:reloadData()
  assert(tv:usedCellCount() == 5, "five in sight of 20: " .. tv:usedCellCount())
  tv:unregisterScriptHandler(kTableCellTouched)
  rec.events = {}
  touch("began", 1, 50, 190)
  touch("ended", 1, 50, 190)
  assert(table.concat(rec.events, " ") == "Highlight:row0 Unhighlight:row0", table.concat(rec.events, " "))
end)

test("the scroll and zoom handlers hear the table's own moves and zooms", function()
  local scene = t.newScene()
  local tv = newTable(scene, rowsOf(20))
  local heard = {}
  tv:registerScriptHandler(function(table) heard[#heard + 1] = "scroll" end, kTableViewScroll)
  tv:registerScriptHandler(function(table)
    assert(rawequal(table, tv))
    heard[#heard + 1] = "zoom"
  end, kTableViewZoom)
  tv:setContentOffset(Point(0, -100))
  assert(heard[#heard] == "scroll", table.concat(heard, " "))
  heard = {}
  tv:setMaxScale(2)
  tv:setZoomScale(1.5)
  local zooms = 0
  for _, kind in ipairs(heard) do if kind == "zoom" then zooms = zooms + 1 end end
  assert(zooms == 1, table.concat(heard, " "))
end)

test("an animated offset ends with the move handle, the end handle, then the table's scroll", function()
  local scene = t.newScene()
  local tv = newTable(scene, rowsOf(20))
  local heard = {}
  tv:registerScriptHandler(function() heard[#heard + 1] = "scroll" end, kTableViewScroll)
  tv:registerScriptMoveCallback(function() heard[#heard + 1] = "move" end)
  tv:registerScriptEndCallBack(function() heard[#heard + 1] = "end" end)
  tv:setContentOffset(Point(0, -300), true)
  frame(20) -- past the 0.15 s glide
  near(tv:getContentOffset().y, -300, "the glide's end")
  local tail = table.concat(heard, " ", #heard - 2)
  assert(tail == "move end scroll", table.concat(heard, " "))
end)

test("a horizontal table lays cells out left to right", function()
  local scene = t.newScene()
  local tv = TableView:create(nil, Size(200, 50))
  tv:setDirection(kScrollViewDirectionHorizontal)
  tv:registerScriptHandler(function() return 100 end, kNumberOfCellsInTableView)
  tv:registerScriptHandler(function() return Size(30, 50) end, kTableCellSizeForIndex)
  tv:registerScriptHandler(function(table) return table:dequeueCell() or TableViewCell:create() end, kTableCellAtIndex)
  tv:reloadData()
  scene:addChild(tv)
  near(tv:getContentSize().width, 3000, "content width")
  assert(tv:cellAtIndex(6) and not tv:cellAtIndex(7), "seven cells of 30 in 200")
  near(tv:cellAtIndex(3):getPositionX(), 90, "cell 3")
  tv:setContentOffset(Point(-1500, 0))
  assert(tv:cellAtIndex(50) and not tv:cellAtIndex(49))
end)

test("bad data sources: nil cells, wrong kinds, negative and NaN counts and sizes, errors", function()
  local scene = t.newScene()
  local tv = TableView:create(nil, Size(200, 200))
  scene:addChild(tv)
  local count, size, cell = 10, 40, "nil"
  tv:registerScriptHandler(function() return count end, kNumberOfCellsInTableView)
  tv:registerScriptHandler(function() return 200, size end, kTableCellSizeForIndex)
  tv:registerScriptHandler(function()
    if cell == "nil" then return nil end
    if cell == "node" then return Node:create() end
    if cell == "error" then error("cell handler fails") end
    return "a string"
  end, kTableCellAtIndex)
  for _, c in ipairs({ "nil", "node", "string", "error" }) do
    cell = c
    tv:reloadData()
    assert(tv:usedCellCount() == 0, c .. ": no cells")
  end
  local errors = host.errors() -- the failing handler's, expected here
  assert(#errors > 0 and errors[#errors]:find("cell handler fails", 1, true), "the failing handler was reported")
  cell = "nil"
  for _, c in ipairs({ -5, 0 / 0, "many", nil }) do
    count = c
    tv:reloadData()
    near(tv:getContentSize().height, 0, "count " .. tostring(c))
  end
  count = 10
  for _, s in ipairs({ -40, 0 / 0, 1 / 0 }) do
    size = s
    tv:reloadData()
    near(tv:getContentSize().height, 0, "size " .. tostring(s))
  end
  -- Zero-size cells: one cell, and no endless loop.
  tv:registerScriptHandler(function() return TableViewCell:create() end, kTableCellAtIndex)
  size = 0
  tv:reloadData()
  assert(tv:usedCellCount() <= 1)
  -- A handler of an unknown kind is refused; the table's calls go on.
  tv:registerScriptHandler(function() end, 99)
  -- Without a data source at all.
  local bare = TableView:create(nil, Size(100, 100))
  bare:reloadData()
  bare:insertCellAtIndex(3)
  bare:removeCellAtIndex(0)
  assert(bare:cellAtIndex(0) == nil and bare:dequeueCell() == nil)
  local plain = TableView:new()
  plain:reloadData()
  plain:delete()
end)

test("errors of data-source and delegate handlers reach the error listener with their traceback", function()
  local scene = t.newScene()
  local tv = TableView:create(nil, Size(200, 200))
  scene:addChild(tv)
  local failing = {}
  tv:registerScriptHandler(function()
    if failing.count then error("count handler fails") end
    return 3
  end, kNumberOfCellsInTableView)
  tv:registerScriptHandler(function()
    if failing.size then error("size handler fails") end
    return 200, 40
  end, kTableCellSizeForIndex)
  tv:registerScriptHandler(function()
    if failing.cell then error("cell handler fails") end
    return TableViewCell:create()
  end, kTableCellAtIndex)
  tv:registerScriptHandler(function() error("scroll handler fails") end, kTableViewScroll)
  local cases = {
    { "count", function() failing.count = true; tv:reloadData() end, "count handler fails" },
    { "size", function() failing.size = true; tv:reloadData() end, "size handler fails" },
    { "cell", function() failing.cell = true; tv:reloadData() end, "cell handler fails" },
    { "scroll", function() tv:setContentOffset(Point(0, -10), false) end, "scroll handler fails" },
  }
  local traced = {}
  __G__TRACKBACK__ = function(msg) traced[#traced + 1] = msg end
  for _, c in ipairs(cases) do
    failing = {}
    local before = #host.errors()
    c[2]()
    local errors, text = host.errors(), nil
    for i = before + 1, #errors do -- a reload also tells the scroll handler, which fails too
      if errors[i]:find(c[3], 1, true) then text = errors[i] end
    end
    assert(text, c[1] .. ": the listener did not hear " .. c[3])
    assert(text:find("stack traceback", 1, true), c[1] .. ": no traceback in " .. text)
    local seen = false
    for _, msg in ipairs(traced) do seen = seen or msg:find(c[3], 1, true) ~= nil end
    assert(seen, c[1] .. ": __G__TRACKBACK__ did not see it")
  end
  __G__TRACKBACK__ = nil
end)
