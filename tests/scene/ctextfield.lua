-- CTextField through the input method: typing, the byte budget cut, "\n" and the placeholder.
local t = require "testlib"

local function valid(s)
  local i, n = 1, #s
  while i <= n do
    local c = s:byte(i)
    local len = c < 0x80 and 1 or (c >= 0xC2 and c < 0xE0) and 2 or (c >= 0xE0 and c < 0xF0) and 3 or
                (c >= 0xF0 and c < 0xF5) and 4 or nil
    if not len or i + len - 1 > n then return false end
    for k = i + 1, i + len - 1 do
      local b = s:byte(k)
      if b < 0x80 or b > 0xBF then return false end
    end
    i = i + len
  end
  return true
end

local function newField(scene)
  local field = CTextField:create("name", "DejaVu Sans", 20)
  field:setPosition(Point(100, 300))
  scene:addChild(field)
  field:onEnter()
  field:openIME()
  return field
end

test("typed text arrives through the input method and backspace deletes a character", function()
  local scene = t.newScene()
  local field = newField(scene)
  host.type("abc")
  assert(field:getString() == "abc")
  assert(not t.logged("str_test = abc"))
  host.type("中")
  assert(field:getCharCount() == 4)
  host.backspace()
  assert(field:getString() == "abc")
end)

test("the byte budget cut keeps whole characters", function()
  local scene = t.newScene()
  local cases = {
    -- present text, typed text, expected text, expected log line or false
    {string.rep("x", 255), "abcd", string.rep("x", 255) .. "a", "str_test = a"},
    {string.rep("x", 256), "z", string.rep("x", 256), false},
    {string.rep("中", 85), "文字", string.rep("中", 85), "str_test = "}, -- 255 + 6: room 1, no whole character
    {string.rep("x", 252), "中中", string.rep("x", 252) .. "中", "str_test = 中"},
    {string.rep("x", 254), "é", string.rep("x", 254) .. "é", false}, -- fits: no cut
    {string.rep("x", 253), "éé", string.rep("x", 253), "str_test = "}, -- rounded 255: room 1, é has 2 bytes
  }
  for i, c in ipairs(cases) do
    local field = newField(scene)
    field:setString(c[1])
    host.type(c[2])
    assert(field:getString() == c[3], "case " .. i .. ": " .. #field:getString() .. " bytes")
    assert(valid(field:getString()), "case " .. i .. ": not UTF-8")
    if c[4] then assert(t.logged(c[4]), "case " .. i .. ": no '" .. c[4] .. "'") end
    field:closeIME()
  end
end)

test("a full field refuses more and the insert flag's check is the character count", function()
  local scene = t.newScene()
  local field = newField(scene)
  field:setString(string.rep("y", 256))
  assert(field:onTextFieldInsertText(field, "z", 1) == true)
  field:setString("y")
  assert(field:onTextFieldInsertText(field, "z", 1) == false)
  assert(field:onTextFieldAttachWithIME(field) == false and field:onTextFieldDeleteBackward(field, "y", 1) == false)
end)

test("newline in an empty field shows the placeholder and closes the keyboard", function()
  local scene = t.newScene()
  local field = newField(scene)
  host.type("\n")
  assert(field:getString() == "")
  assert(field:getPlaceHolder() == "name")
  host.type("after") -- detached: nothing arrives
  assert(field:getString() == "")
  field:openIME()
  host.type("ok\n")
  assert(field:getString() == "ok")
  host.type("more")
  assert(field:getString() == "ok", "the newline detached the field")
end)

test("setPswText masks the display only", function()
  local scene = t.newScene()
  local field = newField(scene)
  host.type("abc")
  field:setPswText("abc")
  assert(field:getString() == "abc")
  field:setPswText("") -- empty text: no asterisks, no crash
end)

test("create with a placeholder anchors the field at its left middle", function()
  local with = CTextField:create("p", "DejaVu Sans", 20)
  local a = with:getAnchorPoint()
  assert(a.x == 0 and a.y == 0.5 and with:getHorizontalAlignment() == kTextAlignmentLeft)
  -- a missing font falls back to the default one
  assert(CTextField:create("p", "/no/such/font.ttf", 20))
end)

test("bad input: invalid UTF-8, zero bytes, a megabyte, empty", function()
  local scene = t.newScene()
  local field = newField(scene)
  host.type("a\255\254b")
  host.type("c\0d")
  host.type("")
  field:insertText("", 0)
  local big = string.rep("m", 1024 * 1024)
  host.type(big)
  assert(#field:getString() <= 256)
  for _ = 1, 300 do host.backspace() end
  assert(field:getString() == "")
  frame(1)
end)

test("a field made with new has no label yet and still takes calls", function()
  local bare = CTextField:new()
  bare:onEnter()
  bare:insertText("abc", 3)
  bare:deleteBackward()
  bare:setPswText("xy")
  assert(bare:getString() == "ab")
  bare:delete()
  local collected = CTextField:new_local()
  collected:insertText("q", 1)
  collected = nil
  collectgarbage()
end)
