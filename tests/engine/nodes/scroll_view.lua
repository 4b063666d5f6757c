-- The scroll view driven by touches from the host, frame by frame: the move-start distance, the
-- move and end callbacks through drags, glides and spring-backs, culling, pause and resume, zoom,
-- and bad input.
local t = require "testlib"
local director = Director:getInstance()

-- Surface pixels (origin at the top left) of a point in GL points.
local function px(x, y)
  local scale = director:getContentScaleFactor()
  return x * scale, (director:getWinSize().height - y) * scale
end

local function touch(phase, id, x, y)
  local sx, sy = px(x, y)
  host.touch(phase, id, sx, sy)
end

local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, string.format("%s: %g, expected %g", what, a, b))
end

-- A vertical view of 200 x 200 points at the origin over content 1000 points tall, showing its top.
local function newList(scene)
  local view = ScrollView:create(Size(200, 200))
  view:setDirection(kScrollViewDirectionVertical)
  view:setContentSize(Size(200, 1000))
  view:setContentOffset(Point(0, view:minContainerOffset().y))
  scene:addChild(view)
  local counts = { start = 0, move = 0, ended = 0 }
  view:registerScriptMoveCallback(function() counts.move = counts.move + 1 end)
  view:registerScriptEndCallBack(function() counts.ended = counts.ended + 1 end)
  return view, counts
end

test("the content size read back is the container's; offsets rest between min and max", function()
  local scene = t.newScene()
  local view = newList(scene)
  near(view:getContentSize().height, 1000, "content height")
  near(view:getContainer():getContentSize().height, 1000, "container height")
  near(view:getViewSize().height, 200, "view height")
  near(view:minContainerOffset().y, -800, "min offset")
  near(view:getContentOffset().y, -800, "offset")
  view:setContentSize(300, 400)
  near(view:getContentSize().width, 300, "two-number form")
end)

test("move start comes for steps over its distance, also inside the dead zone", function()
  local scene = t.newScene()
  local view, counts = newList(scene)
  view:registerScriptMoveStartCallback(function() counts.start = counts.start + 1 end, 5)
  touch("began", 1, 100, 100)
  touch("moved", 1, 100, 104.5) -- just under the distance
  assert(counts.start == 0, "under the distance: " .. counts.start)
  touch("moved", 1, 100, 105.5) -- just over it, still inside the 7-point dead zone
  assert(counts.start == 1, "over the distance: " .. counts.start)
  assert(counts.move == 0 and not view:isTouchMoved(), "the dead zone holds the content")
  near(view:getContentOffset().y, -800, "offset in the dead zone")
  touch("ended", 1, 100, 105.5)
  frame(2)
end)

test("a drag of ten moves past the dead zone calls move ten times, then glides, then ends once", function()
  local scene = t.newScene()
  local view, counts = newList(scene)
  touch("began", 1, 100, 60)
  for i = 1, 10 do touch("moved", 1, 100, 60 + 8 * i) end
  assert(counts.move == 10, "moves during the drag: " .. counts.move)
  -- The first accepted move does not jump: nine steps of 8 points.
  near(view:getContentOffset().y, -800 + 72, "offset after the drag")
  touch("ended", 1, 100, 140)
  local frames = 0
  while counts.ended == 0 and frames < 300 do frame(1); frames = frames + 1 end
  assert(counts.ended == 1, "end after the glide")
  -- One move per glide frame: 8 points slowing by 0.95 a frame fall to 1 after 41 frames.
  assert(counts.move - 10 >= 40 and counts.move - 10 <= 42, "glide moves: " .. (counts.move - 10))
  assert(view:getContentOffset().y > -800 + 72 + 100, "glided on: " .. view:getContentOffset().y)
  local moves = counts.move
  frame(30)
  assert(counts.ended == 1 and counts.move == moves, "nothing after the end")
end)

test("a drag that stops before its release ends once without gliding", function()
  local scene = t.newScene()
  local view, counts = newList(scene)
  touch("began", 1, 100, 60)
  touch("moved", 1, 100, 80)
  touch("moved", 1, 100, 100)
  touch("moved", 1, 100, 100) -- the finger rests
  local offset = view:getContentOffset().y
  touch("ended", 1, 100, 100)
  frame(5)
  assert(counts.ended == 1, "end: " .. counts.ended)
  near(view:getContentOffset().y, offset, "no glide")
  frame(20)
  assert(counts.ended == 1, "end stays at one")
end)

test("content dragged past the end springs back, then move once and end once", function()
  local scene = t.newScene()
  local view, counts = newList(scene)
  -- Pull the top down by 100 points of finger: past the end only 0.35 of each step applies.
  touch("began", 1, 100, 190)
  touch("moved", 1, 100, 180)
  for i = 1, 10 do touch("moved", 1, 100, 180 - 10 * i) end
  local past = view:getContentOffset().y
  assert(past < -800 and past > -800 - 100, "past the end with resistance: " .. past)
  touch("moved", 1, 100, 80) -- the finger rests
  touch("ended", 1, 100, 80)
  frame(2)
  assert(counts.ended == 0, "no end while springing back")
  local moves = counts.move
  frame(12) -- 0.15 s of spring
  near(view:getContentOffset().y, -800, "back at the end")
  assert(counts.ended == 1, "end after the spring: " .. counts.ended)
  assert(counts.move == moves + 1, "one move at the end of the spring: " .. (counts.move - moves))
  frame(10)
  assert(counts.ended == 1)
end)

