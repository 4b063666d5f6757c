-- The tolua++ runtime table is reachable by scripts: its functions refuse arguments of the wrong
-- kind with a Lua error instead of handing them to the runtime, and their proper uses still work.

local function expectError(pattern, fn, ...)
  local ok, message = pcall(fn, ...)
  assert(not ok, "expected an error matching " .. pattern)
  assert(string.find(message, pattern, 1, true),
         "error '" .. tostring(message) .. "' does not contain '" .. pattern .. "'")
end

local proxy = newproxy(true)                -- a userdata of no size with a metatable of its own

-- Each row: the function, its arguments, and what the error names. Every one of these reached the
-- runtime unchecked and crashed the VM or read memory that the value does not have.
local hostile = {
  {"inherit", {2}, "bad argument #1 to 'tolua.inherit' (table expected, got 'number')"},
  {"inherit", {{}, 2}, "bad argument #2 to 'tolua.inherit' (tolua object expected, got 'number')"},
  {"inherit", {{}}, "got '[no object]'"},
  {"inherit", {{}, io.stdout}, "got '[undefined]'"},
  {"setpeer", {Point(), 255}, "bad argument #2 to 'tolua.setpeer' (table or nil expected, got 'number')"},
  {"setpeer", {}, "bad argument #1 to 'tolua.setpeer' (tolua object expected, got '[no object]')"},
  {"setpeer", {"x", {}}, "got 'string'"},
  {"setpeer", {proxy, {}}, "got '[undefined]'"},
  {"getpeer", {}, "bad argument #1 to 'tolua.getpeer' (tolua object expected"},
  {"getpeer", {12}, "got 'number'"},
  {"takeownership", {proxy}, "bad argument #1 to 'tolua.takeownership' (tolua object expected"},
  {"takeownership", {io.stdout}, "got '[undefined]'"},
  {"takeownership", {Node:create()}, "'Node' has no collector"},
  {"releaseownership", {proxy}, "bad argument #1 to 'tolua.releaseownership' (tolua object expected"},
  {"releaseownership", {}, "got '[no object]'"},
  {"cast", {io.stdout, "Node"}, "bad argument #1 to 'tolua.cast' (tolua object or nil expected, got '[undefined]')"},
  {"cast", {proxy, "Node"}, "got '[undefined]'"},
  {"cast", {Point(), 3}, "bad argument #2 to 'tolua.cast' (type name expected, got 'number')"},
  {"cast", {Point(), "FILE*"}, "'FILE*' is not a bound type"},
  {"cast", {Point(), "NoSuchType"}, "'NoSuchType' is not a bound type"},
  {"cast", {Point(), "Node"}, "'Point' and 'Node' are not in one class chain"},
  {"type", {}, "bad argument #1 to 'tolua.type' (value expected, got '[no object]')"},
}

test("every function of the runtime table refuses arguments of the wrong kind", function()
  local covered = {}
  for _, row in ipairs(hostile) do
    local name, args, pattern = row[1], row[2], row[3]
    expectError(pattern, tolua[name], unpack(args, 1, table.maxn(args)))
    covered[name] = true
  end
  -- a function that a newer runtime adds must be checked (and listed here) before scripts see it
  for name in pairs(tolua) do
    assert(covered[name], "tolua." .. name .. " has no argument checks")
  end
end)

test("a light userdata is not an object", function()
  local node = Node:create()                    -- pushed with tracking: its pointer is in the registry
  local light = debug.getregistry().toluafix_refid_ptr_mapping[node:luaId()]
  assert(type(light) == "userdata" and getmetatable(light) == nil, "no light userdata for the node")
  expectError("tolua object or nil expected", tolua.cast, light, "Node")
  expectError("tolua object expected", tolua.setpeer, light, {})
  expectError("tolua object expected", tolua.inherit, {}, light)
  expectError("tolua object expected", tolua.releaseownership, light)
end)

test("type, cast, peers, inherit and ownership still work", function()
  local node = Node:create()
  node:setTag(42)
  assert(tolua.type(node) == "Node")
  assert(tolua.type(2) == "number")
  assert(tolua.type(Node) == "class Node", tolua.type(Node))

  assert(tolua.cast(nil, "Node") == nil)
  assert(rawequal(tolua.cast(node, "Node"), node))
  local asObject = tolua.cast(node, "Object")   -- up the chain keeps the more derived userdata
  assert(asObject ~= nil and asObject:objectId() == node:objectId())
  local scene = Scene:create()
  scene:addChild(node)
  assert(tolua.cast(node:getParent(), "Scene"):objectId() == scene:objectId())

  local point = Point(1, 2)
  local peer = {label = "p"}
  tolua.setpeer(point, peer)
  assert(rawequal(tolua.getpeer(point), peer))
  assert(point.label == "p" and point.x == 1)
  tolua.setpeer(point, nil)
  assert(tolua.getpeer(point) == nil)

  local standIn = {}
  tolua.inherit(standIn, node)
  assert(Node.getTag(standIn) == 42)

  local owned = Point:new(3, 4)                 -- `new` is not collected until ownership moves
  assert(tolua.takeownership(owned) == true)
  assert(tolua.takeownership(owned) == false)   -- already owned
  assert(tolua.releaseownership(owned) == true)
  owned:delete()
end)
