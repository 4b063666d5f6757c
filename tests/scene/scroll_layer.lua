-- XScrollLayer driven by touches from the host: page centres, the swipe threshold, snapping and its
-- callbacks, stopping a move by touch, the second finger, cancelled touches, and the touch handlers
-- of its pages while it is off the scene.
local t = require "testlib"
local director = Director:getInstance()

local function touch(phase, id, x, y)
  local scale = director:getContentScaleFactor()
  host.touch(phase, id, x * scale, (director:getWinSize().height - y) * scale)
end

local function near(a, b, what)
  assert(math.abs(a - b) < 1e-3, string.format("%s: %g, expected %g", what, a, b))
end

-- Three pages in a parent 480 points wide, on a running scene.
local function newPages(scene, count)
  local parent = Node:create()
  parent:setContentSize(Size(480, 320))
  local layer = XScrollLayer:create()
  parent:addChild(layer)
  layer:release() -- create() gives us its one reference; the parent holds it from here
  local pages = Array:create()
  local list = {}
  for i = 1, count or 3 do
    local page = Layer:create()
    pages:addObject(page)
    list[i] = page
  end
  assert(layer:initWithLayers(pages, 123))
  scene:addChild(parent)
  local rec = { start = 0, complete = 0, args = -1 }
  layer:registerScriptMoveStartCallback(function() rec.start = rec.start + 1 end)
  layer:registerScriptMoveCompleteCallback(function(...)
    rec.complete = rec.complete + 1
    rec.args = select("#", ...)
  end)
  return layer, list, rec, parent
end

-- A swipe of `dx` points from x = 300 (five moves, then the release).
local function swipe(dx, id)
  touch("began", id or 1, 300, 100)
  for i = 1, 5 do touch("moved", id or 1, 300 + dx * i / 5, 100) end
  touch("ended", id or 1, 300 + dx, 100)
end

test("pages are centred a page width apart and the layer starts at x = 0", function()
  local scene = t.newScene()
  local layer, pages = newPages(scene)
  assert(layer:getTotalPages() == 3 and layer:getCurrentPage() == 1)
  for i, centre in ipairs({ 240, 720, 1200 }) do
    near(pages[i]:getPositionX(), centre, "page " .. i)
    near(pages[i]:getAnchorPoint().x, 0.5, "anchor")
  end
  near(layer:getPositionX(), 0, "layer x")
  assert(pages[1]:isVisible())
end)

test("the swipe threshold is a fifth of a page: 97 points go on, 96 snap back", function()
  local scene = t.newScene()
  local layer, _, rec = newPages(scene)
  swipe(-96)
  assert(layer:getCurrentPage() == 1, "96 points snap back")
  frame(20)
  near(layer:getPositionX(), 0, "back at page 1")
  assert(rec.complete == 1, "the snap back ends with a callback too")
  swipe(-97)
  assert(layer:getCurrentPage() == 2, "97 points go to the next page at once")
  frame(10)
  assert(rec.complete == 1, "no callback while moving")
  frame(10)
  near(layer:getPositionX(), -480, "at page 2")
  assert(rec.complete == 2 and rec.args == 0, "move complete, with no arguments")
  swipe(97)
  assert(layer:getCurrentPage() == 1, "a swipe to the right goes back")
  frame(20)
end)

test("no way past the ends: right on the first page, left on the last snap back", function()
  local scene = t.newScene()
  local layer = newPages(scene)
  swipe(300)
  assert(layer:getCurrentPage() == 1)
  layer:moveToPage(3)
  frame(20)
  swipe(-300)
  assert(layer:getCurrentPage() == 3)
  frame(20)
  near(layer:getPositionX(), -960, "on the last page")
end)