test("a glide moves its whole step past the bounce limit, then springs back", function()
  local scene = t.newScene()
  local view, counts = newList(scene)
  view:setContentOffset(Point(0, -100))
  local highest = -math.huge
  view:registerScriptMoveCallback(function() highest = math.max(highest, view:getContentOffset().y) end)
  -- One accepted step of 60 points up leaves the container at -40 with a speed of 60 a frame; the
  -- bounce limit is 0.2 of the view's 200 points past the end (0).
  touch("began", 1, 100, 20)
  touch("moved", 1, 100, 30)
  touch("moved", 1, 100, 90)
  near(view:getContentOffset().y, -40, "after the drag")
  touch("ended", 1, 100, 90)
  frame(1)
  near(view:getContentOffset().y, 20, "first glide step")
  frame(1)
  near(highest, 77, "the second step passes the limit of 40 by its whole length")
  frame(20)
  near(view:getContentOffset().y, 0, "sprung back to the end")
  assert(counts.ended == 1, "one end: " .. counts.ended)
end)

test("stopScrolling stops a glide where it is and ends once; deaccelerateScrolling starts one", function()
  local scene = t.newScene()
  local view, counts = newList(scene)
  touch("began", 1, 100, 60)
  for i = 1, 5 do touch("moved", 1, 100, 60 + 20 * i) end
  touch("ended", 1, 100, 160)
  frame(5)
  view:stopScrolling()
  local offset = view:getContentOffset().y
  assert(counts.ended == 1)
  frame(10)
  near(view:getContentOffset().y, offset, "stopped")
  assert(counts.ended == 1, "one end")

  -- A glide started by the script with the last step as speed.
  view:deaccelerateScrolling()
  frame(200)
  assert(counts.ended == 2, "the script's glide ends: " .. counts.ended)
end)

test("clipping culls container children outside the view vertically", function()
  local scene = t.newScene()
  local view = newList(scene) -- shows container y 800 .. 1000
  local function child(y)
    local n = Node:create()
    n:setContentSize(Size(50, 50))
    n:setAnchorPoint(Point(0, 0))
    n:setPosition(Point(10, y))
    view:addChild(n)
    return n
  end
  local above, straddling, inside, below = child(1100), child(780), child(900), child(100)
  assert(above:getParent() == view:getContainer(), "children go into the container")
  frame(1)
  assert(not above:isVisible() and not below:isVisible(), "outside the view")
  assert(straddling:isVisible() and inside:isVisible(), "in the view or across its bottom edge")
  -- Scrolled to the bottom, the other way round.
  view:setContentOffset(Point(0, 0))
  frame(1)
  assert(below:isVisible() and not inside:isVisible() and not above:isVisible())
  -- Without clipping nothing is culled.
  view:setClippingToBounds(false)
  above:setVisible(true)
  frame(1)
  assert(above:isVisible())
  assert(view:isNodeVisible(below) and not view:isNodeVisible(above))
end)

test("pause stops the container and its direct children, not grandchildren; resume restarts", function()
  local scene = t.newScene()
  local view = newList(scene)
  local child, grandchild = Node:create(), Node:create()
  view:addChild(child)
  child:addChild(grandchild)
  child:runAction(MoveBy:create(10, Point(600, 0)))
  grandchild:runAction(MoveBy:create(10, Point(600, 0)))
  view:pause(nil)
  frame(10)
  near(child:getPositionX(), 0, "paused child")
  assert(grandchild:getPositionX() > 5, "the grandchild runs on")
  view:resume(nil)
  frame(10)
  assert(child:getPositionX() > 5, "resumed child")
end)

test("fingers: a third is refused, a second after the drag moved is refused, disabling forgets", function()
  local scene = t.newScene()
  local view = newList(scene)
  touch("began", 1, 100, 60)
  touch("moved", 1, 100, 80)
  assert(view:isDragging() and view:isTouchMoved())
  touch("began", 2, 120, 60) -- after the drag moved: refused
  touch("moved", 2, 120, 150)
  local offset = view:getContentOffset().y
  touch("moved", 1, 100, 90)
  near(view:getContentOffset().y, offset + 10, "the first finger still drags")
  view:setTouchEnabled(false)
  assert(not view:isDragging() and not view:isTouchMoved(), "disabling clears the drag")
  view:setTouchEnabled(true)
  touch("ended", 1, 100, 90)
  touch("ended", 2, 120, 150)
  -- A new drag starts afresh.
  touch("began", 3, 100, 60)
  assert(view:isDragging() and not view:isTouchMoved())
  touch("began", 4, 110, 60)
  touch("began", 5, 120, 60) -- a third finger
  assert(not view:isDragging(), "two fingers zoom instead of dragging")
  touch("ended", 3, 100, 60); touch("ended", 4, 110, 60); touch("ended", 5, 120, 60)
  assert(not view:isDragging())
  frame(2)
end)

