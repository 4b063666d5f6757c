-- A game for the clipping test through the player's surfaces (200x100): green inside a clipping
-- node whose stencil covers the left half, and inside it an inverted clipping node, its stencil the
-- upper left quarter, with blue everywhere but there. The right half stays black.
local director = Director:getInstance()
local scene = Scene:create()

local function rect(x0, y0, x1, y1)
  local node = DrawNode:create()
  node:drawPolygon({ Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1) }, Color4F(1, 1, 1, 1), 0, Color4F())
  return node
end

local outer = ClippingNode:create(rect(0, 0, 100, 100))
outer:addChild(LayerColor:create(Color4B(0, 255, 0, 255)))
local inner = ClippingNode:create(rect(0, 50, 50, 100))
inner:setInverted(true)
inner:addChild(LayerColor:create(Color4B(0, 0, 255, 255)))
outer:addChild(inner)
scene:addChild(outer)
director:runWithScene(scene)