test("moveToPage sets the page at once and calls back after 0.3 s; out of range is clamped", function()
  local scene = t.newScene()
  local layer, _, rec = newPages(scene)
  layer:moveToPage(3)
  assert(layer:getCurrentPage() == 3)
  frame(17)
  assert(rec.complete == 0, "not before 0.3 s")
  frame(3)
  assert(rec.complete == 1)
  near(layer:getPositionX(), -960, "at page 3")
  layer:moveToPage(0)
  assert(layer:getCurrentPage() == 1, "page 0 is page 1")
  layer:moveToPage(99)
  assert(layer:getCurrentPage() == 3, "page 99 is the last")
  frame(20)
  near(layer:getPositionX(), -960, "clamped move")
end)

test("a touch during a page move stops it without its callback", function()
  local scene = t.newScene()
  local layer, _, rec = newPages(scene)
  layer:moveToPage(2)
  frame(5)
  touch("began", 1, 300, 100)
  local x = layer:getPositionX()
  assert(x < 0 and x > -480, "stopped half way: " .. x)
  frame(20)
  near(layer:getPositionX(), x, "stays stopped")
  assert(rec.complete == 0, "no callback for the stopped move")
  assert(layer:getCurrentPage() == 2, "the page the move set")
  touch("ended", 1, 300, 100)
  frame(20)
  near(layer:getPositionX(), -480, "snapped to page 2")
end)

test("move start comes once per move event past 20 points; a second finger is refused", function()
  local scene = t.newScene()
  local layer, _, rec = newPages(scene)
  touch("began", 1, 300, 100)
  touch("moved", 1, 290, 100) -- 10 points
  touch("moved", 1, 280, 100) -- exactly 20
  assert(rec.start == 0, "not up to 20 points")
  for i = 1, 5 do touch("moved", 1, 270 - i, 100) end
  assert(rec.start == 5, "five moves beyond 20 points: " .. rec.start)
  near(layer:getPositionX(), -35, "the row follows the finger")
  touch("began", 2, 100, 100) -- a second finger
  touch("moved", 2, 400, 100)
  near(layer:getPositionX(), -35, "the second finger moves nothing")
  touch("ended", 2, 400, 100)
  touch("ended", 1, 265, 100)
  assert(layer:getCurrentPage() == 1)
  frame(20)
end)

test("a cancelled drag ends as a release, so the next touch is taken", function()
  local scene = t.newScene()
  local layer = newPages(scene)
  touch("began", 1, 300, 100)
  touch("moved", 1, 150, 100)
  touch("cancelled", 1, 150, 100)
  assert(layer:getCurrentPage() == 2, "the cancelled swipe went on like a release")
  frame(20)
  touch("began", 2, 300, 100)
  touch("moved", 2, 350, 100)
  near(layer:getPositionX(), -480 + 50, "the next drag moves the row")
  touch("ended", 2, 350, 100)
  frame(20)
end)

test("pages out of the window are hidden while dragging", function()
  local scene = t.newScene()
  local layer, pages = newPages(scene, 3)
  -- Window wider than a page: check against the window's width.
  local width = director:getWinSize().width
  touch("began", 1, 300, 100)
  touch("moved", 1, 299, 100)
  for i, page in ipairs(pages) do
    local left = page:getPositionX() + layer:getPositionX() - 240
    local right = left + 480
    local expected = (left >= 0 and left <= width) or (right >= 0 and right <= width)
    assert(page:isVisible() == expected, "page " .. i)
  end
  touch("ended", 1, 299, 100)
  frame(20)
end)