test("two fingers zoom between min and max scale, also from one point", function()
  local scene = t.newScene()
  local view = ScrollView:create(Size(400, 400))
  view:setContentSize(Size(800, 800))
  view:setMinScale(0.5)
  view:setMaxScale(2)
  scene:addChild(view)
  touch("began", 1, 200, 200)
  touch("began", 2, 200, 200) -- both at one point
  touch("moved", 2, 200, 200)
  near(view:getZoomScale(), 1, "no zoom from one point")
  touch("moved", 2, 250, 200) -- 50 apart: the zoom starts from here
  touch("moved", 2, 300, 200) -- twice as far
  near(view:getZoomScale(), 2, "zoomed in")
  touch("moved", 2, 400, 200) -- four times: clamped
  near(view:getZoomScale(), 2, "clamped to max")
  touch("moved", 2, 210, 200)
  near(view:getZoomScale(), 0.5, "clamped to min")
  touch("ended", 1, 200, 200); touch("ended", 2, 210, 200)
  view:setZoomScale(1.5, true)
  frame(12)
  near(view:getZoomScale(), 1.5, "animated zoom")
end)

test("a cancelled drag past the end settles back and ends", function()
  local scene = t.newScene()
  local view, counts = newList(scene)
  touch("began", 1, 100, 190)
  for i = 1, 6 do touch("moved", 1, 100, 190 - 15 * i) end
  assert(view:getContentOffset().y < -800)
  touch("cancelled", 1, 100, 100)
  assert(not view:isDragging())
  frame(15)
  near(view:getContentOffset().y, -800, "settled")
  assert(counts.ended == 1)
end)

test("bad input: odd sizes, NaN, huge containers, touches never begun", function()
  local scene = t.newScene()
  local nan = 0 / 0
  for _, size in ipairs({ Size(0, 0), Size(-50, -10), Size(nan, 100) }) do
    local view = ScrollView:create(size)
    scene:addChild(view)
    assert(view:getViewSize().width >= 0 and view:getViewSize().height >= 0)
    touch("began", 7, 0, 0)
    touch("moved", 7, 10, 10)
    touch("ended", 7, 10, 10)
    assert(not view:isDragging())
  end
  frame(1)

  local view, counts = newList(scene)
  view:setContentOffset(Point(nan, 5))
  near(view:getContentOffset().y, -800, "NaN offset ignored")
  view:setContentOffset(Point(0, nan), true)
  view:setZoomScale(nan)
  near(view:getZoomScale(), 1, "NaN scale ignored")
  view:setContentSize(Size(nan, -5))
  assert(view:getContentSize().width == 0 and view:getContentSize().height == 0, "NaN and negative sizes are 0")
  view:setContentSize(Size(200, 1e30))
  view:setContentOffset(Point(0, view:minContainerOffset().y))
  touch("began", 8, 100, 60)
  for i = 1, 5 do touch("moved", 8, 100, 60 + 20 * i) end
  touch("ended", 8, 100, 160)
  frame(200)
  assert(counts.ended >= 1, "a huge container still comes to rest")

  -- Phases out of order and ids never begun reach nobody.
  touch("moved", 42, 100, 100)
  touch("ended", 43, 100, 100)
  touch("cancelled", 44, 100, 100)
  touch("ended", 8, 100, 100)
  assert(not view:isDragging())
  -- An empty container.
  local empty = ScrollView:create(Size(100, 100), Node:create())
  scene:addChild(empty)
  empty:setContentOffset(Point(5, 5), true)
  frame(12)
  assert(empty:getContainer() ~= nil)
  -- A view (or an ancestor of it) as its own container is refused, by every way in.
  local outer = Node:create()
  scene:addChild(outer)
  local table_ = TableView:create(nil, Size(100, 100))
  outer:addChild(table_)
  for _, container in ipairs({ table_, outer }) do
    assert(table_:initWithViewSize(Size(50, 50), container) == false)
    table_:setContainer(container)
    assert(not rawequal(table_:getContainer(), container))
  end
  table_:setContentSize(Size(300, 300))
  assert(table_:getContentSize().width == 300)
end)

-- Lua functions that native objects hold, by handle.
local function heldFunctions()
  local n = 0
  for _ in pairs(debug.getregistry().toluafix_refid_function_mapping or {}) do n = n + 1 end
  return n
end

test("a replaced callback is released and the new one alone is called", function()
  local scene = t.newScene()
  local view = newList(scene)
  local first, second = 0, 0
  local before = heldFunctions()
  view:registerScriptMoveCallback(function() first = first + 1 end)
  view:registerScriptMoveCallback(function() second = second + 1 end)
  view:registerScriptMoveStartCallback(function() end, 1)
  view:registerScriptMoveStartCallback(function() end, 2)
  -- The move callback replaces the one newList gave; the second move start replaces the first.
  assert(heldFunctions() == before + 1, "the replaced functions are let go: " .. heldFunctions() - before)
  view:setContentOffset(Point(0, -700))
  assert(first == 0 and second == 1, first .. " " .. second)
end)
