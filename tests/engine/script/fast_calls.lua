-- The direct (FFI) calls of Node's hot setters and getters: for every argument list, hostile or
-- not, the result, the error text and the node's state are those of the generated binding, with
-- the JIT compiling the call, with the JIT off, and on objects the engine has destroyed.

local hasFFI = pcall(require, "ffi")

-- The members with a direct call, and the getter that shows what a setter did.
local members = {
  setPosition = "getPositionX", setPositionX = "getPositionX", setPositionY = "getPositionY",
  setScale = "getScale", setScaleX = "getScaleX", setScaleY = "getScaleY",
  setRotation = "getRotation", setOpacity = "getOpacity", setVisible = "isVisible", setTag = "getTag",
  getPositionX = false, getPositionY = false, getScale = false, getScaleX = false, getScaleY = false,
  getRotation = false, getOpacity = false, isVisible = false, getTag = false,
}

-- The class entries of both kinds: with the JIT off the class holds the bindings.
local function entries()
  jit.off()
  local bindings = {}
  for name in pairs(members) do bindings[name] = Node[name] end
  jit.on()
  local fast = {}
  for name in pairs(members) do fast[name] = Node[name] end
  return bindings, fast
end

local function destroyedNode()
  local node = Node:create()
  frame(1)                            -- the pool drains: the node is gone, its userdata stays
  return node
end

-- What a call gives: its success, its results or message, and the state it leaves.
local function outcome(fn, self, ...)
  local results = {pcall(fn, self, ...)}
  local state = ""
  if type(self) == "userdata" and pcall(Node.getScale, self) then
    state = string.format("%s %s %s %s %s %s %s %s", self:getPositionX(), self:getPositionY(), self:getScaleX(),
      self:getScaleY(), self:getRotation(), self:getOpacity(), tostring(self:isVisible()), self:getTag())
  end
  for i = 1, #results do results[i] = tostring(results[i]) end
  return table.concat(results, " | ") .. " @ " .. state
end

test("the class holds direct calls while the JIT is on and the bindings while it is off", function()
  local bindings, fast = entries()
  for name in pairs(members) do
    assert(debug.getinfo(bindings[name], "S").what == "C", name)
    if hasFFI then
      assert(debug.getinfo(fast[name], "S").what == "Lua", name)
    else
      assert(fast[name] == bindings[name], name)
    end
  end
  -- a member a script replaced stays replaced across the switch
  local own = function() return "own" end
  local saved = Node.setRotation
  Node.setRotation = own
  jit.off(); jit.on()
  assert(Node.setRotation == own)
  Node.setRotation = saved
end)

test("every argument list gives the binding's result, error and state", function()
  local bindings, fast = entries()
  local dead = destroyedNode()
  local selves = {
    function() return Node:create() end,
    function() return Sprite:create() end,
    function() return LayerColor:create() end,
    function() return dead end,
    function() return nil end,
    function() return {} end,
    function() return Director:getInstance():getScheduler() end,
    function() return Point(1, 2) end,
    function() return 7 end,
  }
  local argumentLists = {
    {}, {5}, {5, 6}, {5, 6, 7}, {5, 6, nil}, {5, nil}, {"8"}, {"8", "9"}, {"x"}, {true}, {false}, {nil},
    {0 / 0}, {1 / 0}, {-1 / 0}, {1e300, -1e300}, {-1}, {256}, {255.9}, {-0.5}, {3e9}, {-3e9}, {{}}, {print},
  }
  local compared = 0
  for name in pairs(members) do
    for _, makeSelf in ipairs(selves) do
      for _, args in ipairs(argumentLists) do
        local n = table.maxn(args)
        local a, b = makeSelf(), makeSelf()
        local expected = outcome(bindings[name], a, unpack(args, 1, n))
        local got = outcome(fast[name], b, unpack(args, 1, n))
        if a == dead or type(a) ~= "userdata" then
          assert(got == expected, name .. ": " .. got .. " ~= " .. expected)
        else
          -- distinct fresh objects: compare everything but the object's own address
          assert(got:gsub("0x%x+", "") == expected:gsub("0x%x+", ""), name .. ": " .. got .. " ~= " .. expected)
        end
        compared = compared + 1
      end
    end
  end
  assert(compared > 2000)
end)

test("a compiled loop that meets a destroyed node raises invalid 'self'", function()
  local nodes = {}
  for i = 1, 300 do nodes[i] = Node:create() end
  for _, node in ipairs(nodes) do node:retain() end
  local dead = destroyedNode()
  local function move(list)
    local total = 0
    for i = 1, #list do
      list[i]:setPosition(i, i * 2)
      list[i]:setRotation(i)
      total = total + list[i]:getPositionY()
    end
    return total
  end
  for _ = 1, 20 do move(nodes) end    -- hot: the loop runs as a trace
  assert(nodes[300]:getPositionX() == 300 and nodes[300]:getRotation() == 300)
  local list = {}
  for i = 1, 300 do list[i] = nodes[i] end
  list[301] = dead
  local ok, message = pcall(move, list)
  assert(not ok and message:find("invalid 'self' in function 'setPosition'", 1, true), message)
  -- an object of another class, through the class's function as a script may call it
  local setPosition = Node.setPosition
  local function place(objects)
    for i = 1, #objects do setPosition(objects[i], i, i) end
  end
  list[301] = nil
  for _ = 1, 20 do place(list) end
  list[301] = Director:getInstance():getScheduler()
  ok, message = pcall(place, list)
  assert(not ok and message:find("argument #1 is 'Scheduler'; 'Node' expected", 1, true), message)
  for _, node in ipairs(nodes) do node:release() end
end)

test("jit.off(true) still names the calling function", function()
  local function interpreted()
    jit.off(true)
    return jit.status() and Node.setPosition ~= nil
  end
  assert(interpreted() == true)       -- the engine stays on: only this function is left out
  assert(not hasFFI or debug.getinfo(Node.setPosition, "S").what == "Lua")
end)