test("touch handlers inside the pages leave the dispatcher with the layer and come back", function()
  local scene = t.newScene()
  local layer, pages, _, parent = newPages(scene)
  local button = Layer:create()
  local hits = 0
  button:registerScriptTouchHandler(function(event)
    if event == "began" then hits = hits + 1 end
    return true
  end, false, 0, true)
  button:setTouchEnabled(true)
  pages[1]:addChild(button)
  -- Behind the button: it hears only what the button does not swallow.
  local behind = Layer:create()
  local behindHits = 0
  behind:registerScriptTouchHandler(function(event)
    if event == "began" then behindHits = behindHits + 1 end
    return true
  end, false, 10, true)
  behind:setTouchEnabled(true)
  scene:addChild(behind)
  touch("began", 5, 100, 100); touch("ended", 5, 100, 100)
  assert(hits == 1 and behindHits == 0, "the button hears touches and swallows them")
  frame(20)

  local dispatcher = TouchDispatcher:getInstance()
  local registered = dispatcher:delegateCount()
  parent:retain()
  parent:removeFromParentAndCleanup(false)
  assert(dispatcher:delegateCount() == registered - 2, "the layer and the button are off the dispatcher")
  touch("began", 6, 100, 100); touch("ended", 6, 100, 100)
  assert(hits == 1 and behindHits == 1, "off the scene, the button hears nothing")
  scene:addChild(parent)
  parent:release()
  assert(dispatcher:delegateCount() == registered)
  touch("began", 7, 100, 100); touch("ended", 7, 100, 100)
  assert(hits == 2, "registered again when the layer comes back: " .. hits)
  assert(behindHits == 2, "at its old priority, now without swallowing")
  frame(20)
end)

test("without callbacks, drags and moves call nothing; bad input is sound", function()
  local scene = t.newScene()
  local parent = Node:create()
  parent:setContentSize(Size(480, 320))
  local layer = XScrollLayer:create()
  parent:addChild(layer)
  layer:release()
  assert(layer:initWithLayers(Array:create(), 0), "no pages")
  scene:addChild(parent)
  swipe(-200)
  layer:moveToPage(5)
  assert(layer:getCurrentPage() == 1)
  frame(20)
  -- Things in the array that are not free nodes are left out.
  local other = XScrollLayer:create()
  local arr = Array:create()
  arr:addObject(Node:create())
  arr:addObject(Array:create())
  arr:addObject(parent) -- has a parent already
  parent:addChild(other)
  other:release()
  assert(other:initWithLayers(arr, 0))
  assert(other:getTotalPages() == 1, "pages: " .. other:getTotalPages())
  -- Touches never begun, out of order.
  touch("moved", 30, 100, 100)
  touch("ended", 31, 100, 100)
  touch("cancelled", 32, 100, 100)
  frame(2)
end)

test("replaced callbacks are let go; a parent of negative width gives pages no width", function()
  local scene = t.newScene()
  local layer = newPages(scene)
  local function held()
    local n = 0
    for _ in pairs(debug.getregistry().toluafix_refid_function_mapping or {}) do n = n + 1 end
    return n
  end
  local before = held()
  layer:registerScriptMoveStartCallback(function() end)
  layer:registerScriptMoveCompleteCallback(function() end)
  assert(held() == before, "each new function replaces one: " .. held() - before)

  local parent = Node:create()
  parent:setContentSize(Size(-50, 10))
  local odd = XScrollLayer:create()
  parent:addChild(odd)
  odd:release()
  local pages = Array:create()
  pages:addObject(Node:create())
  pages:addObject(Node:create())
  assert(odd:initWithLayers(pages, 0))
  scene:addChild(parent)
  frame(1)
  near(odd:getPositionX(), 0, "no width, no offset")
  swipe(-50)
  frame(20)
  near(odd:getPositionX(), 0, "pages of no width stay put")
end)

test("a layer freed by its last release leaves the script a cleared userdata, not a dangling one", function()
  local layer = XScrollLayer:create()
  layer:release()
  t.expectError("invalid 'self'", layer.getTotalPages, layer)
end)

test("a layer held only by its page move survives a new move, and goes at the frame's end when its move is stopped", function()
  local layer = XScrollLayer:create()
  assert(layer:initWithLayers(Array:create(), 0))
  layer:moveToPage(1)
  layer:release() -- now only the move holds it
  layer:moveToPage(1) -- stops that move: the layer must outlive it
  assert(layer:getCurrentPage() == 1)
  layer:stopAllActions()
  frame() -- the move let go; the frame's end lets go of what kept the layer through the moves
  t.expectError("invalid 'self'", layer.getCurrentPage, layer)
end)
