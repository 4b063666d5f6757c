-- Lists: a table of 1,000 rows (an icon and a label per row, cells reused), three pages to swipe
-- through, and a large picture to drag and zoom with two fingers.
-- What a test drives, and its switch:
-- luacheck: globals lists LISTS_NO_DEMO
local director = Director:getInstance()

local scene = Scene:create()
scene:addChild(LayerColor:create(Color4B(24, 28, 40, 255)))

-- The row's label.
local function setNumber(cell, n)
  cell:getChildByTag(3):setString(string.format("Row %d", n))
end

-- The table: 300 x 560 points on the left, rows 56 tall.
local ROWS, ROW_HEIGHT = 1000, 56
local cellsMade = 0
local tv = TableView:create(nil, Size(300, 560))
tv:setPosition(Point(20, 40))
tv:registerScriptHandler(function() return ROWS end, kNumberOfCellsInTableView)
tv:registerScriptHandler(function() return 300, ROW_HEIGHT end, kTableCellSizeForIndex)
tv:registerScriptHandler(function(table, idx)
  local cell = table:dequeueCell()
  if not cell then
    cellsMade = cellsMade + 1
    cell = TableViewCell:create()
    cell:setContentSize(Size(300, ROW_HEIGHT))
    cell:addChild(LayerColor:create(Color4B(48, 56, 80, 255), 300, ROW_HEIGHT - 2), 0, 1)
    local icon = Sprite:create("icon.png")
    icon:setPosition(Point(36, ROW_HEIGHT / 2))
    cell:addChild(icon, 1, 2)
    local label = LabelTTF:create("", "", 22)
    label:setAnchorPoint(Point(0, 0.5))
    label:setPosition(Point(76, ROW_HEIGHT / 2))
    cell:addChild(label, 1, 3)
  end
  -- Alternate stripes; the icon turns with the row so reused cells show their new row.
  local shade = idx % 2 == 0 and 80 or 64
  cell:getChildByTag(1):setColor(Color3B(shade - 30, shade - 20, shade))
  cell:getChildByTag(2):setRotation(idx * 15)
  setNumber(cell, idx + 1)
  return cell
end, kTableCellAtIndex)
tv:registerScriptHandler(function(_, cell)
  print(string.format("lists: tapped row %d", cell:getIdx() + 1))
end, kTableCellTouched)
-- The end handle comes before the table lays its cells out where the content rests: look at the
-- cells in sight one frame later.
tv:registerScriptEndCallBack(function()
  tv:runAction(CallFunc:create(function()
    local first, last
    for i = 0, ROWS - 1 do
      if tv:cellAtIndex(i) then first = first or i + 1; last = i + 1 end
    end
    print(string.format("lists: table rests at rows %d-%d, %d cells made", first or 0, last or 0, cellsMade))
  end))
end)
tv:reloadData()
scene:addChild(tv)

-- Three pages in the middle, clipped to their strip by a scroll view that does not scroll.
local clip = ScrollView:create(Size(300, 560))
clip:setPosition(Point(330, 40))
clip:setDirection(kScrollViewDirectionNone)
clip:setTouchEnabled(false)
scene:addChild(clip)
local strip = Node:create()
strip:setContentSize(Size(300, 560))
clip:addChild(strip)
local paged = XScrollLayer:create() -- held for the whole game
strip:addChild(paged)
local pages = Array:create()
local colours = { Color4B(150, 60, 60, 255), Color4B(60, 140, 70, 255), Color4B(60, 80, 160, 255) }
for i = 1, 3 do
  local page = Node:create()
  page:setContentSize(Size(300, 560))
  page:addChild(LayerColor:create(colours[i], 300, 560))
  local number = Sprite:create("digits.png", Rect(i * 12, 0, 12, 20))
  number:setPosition(Point(150, 300))
  number:setScale(8)
  page:addChild(number)
  for k = 1, i do
    local icon = Sprite:create("icon.png")
    icon:setPosition(Point(150 + (k - (i + 1) / 2) * 60, 120))
    page:addChild(icon)
  end
  pages:addObject(page)
end
paged:initWithLayers(pages, 0)
paged:registerScriptMoveCompleteCallback(function()
  print(string.format("lists: page %d", paged:getCurrentPage()))
end)

-- The paged layer takes every touch on the screen; it listens only to fingers that come down on
-- its strip.
local router = Layer:create()
router:registerScriptTouchHandler(function(event, x, y)
  if event == "began" then
    if x < 330 or x > 630 or y < 40 or y > 600 then paged:setTouchEnabled(false) end
    return true
  end
  if event == "ended" or event == "cancelled" then paged:setTouchEnabled(true) end
end, false, -2, false)
router:setTouchEnabled(true)
scene:addChild(router)

-- A picture of 1200 x 1200 on the right: drag it, zoom it between a quarter and twice its size.
local picture = ScrollView:create(Size(300, 560))
picture:setPosition(Point(640, 40))
local sprite = Sprite:create("picture.png")
sprite:setAnchorPoint(Point(0, 0))
picture:addChild(sprite)
picture:setContentSize(Size(1200, 1200))
picture:setMinScale(0.25)
picture:setMaxScale(2)
picture:setContentOffset(Point(-450, -320))
picture:registerScriptEndCallBack(function()
  local offset = picture:getContentOffset()
  print(string.format("lists: picture rests at zoom %.2f, offset (%.0f, %.0f)",
                      picture:getZoomScale(), offset.x, offset.y))
end)
scene:addChild(picture)

print(string.format("lists: %d rows, %d cells made, %d in use; %d pages; picture %dx%d", ROWS, cellsMade,
                    tv:usedCellCount(), paged:getTotalPages(), picture:getContentSize().width,
                    picture:getContentSize().height))

-- What a test drives.
lists = { table = tv, paged = paged, picture = picture, cellsMade = function() return cellsMade end }

-- Without a player, the game shows itself: the table glides down, the pages move on, the picture
-- zooms out.
if not LISTS_NO_DEMO then
  local step = 0
  local entry
  entry = director:getScheduler():scheduleScriptFunc(function()
    step = step + 1
    if step == 1 then
      tv:setContentOffsetInDuration(Point(0, tv:getContentOffset().y + 40 * ROW_HEIGHT), 0.4)
    elseif step == 2 then
      paged:moveToPage(2)
    elseif step == 3 then
      picture:setZoomScale(0.5, true)
    else
      local offset = picture:getContentOffset()
      print(string.format("lists: picture at zoom %.2f, offset (%.0f, %.0f)", picture:getZoomScale(),
                          offset.x, offset.y))
      director:getScheduler():unscheduleScriptEntry(entry)
    end
  end, 0.4, false)
end

director:runWithScene(scene)
