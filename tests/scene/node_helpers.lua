-- The node and touch helpers from scripts: identity, the box hit test, targeted delegates fed by
-- host touches, pausing and resuming node trees.
local t = require "testlib"
local director = Director:getInstance()

test("nodeIsEqual compares identity", function()
  local scene = t.newScene()         -- passes a frame: the nodes are made after it
  local a, b = Node:create(), Node:create()
  assert(nodeIsEqual(a, a))
  assert(not nodeIsEqual(a, b))
  scene:addChild(a, 0, 7)
  assert(nodeIsEqual(scene:getChildByTag(7), a))
end)

test("isTouch tests the box centred on the anchor point", function()
  local scene = t.newScene()
  local node = Node:create()
  node:setContentSize(Size(100, 50))
  node:setPosition(200, 200)
  scene:addChild(node)
  local cases = {
    { 0.5, 0.5, 150, 175, true }, { 0.5, 0.5, 250, 225, true }, { 0.5, 0.5, 251, 200, false },
    { 0.5, 0.5, 200, 174.9, false },
    -- Anchor (0, 0): the box stays centred on the anchor, i.e. on the node's corner.
    { 0, 0, 160, 180, true }, { 0, 0, 260, 220, false }, { 0, 0, 150, 175, true },
  }
  for i, c in ipairs(cases) do
    node:setAnchorPoint(Point(c[1], c[2]))
    assert(isTouch(node, c[3], c[4]) == c[5], "case " .. i)
  end
  -- The parent's transform applies: scaled by 2 about the origin, the box doubles.
  local parent = Node:create()
  parent:setScale(2)
  scene:addChild(parent)
  local child = Node:create()
  child:setContentSize(Size(10, 10))
  child:setAnchorPoint(Point(0.5, 0.5))
  child:setPosition(50, 50)
  parent:addChild(child)
  assert(isTouch(child, 109, 109) and not isTouch(child, 111, 100))
end)

-- Surface pixels (origin top left) of a point in GL points.
local function toPixels(x, y)
  local scale = director:getContentScaleFactor()
  return x * scale, (director:getWinSize().height - y) * scale
end

test("targeted delegates take touches by priority and swallow them", function()
  local scene = t.newScene()
  local events = {}
  local function layer(name, claim)
    local l = Layer:create()
    l:registerScriptTouchHandler(function(event, x, y)
      events[#events + 1] = name .. ":" .. event
      return claim
    end)
    scene:addChild(l)
    return l
  end
  local front, back = layer("front", true), layer("back", true)
  local count = TouchDispatcher:getInstance():delegateCount()
  addTargetedDelegate(back, 10, false)
  addTargetedDelegate(front, -10.9, true) -- truncated toward zero: -10, still before back
  assert(TouchDispatcher:getInstance():delegateCount() == count + 2)

  local px, py = toPixels(10, 10)
  host.touch("began", 1, px, py)
  host.touch("ended", 1, px, py)
  assert(table.concat(events, " ") == "front:began front:ended", table.concat(events, " "))

  events = {}
  removeTargetedDelegate(front)
  host.touch("began", 2, px, py)
  host.touch("ended", 2, px, py)
  assert(table.concat(events, " ") == "back:began back:ended", table.concat(events, " "))

  -- Not swallowing: both get the touch.
  events = {}
  addTargetedDelegate(front, -10, false)
  host.touch("began", 3, px, py)
  assert(table.concat(events, " ") == "front:began back:began", table.concat(events, " "))
  host.touch("cancelled", 3, px, py)
  removeTargetedDelegate(front)
  -- Priorities that are not ordinary numbers still register, at the nearest value.
  for _, p in ipairs({ 0 / 0, 1 / 0, -1 / 0, 1e300 }) do
    addTargetedDelegate(front, p, false)
    assert(TouchDispatcher:getInstance():delegateCount() == count + 2)
  end
  removeTargetedDelegate(front)
  removeTargetedDelegate(back)
  removeTargetedDelegate(Sprite:create()) -- not a delegate: nothing
  assert(TouchDispatcher:getInstance():delegateCount() == count)
end)

test("addTargetedDelegate refuses nodes that are not touch delegates", function()
  t.newScene()
  local count = TouchDispatcher:getInstance():delegateCount()
  addTargetedDelegate(Sprite:create(), 0, true)
  addTargetedDelegate(nil, 0, true)
  assert(TouchDispatcher:getInstance():delegateCount() == count)
  local failures = 0
  for _, line in ipairs(logs()) do
    if line == "addTargetedDelegate: failed, the node is not a touch delegate" then failures = failures + 1 end
  end
  assert(failures == 2, "failures logged: " .. failures)
end)

test("pause and resume a node alone or with its subtree", function()
  local scene = t.newScene()
  local parent, child, grandchild = Node:create(), Node:create(), Node:create()
  scene:addChild(parent)
  parent:addChild(child)
  child:addChild(grandchild)
  for _, n in ipairs({ parent, child, grandchild }) do
    n:runAction(RepeatForever:create(RotateBy:create(1, 60)))
  end
  local function moving()
    local before = { parent:getRotation(), child:getRotation(), grandchild:getRotation() }
    frame(2)
    return (parent:getRotation() ~= before[1]) and 1 or 0, (child:getRotation() ~= before[2]) and 1 or 0,
      (grandchild:getRotation() ~= before[3]) and 1 or 0
  end
  local function expect(p, c, g, what)
    local mp, mc, mg = moving()
    assert(mp == p and mc == c and mg == g, string.format("%s: %d %d %d", what, mp, mc, mg))
  end
  expect(1, 1, 1, "running")
  pauseNodeSchedulerAndActions(parent, false)
  expect(0, 1, 1, "parent paused")
  pauseNodeSchedulerAndActions(parent, true)
  expect(0, 0, 0, "tree paused")
  resumeNodeSchedulerAndActions(parent, false)
  expect(1, 0, 0, "parent resumed alone")
  resumeNodeSchedulerAndActions(parent, true)
  expect(1, 1, 1, "tree resumed")
end)

test("pausing nil logs and changes nothing", function()
  t.newScene()
  pauseNodeSchedulerAndActions(nil, true)
  resumeNodeSchedulerAndActions(nil, true)
  assert(t.logged("pauseNodeSchedulerAndActions: node is null"))
end)
