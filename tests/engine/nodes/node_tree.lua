-- The scene tree under scripts: no node inside its own subtree, and exit and cleanup handlers that
-- edit the tree while it is being taken apart.
local director = Director:getInstance()

local newStage = require("testlib").newScene

local function refusals()
  local n = 0
  for _, line in ipairs(logs()) do
    if line == "node: cannot add a node to itself or to one of its descendants" then n = n + 1 end
  end
  return n
end

local function logged(text)
  local n = 0
  for _, line in ipairs(logs()) do
    if line == text then n = n + 1 end
  end
  return n
end

test("a child that has a parent is not added again, and the refusal is logged", function()
  local scene = newStage()
  local a, b, child = Node:create(), Node:create(), Node:create()
  scene:addChild(a)
  scene:addChild(b)
  a:addChild(child)
  b:addChild(child)
  assert(child:getParent() == a and b:getChildrenCount() == 0)
  assert(logged("node: cannot add a node that already has a parent; remove it from its parent first") == 1)
end)

test("an action started on a second node moves there, and that is logged", function()
  local scene = newStage()
  local a, b = Node:create(), Node:create()
  scene:addChild(a)
  scene:addChild(b)
  local move = MoveBy:create(1, Point(60, 0))
  a:runAction(move)
  frame(6)
  local stoppedAt = a:getPositionX()
  b:runAction(move)
  assert(logged("action: an action running on another node now runs here and stops there") == 1)
  frame(30)
  assert(a:getPositionX() == stoppedAt, "the first node no longer moves")
  assert(b:getPositionX() > 0, "the second one does")
  local again = MoveBy:create(0.1, Point(1, 0))
  again:retain() -- kept past its end on the first node
  a:runAction(again)
  frame(10)
  b:runAction(again) -- finished on the first: reusing it is no move
  assert(logged("action: an action running on another node now runs here and stops there") == 1)
  again:release()
end)

test("a node cannot be added to itself or below itself; the tree stays as it was", function()
  local scene = newStage()
  local a, b, c = Node:create(), Node:create(), Node:create()
  scene:addChild(a)
  a:addChild(b)
  b:addChild(c)
  a:setPosition(10, 0)
  b:setPosition(0, 5)
  local cases = {
    {"itself", a, a},
    {"its child", b, a},
    {"its grandchild", c, a},
    {"a child below its own parent", c, b},
    {"the running scene below a leaf", c, scene},
  }
  for i, case in ipairs(cases) do
    local what, parent, child = case[1], case[2], case[3]
    parent:addChild(child)
    assert(refusals() == i, what .. ": refusals logged " .. refusals())
    assert(scene:getChildrenCount() == 1 and a:getChildrenCount() == 1, what)
    assert(b:getChildrenCount() == 1 and c:getChildrenCount() == 0, what)
    assert(a:getParent() == scene and b:getParent() == a and c:getParent() == b, what)
    assert(scene:getParent() == nil, what)
    local p = c:convertToWorldSpace(Point(1, 1)) -- walks to the root: ends only if the tree has one
    assert(p.x == 11 and p.y == 6, what .. ": " .. p.x .. ", " .. p.y)
  end
  -- A node that is no ancestor is still added as usual.
  local d = Node:create()
  c:addChild(d)
  assert(d:getParent() == c and refusals() == #cases)
  frame(2)
end)

-- Each case: a running parent with children a and b; a's handler, on one of its exit events, removes
-- all of the parent's children; then something takes a out of the tree. The run must come back and
-- both children must see each exit event once, in order.
local triggers = {
  {"the parent removes all its children", function(stage, parent, a)
    parent:removeAllChildrenWithCleanup(true)
  end},
  {"the parent removes the child", function(stage, parent, a)
    parent:removeChild(a, true)
  end},
  {"the child removes itself", function(stage, parent, a)
    a:removeFromParentAndCleanup(true)
  end},
  {"the parent leaves its own parent", function(stage, parent, a)
    parent:removeFromParentAndCleanup(true)
  end},
  {"the scene is replaced", function(stage, parent, a)
    director:replaceScene(Scene:create())
    frame(1)
  end},
}

for _, event in ipairs({"exitTransitionStart", "exit", "cleanup"}) do
  for _, trigger in ipairs(triggers) do
    local name, run = trigger[1], trigger[2]
    test("a handler on '" .. event .. "' that empties its parent, when " .. name, function()
      local stage = newStage()
      local parent = Node:create()
      stage:addChild(parent)
      local a, b = Node:create(), Node:create()
      parent:addChild(a)
      parent:addChild(b)
      local seen = {a = {}, b = {}}
      local function record(who, e)
        if e == "exitTransitionStart" or e == "exit" or e == "cleanup" then
          table.insert(seen[who], e)
        end
      end
      a:registerScriptHandler(function(e)
        record("a", e)
        if e == event then parent:removeAllChildrenWithCleanup(true) end
      end)
      b:registerScriptHandler(function(e) record("b", e) end)
      for _, node in ipairs({parent, a, b}) do node:retain() end -- the replaced scene lets them go

      run(stage, parent, a)

      for who, node in pairs({a = a, b = b}) do
        local got = table.concat(seen[who], " ")
        assert(got == "exitTransitionStart exit cleanup", who .. " saw: " .. got)
        assert(node:getParent() == nil and not node:isRunning(), who .. " is still in the tree")
      end
      assert(parent:getChildrenCount() == 0)
      for _, node in ipairs({parent, a, b}) do node:release() end
    end)
  end
end
