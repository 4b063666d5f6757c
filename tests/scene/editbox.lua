-- The edit box through the real JVM: a tap asks the Lua handler, then the host's dialog; the host's
-- answers come back as events; backgrounds, settings and the late answer of a destroyed box.
local t = require "testlib"

local function newBox(scene)
  local box = EditBox:create(Size(200, 40))
  box:setPosition(Point(480, 320))
  box:setPlaceHolder("user name")
  scene:addChild(box)
  return box
end

-- A tap in the middle of the box (surface pixels, origin at the top left).
local function tap()
  host.touch("began", 0, 480, 320)
  host.touch("ended", 0, 480, 320)
end

test("a handler that says yes to began opens the dialog with the placeholder and the text", function()
  local scene = t.newScene()
  local box = newBox(scene)
  box:setText("old")
  local events = {}
  box:registerScriptEditBoxHandler(function(event, sender)
    events[#events + 1] = event
    assert(sender == box, "the handler gets the box")
    return event == "began"
  end)
  tap()
  assert(events[1] == "began", tostring(events[1]))
  local d = host.lastDialog()
  assert(d, "the host was asked for a dialog")
  assert(d.title == "user name" and d.content == "old", d.title .. "/" .. d.content)
  -- the defaults: single line, capitals for all characters, default return, no limit, top
  assert(d.inputMode == 6 and d.inputFlag == 4 and d.returnType == 0 and d.maxLength == -1 and d.inputPosType == 0)

  host.dialogAnswer("abc")
  assert(box:getText() == "abc")
  assert(table.concat(events, ",") == "began,changed,ended,return", table.concat(events, ","))
end)

test("a handler that returns nothing keeps the dialog closed", function()
  local scene = t.newScene()
  local box = newBox(scene)
  box:setText("second")
  local began = 0
  box:registerScriptEditBoxHandler(function(event) if event == "began" then began = began + 1 end end)
  tap()
  assert(began == 1)
  assert(host.lastDialog().content ~= "second", "no dialog was asked for")
  -- without a handler the dialog always opens
  box:unregisterScriptEditBoxHandler()
  tap()
  assert(host.lastDialog().content == "second")
end)

test("the settings reach the dialog in their order", function()
  local scene = t.newScene()
  local box = newBox(scene)
  box:setInputMode(kEditBoxInputModeEmailAddr)
  box:setInputFlag(kEditBoxInputFlagPassword)
  box:setReturnType(kKeyboardReturnTypeGo)
  box:setMaxLength(8)
  box:setInputPosType(kIputPosBottomChange)
  assert(box:getReturnType() == 4 and box:getMaxLength() == 8)
  tap()
  local d = host.lastDialog()
  assert(d.inputMode == 1 and d.inputFlag == 0 and d.returnType == 4 and d.maxLength == 8 and d.inputPosType == 1)
  assert(kIputPosBottomChange == 1 and kEditBoxInputFlagInitialCapsAllCharacters == 4)
end)

test("the keyboard height is kept and reported", function()
  local scene = t.newScene()
  local box = newBox(scene)
  local events = {}
  box:addEditBoxEventListener(function(event) events[#events + 1] = event; return 1 end)
  assert(box:getImeHeight() == 0)
  tap()
  host.keyboardHeight(300)
  assert(box:getImeHeight() == 300)
  assert(events[#events] == "imeheight")
end)

test("adding a listener twice keeps the second; removing leaves none", function()
  local scene = t.newScene()
  local box = newBox(scene)
  local first, second = 0, 0
  box:addEditBoxEventListener(function() first = first + 1; return 1 end)
  box:addEditBoxEventListener(function() second = second + 1; return 1 end)
  tap()
  host.dialogAnswer("x")
  assert(first == 0 and second == 4, first .. " " .. second)
  box:removeEditBoxEventListener()
  tap()
  host.dialogAnswer("y")
  assert(second == 4 and box:getText() == "y")
end)

test("the default background is present but transparent, and takes the setters", function()
  local scene = t.newScene()
  local box = newBox(scene)
  local bg = box:getBackground()
  assert(bg, "a default background")
  assert(bg:getOpacity() == 0)
  assert(bg:getParent() == box)
  box:setBackgroundOpacity(128)
  assert(bg:getOpacity() == 128)
  box:setBackgroundOpacity(256 + 7) -- low 8 bits
  assert(bg:getOpacity() == 7)
  box:setBackgroundColor(255, 0, 300)
  local c = bg:getColor()
  assert(c.r == 255 and c.g == 0 and c.b == 44)
  box:showBackground(false)
  assert(not bg:isVisible())
  local other = NineSliceSprite:create()
  other:setContentSize(Size(50, 20))
  box:setBackground(other)
  assert(box:getBackground() == other and bg:getParent() == nil)
  assert(box:getContentSize().width == 50)
end)

test("an answer after the box is gone is dropped", function()
  local scene = t.newScene()
  local box = newBox(scene)
  local calls = 0
  box:registerScriptEditBoxHandler(function() calls = calls + 1; return 1 end)
  tap()
  assert(calls == 1)
  box:removeFromParentAndCleanup(true)
  box = nil
  collectgarbage()
  frame(2) -- the autorelease pool lets the box go
  host.dialogAnswer("late")
  host.keyboardHeight(100)
  assert(calls == 1)
  assert(t.logged("editbox: a dialog answer came after its edit box was gone; dropped"))
  assert(t.logged("editbox: a keyboard height came after its edit box was gone; dropped"))
end)

test("bad text: invalid UTF-8, zero bytes, empty and a megabyte", function()
  local scene = t.newScene()
  local box = newBox(scene)
  box:registerScriptEditBoxHandler(function() return 1 end)
  tap()
  host.dialogAnswer("a\255b")
  assert(#box:getText() > 0)
  host.dialogAnswer("")
  assert(box:getText() == "")
  local big = string.rep("w", 1024 * 1024)
  box:setText(big)
  assert(#box:getText() == #big)
  tap()
  assert(#host.lastDialog().content == #big)
  host.dialogAnswer("x\0y") -- zero bytes stop the text, as a C string
  assert(box:getText() == "x" or box:getText() == "x\0y")
  t.expectError("error in function 'setText'.", box.setText, box, nil)
  frame(1) -- it draws
end)
