-- Member look-up on bound objects: a peer's value comes first, then each class up the chain, then
-- field getters; members that scripts add, replace or remove in any class at run time are seen by
-- objects that looked the name up before. The self and argument tests accept derived classes and
-- keep refusing other types after they have accepted one.
local t = require "testlib"

test("a peer's value wins over a method; without it the method is back", function()
  local sprite = Sprite:create()
  sprite:setPosition(1, 2)                                  -- the method is now cached
  tolua.setpeer(sprite, {setPosition = function() return "peer" end})
  assert(sprite:setPosition() == "peer")

  -- a peer with its own __index (Lua classes over a bound object) is read as a table is
  local base = {describe = function() return "from the peer's class" end}
  tolua.setpeer(sprite, setmetatable({}, {__index = base}))
  assert(sprite:describe() == "from the peer's class")
  sprite:setPosition(3, 4)
  assert(sprite:getPositionX() == 3)

  tolua.setpeer(sprite, nil)
  assert(sprite.describe == nil)

  debug.setfenv(sprite, {getPositionX = function() return "env" end})   -- the peer by another name
  assert(sprite:getPositionX() == "env")
  debug.setfenv(sprite, debug.getregistry())                -- what no peer is to the runtime
  assert(sprite:getPositionX() == 3)
end)

test("unknown names are stored in a peer and read back; fields go through their accessors", function()
  local node = Node:create()
  assert(node.tagName == nil)
  node.tagName = "hero"
  assert(node.tagName == "hero")
  assert(tolua.getpeer(node).tagName == "hero")
  node.setTag = function() return "own" end                 -- shadows the method for this object only
  assert(node:setTag(5) == "own")
  assert(Node:create():setTag(5) == nil)
  assert(node[1] == nil)

  local point = Point(3, 4)
  assert(point.x == 3 and point.y == 4)
  point.x = 7
  assert(point.x == 7)                                      -- the getter is remembered now
  rawset(Point, "x", "shadow")                              -- a class entry comes before its getters
  assert(point.x == "shadow")
  rawset(Point, "x", nil)
  assert(point.x == 7)
  t.expectError("value is 'string'; 'number' expected.", function() point.y = "no" end)
end)

test("members added, replaced or removed in a class after use are seen by derived objects", function()
  local layer = LayerColor:create()                         -- LayerColor < Layer < Node < Object
  layer:setPosition(5, 6)
  layer:getTag()

  function Node:brandNew() return "new" end                 -- a new key by assignment
  assert(layer:brandNew() == "new")
  rawset(Object, "fromTheRoot", function() return "root" end)
  assert(layer:fromTheRoot() == "root")

  local bound = Node.setPosition
  Node.setPosition = function(self, x) return "replaced " .. x end
  assert(layer:setPosition(1) == "replaced 1")

  rawset(Layer, "setPosition", function() return "layer's own" end)   -- shadows the cached owner
  assert(layer:setPosition() == "layer's own")
  rawset(Layer, "setPosition", nil)
  Node.setPosition = bound
  layer:setPosition(8, 9)
  assert(layer:getPositionX() == 8)

  Node.getTag = nil                                         -- removed where it was found
  assert(layer.getTag == nil)
end)

test("tolua.cast keeps the object's methods; type tests still refuse other types", function()
  local sprite = Sprite:create()
  local asNode = tolua.cast(sprite, "Node")
  asNode:setPosition(2, 3)
  assert(asNode:getPositionX() == 2)
  sprite:setFlipX(true)                                     -- a Sprite passes its own test

  local node = Node:create()
  t.expectError("argument #1 is 'Node'; 'Sprite' expected.", Sprite.setFlipX, node, true)
  t.expectError("argument #1 is 'Point'; 'Node' expected.", Node.setPosition, Point(1, 2), 1, 2)
  t.expectError("argument #2 is 'Node'; 'Texture2D' expected.", sprite.setTexture, sprite, node)
  node:setPosition(4, 5)                                     -- and a base passes the base's test
  assert(node:getPositionX() == 4)
end)
