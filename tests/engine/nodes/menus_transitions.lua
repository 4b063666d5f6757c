-- Menus fed by host touches (priority, swallowing, selection, toggles) and scene transitions
-- (the order of the scenes' lifecycle events, the hand-over, touches held back meanwhile).
local t = require "testlib"
local director = Director:getInstance()

local function toPixels(x, y)
  local scale = director:getContentScaleFactor()
  return x * scale, (director:getWinSize().height - y) * scale
end

local function tap(id, x, y, endX, endY)
  local px, py = toPixels(x, y)
  host.touch("began", id, px, py)
  if endX then
    px, py = toPixels(endX, endY)
    host.touch("moved", id, px, py)
  end
  host.touch("ended", id, px, py)
end

-- A 40 x 40 picture.
local function picture()
  local target = RenderTexture:create(40, 40)
  target:clear(1, 0, 0, 1)
  return Sprite:createWithTexture(target:getTexture())
end

test("a menu item is activated by a tap on it and swallows it", function()
  local scene = t.newScene()
  local behind = {}
  local layer = Layer:create()
  layer:registerScriptTouchHandler(function(event) behind[#behind + 1] = event return true end, false, 0, true)
  layer:setTouchEnabled(true)
  scene:addChild(layer)

  local taps = {}
  local item = MenuItemSprite:create(picture(), picture())
  item:registerScriptTapHandler(function(tag, sender)
    taps[#taps + 1] = tag
    assert(sender == item)
  end)
  item:setTag(5)
  local menu = Menu:create()
  menu:addChild(item)
  scene:addChild(menu)
  local size = director:getWinSize()
  local cx, cy = size.width / 2, size.height / 2

  tap(1, cx + 10, cy - 10)
  assert(#taps == 1 and taps[1] == 5, "taps " .. #taps)
  assert(#behind == 0, "the menu swallows its touches")

  -- Outside the item the menu claims nothing: the layer behind gets it.
  tap(2, cx + 30, cy)
  assert(#taps == 1 and #behind == 2, "behind " .. #behind)

  -- Pressed, the item is selected; dragged off and released, it is not activated.
  local px, py = toPixels(cx, cy)
  host.touch("began", 3, px, py)
  assert(item:isSelected())
  assert(item:getSelectedImage():isVisible() and not item:getNormalImage():isVisible())
  px, py = toPixels(cx + 60, cy)
  host.touch("moved", 3, px, py)
  assert(not item:isSelected())
  host.touch("ended", 3, px, py)
  assert(#taps == 1)

  -- Disabled items take no touches.
  item:setEnabled(false)
  tap(4, cx, cy)
  assert(#taps == 1 and #behind == 4)
end)

test("a label item grows while pressed, greys out when disabled and is activated by a tap", function()
  local scene = t.newScene()
  local label = LabelTTF:create("Start", "", 24)
  local item = MenuItemLabel:create(label)
  assert(rawequal(item:getLabel(), label))
  assert(item:getContentSize().width == label:getContentSize().width)
  local taps = 0
  item:registerScriptTapHandler(function() taps = taps + 1 end)
  local menu = Menu:create()
  menu:addChild(item)
  scene:addChild(menu)
  local size = director:getWinSize()
  local cx, cy = size.width / 2, size.height / 2

  local px, py = toPixels(cx, cy)
  host.touch("began", 1, px, py)
  assert(math.abs(item:getScale() - 1.2) < 1e-6, "pressed scale " .. item:getScale())
  host.touch("ended", 1, px, py)
  assert(item:getScale() == 1 and taps == 1)

  item:setEnabled(false)
  local grey = label:getColor()
  assert(grey.r == 126 and grey.g == 126 and grey.b == 126)
  tap(2, cx, cy)
  assert(taps == 1)
  item:setEnabled(true)
  assert(label:getColor().r == 255)
  assert(MenuItemLabel:create(nil) == nil)
end)

test("a toggle steps through its items", function()
  local scene = t.newScene()
  local toggle = MenuItemToggle:create()
  toggle:addSubItem(MenuItemSprite:create(picture(), nil))
  toggle:addSubItem(MenuItemSprite:create(picture(), nil))
  toggle:addSubItem(MenuItemSprite:create(picture(), nil))
  local seen = {}
  toggle:registerScriptTapHandler(function() seen[#seen + 1] = toggle:getSelectedIndex() end)
  local menu = Menu:create()
  menu:addChild(toggle)
  scene:addChild(menu)
  local size = director:getWinSize()
  for i = 1, 4 do tap(10 + i, size.width / 2, size.height / 2) end
  assert(table.concat(seen, ",") == "1,2,0,1", table.concat(seen, ","))
end)

test("items laid out in a column and a row", function()
  t.newScene()
  local menu = Menu:create()
  local a, b = MenuItemSprite:create(picture(), nil), MenuItemSprite:create(picture(), nil)
  menu:addChild(a)
  menu:addChild(b)
  menu:alignItemsVertically(10)
  assert(a:getPositionY() == 25 and b:getPositionY() == -25, a:getPositionY() .. " " .. b:getPositionY())
  menu:alignItemsHorizontally(0)
  assert(a:getPositionX() == -20 and b:getPositionX() == 20)
end)

-- Runs a transition of `kind` from a fresh scene to another and returns both scenes' events.
local function transition(make)
  local from = t.newScene()
  local to = Scene:create()
  local events = {}
  from:registerScriptHandler(function(event) events[#events + 1] = "from:" .. event end)
  to:registerScriptHandler(function(event) events[#events + 1] = "to:" .. event end)
  local tr = make(to)
  assert(tr, "no transition")
  director:replaceScene(tr)
  frame(1)
  assert(director:getRunningScene() == tr)
  assert(not TouchDispatcher:getInstance():isDispatchEvents(), "touches go on during the transition")
  frame(40) -- 0.5 s and a few frames more
  assert(director:getRunningScene() == to, "the transition did not hand over")
  assert(TouchDispatcher:getInstance():isDispatchEvents())
  assert(to:getPositionX() == 0 and to:getPositionY() == 0)
  return table.concat(events, " ")
end

test("transitions hand over with the lifecycle in order", function()
  local expected = "from:exitTransitionStart to:enter from:exit from:cleanup to:enterTransitionFinish"
  local kinds = {
    function(s) return TransitionFade:create(0.5, s) end,
    function(s) return TransitionFade:create(0.5, s, Color3B(255, 255, 255)) end,
    function(s) return TransitionMoveIn:create(0.5, s, kTransitionFromRight) end,
    function(s) return TransitionSlideIn:create(0.5, s, kTransitionFromTop) end,
    function(s) return TransitionCrossFade:create(0.5, s) end,
  }
  for i, make in ipairs(kinds) do
    local events = transition(make)
    assert(events == expected, "kind " .. i .. ": " .. events)
  end
end)

test("a transition to the running scene is refused", function()
  local scene = t.newScene()
  assert(TransitionFade:create(1, scene) == nil)
  assert(TransitionFade:create(1, nil) == nil)
  -- A zero duration finishes at once.
  local to = Scene:create()
  director:replaceScene(TransitionFade:create(0, to))
  frame(3)
  assert(director:getRunningScene() == to)
end)
