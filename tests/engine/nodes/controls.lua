-- Controls driven by real touches: the event bitmask sequence of each touch path, states, handlers
-- per event, and the switch.
local t = require "testlib"

local names = {
  [kControlEventTouchDown] = "down", [kControlEventTouchDragInside] = "dragInside",
  [kControlEventTouchDragOutside] = "dragOutside", [kControlEventTouchDragEnter] = "dragEnter",
  [kControlEventTouchDragExit] = "dragExit", [kControlEventTouchUpInside] = "upInside",
  [kControlEventTouchUpOutside] = "upOutside", [kControlEventTouchCancel] = "cancel",
  [kControlEventValueChanged] = "valueChanged",
}
local ALL = 511

local function newButton(scene)
  local button = ControlButton:create("OK", "DejaVu Sans", 30)
  button:setPosition(Point(480, 320))
  scene:addChild(button)
  local events = {}
  button:addHandleOfControlEvent(function(event, sender)
    assert(sender == button or sender ~= nil)
    events[#events + 1] = names[event] or tostring(event)
  end, ALL)
  return button, events
end

-- Touch paths in surface pixels: "in" is the button's centre, "out" far from it.
local IN, OUT = {480, 320}, {900, 40}
local function run(path)
  for _, step in ipairs(path) do
    local at = step[2]
    host.touch(step[1], 0, at[1], at[2])
  end
end

test("touch paths give their control events in order", function()
  assert(kControlEventTouchDown == 1 and kControlEventValueChanged == 256 and kControlStateSelected == 8)
  local cases = {
    {"tap", {{"began", IN}, {"ended", IN}}, "down,upInside"},
    {"drag out and release outside", {{"began", IN}, {"moved", OUT}, {"moved", OUT}, {"ended", OUT}},
     "down,dragExit,dragOutside,upOutside"},
    {"drag out and back in", {{"began", IN}, {"moved", OUT}, {"moved", IN}, {"moved", IN}, {"ended", IN}},
     "down,dragExit,dragEnter,dragInside,upInside"},
    {"cancel", {{"began", IN}, {"moved", IN}, {"cancelled", IN}}, "down,dragInside,cancel"},
    {"a touch that begins outside", {{"began", OUT}, {"ended", IN}}, ""},
  }
  for _, c in ipairs(cases) do
    local scene = t.newScene()
    local button, events = newButton(scene)
    run(c[2])
    assert(table.concat(events, ",") == c[3], c[1] .. ": " .. table.concat(events, ","))
    assert(not button:isPushed() and not button:isHighlighted(), c[1])
  end
end)

test("states, titles per state and a disabled button", function()
  local scene = t.newScene()
  local button, events = newButton(scene)
  assert(button:getState() == kControlStateNormal)
  button:setTitleForState("Pressed", kControlStateHighlighted)
  button:setTitleColorForState(Color3B(255, 0, 0), kControlStateHighlighted)
  assert(button:getTitleForState(kControlStateSelected) == "OK", "falls back to the normal title")
  host.touch("began", 0, IN[1], IN[2])
  assert(button:isHighlighted() and button:isPushed())
  assert(button:getCurrentTitle() == "Pressed")
  assert(button:getCurrentTitleColor().r == 255 and button:getCurrentTitleColor().g == 0)
  assert(button:getScale() > 1, "zooms on touch down")
  host.touch("ended", 0, IN[1], IN[2])
  assert(button:getCurrentTitle() == "OK" and button:getScale() == 1)
  button:setEnabled(false)
  assert(button:getState() == kControlStateDisabled and not button:isEnabled())
  run({{"began", IN}, {"ended", IN}})
  assert(#events == 2, "a disabled button takes no touch")
  button:setEnabled(true)
  button:setSelected(true)
  assert(button:isSelected() and button:getState() == kControlStateSelected)
  -- handlers are per event: removing one leaves the others
  button:removeHandleOfControlEvent(kControlEventTouchDown)
  run({{"began", IN}, {"ended", IN}})
  assert(events[#events] == "upInside" and events[#events - 1] ~= "down")
  button:sendActionsForControlEvents(kControlEventValueChanged + kControlEventTouchCancel)
  assert(events[#events - 1] == "cancel" and events[#events] == "valueChanged")
end)

test("margins, preferred size and labels per state", function()
  local scene = t.newScene()
  local button = newButton(scene)
  local label = button:getTitleLabel()
  local size = button:getContentSize()
  local ls = label:getContentSize()
  assert(size.width == ls.width + 2 * button:getHorizontalOrigin(), size.width)
  button:setMargins(5, 3)
  assert(button:getContentSize().height == ls.height + 6)
  button:setPreferredSize(Size(300, 80))
  assert(button:getContentSize().width == 300 and not button:doesAdjustBackgroundImage())
  button:setTitleTTFForState("DejaVu Sans Mono", kControlStateHighlighted)
  assert(button:getTitleTTFForState(kControlStateHighlighted) == "DejaVu Sans Mono")
  button:setTitleTTFSizeForState(40, kControlStateHighlighted)
  assert(button:getTitleTTFSizeForState(kControlStateHighlighted) == 40)
  assert(button:getBackgroundSpriteForState(kControlStateNormal) == button:getBackgroundSprite())
  local bg = NineSliceSprite:create()
  button:setBackgroundSpriteForState(bg, kControlStateDisabled)
  button:setEnabled(false)
  assert(button:getBackgroundSprite() == bg)
  assert(button:getTitleBMFontForState(kControlStateNormal) == "")
  frame(1)
end)

-- Solid pictures for the switch's parts, made with a render target.
local function picture(name, w, h, r, g, b)
  local target = RenderTexture:create(w, h)
  target:beginWithClear(r, g, b, 1)
  target["end"](target)
  local path = FileUtils:getInstance():getWritablePath() .. name
  assert(target:saveToFile(path))
  return Sprite:create(path)
end

test("the switch flips on a tap, follows a drag and reports value changes", function()
  local scene = t.newScene()
  local sw = ControlSwitch:create(picture("mask.png", 80, 30, 1, 1, 1), picture("on.png", 80, 30, 0, 1, 0),
                                  picture("off.png", 80, 30, 1, 0, 0), picture("thumb.png", 30, 30, 1, 1, 1))
  assert(sw, "a switch")
  sw:setPosition(Point(480, 320))
  scene:addChild(sw)
  local changes = {}
  sw:addHandleOfControlEvent(function(event, sender) changes[#changes + 1] = sender:isOn() end,
                             kControlEventValueChanged)
  assert(sw:isOn())
  run({{"began", IN}, {"ended", IN}})
  assert(not sw:isOn() and not sw:hasMoved())
  -- a drag to the right far enough turns it on
  run({{"began", {470, 320}}, {"moved", {490, 320}}, {"moved", {530, 320}}, {"ended", {530, 320}}})
  assert(sw:isOn() and sw:hasMoved())
  -- a short drag back leaves it on (the slider stays nearer the on side)
  run({{"began", {480, 320}}, {"moved", {470, 320}}, {"ended", {470, 320}}})
  assert(sw:isOn() and sw:hasMoved())
  sw:setOn(false)
  sw:setOn(true, true)
  assert(table.concat({tostring(changes[1]), tostring(changes[2]), tostring(changes[3]), tostring(changes[4]),
                       tostring(changes[5])}, ",") == "false,true,true,false,true")
  frame(1)
end)

test("colour records and utilities", function()
  local c = RGBA()
  c.r, c.g, c.b, c.a = 0, 0, 1, 1
  local hsv = ControlUtils:HSVfromRGB(c)
  assert(hsv.h == 240 and hsv.s == 1 and hsv.v == 1)
  local back = ControlUtils:RGBfromHSV(hsv)
  assert(back.b == 1 and back.r == 0)
  local u = ControlUtils:RectUnion(Rect(0, 0, 1, 1), Rect(2, 2, 1, 1))
  assert(u.size.width == 3)
end)
