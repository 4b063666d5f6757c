-- Form: a sign-in screen with labels in two scripts (Latin and CJK), an edit box that opens the
-- host's text dialog for the user name, a password field typed through the input method and shown
-- as asterisks, a "remember me" switch and a button that signs in.
local director = Director:getInstance()
local size = director:getWinSize()
local files = FileUtils:getInstance()

-- Solid pictures for the widgets' parts, drawn once into the writable folder.
local function picture(name, w, h, r, g, b, a)
  local path = files:getWritablePath() .. name
  local target = RenderTexture:create(w, h)
  target:beginWithClear(r, g, b, a or 1)
  target["end"](target)
  target:saveToFile(path)
  return path
end

local scene = Scene:create()
local layer = LayerColor:create(Color4B(30, 36, 52, 255))
scene:addChild(layer)

local function label(text, size_, x, y, color)
  local l = LabelTTF:create(text, "DejaVu Sans", size_)
  l:setPosition(x, y)
  if color then l:setColor(color) end
  layer:addChild(l)
  return l
end

label("Sign in", 40, size.width / 2, size.height - 70)
label("登录", 36, size.width / 2, size.height - 120, Color3B(255, 210, 120))
label("User 用户名", 24, 250, 420)
label("Password 密码", 24, 250, 340)
label("Remember me 记住我", 24, 250, 260)
local status = label("", 22, size.width / 2, 90, Color3B(160, 220, 160))

-- The user name: an edit box on a light nine-slice background; a tap opens the host's dialog.
local fieldPicture = picture("field.png", 12, 12, 0.85, 0.88, 0.95)
local userBox = EditBox:create(Size(320, 48), NineSliceSprite:create(fieldPicture))
userBox:setPosition(Point(600, 420))
userBox:setPlaceHolder("your name")
userBox:setFontColor(Color3B(20, 20, 30))
userBox:setMaxLength(24)
userBox:registerScriptEditBoxHandler(function(event, box)
  if event == "began" then return true end
  if event == "changed" then print("form: user name is now '" .. box:getText() .. "'") end
end)
layer:addChild(userBox)

-- The password: a text field typed through the input method, shown as one asterisk per byte.
local passwordBack = NineSliceSprite:create(fieldPicture)
passwordBack:setPreferredSize(Size(320, 48))
passwordBack:setPosition(600, 340)
layer:addChild(passwordBack)
local password = CTextField:create("password", "DejaVu Sans", 24)
password:setColor(Color3B(20, 20, 30))
password:setPosition(Point(450, 340))
layer:addChild(password)
password:onEnter()
local shown = ""
director:getScheduler():scheduleScriptFunc(function()
  local text = password:getString()
  if text ~= shown then
    shown = text
    if #text > 0 then password:setPswText(text) end
  end
end, 0, false)

-- A tap on the password field opens the keyboard for it.
layer:setTouchEnabled(true)
layer:registerScriptTouchHandler(function(event, x, y)
  if event == "began" then
    local box = passwordBack:boundingBox()
    if box:containsPoint(Point(x, y)) then
      password:openIME()
      return true
    end
  end
  return false
end, false, 10, false)

-- Remember me: a switch of an on, off and thumb picture under an 80 x 32 mask.
local remember = ControlSwitch:create(Sprite:create(picture("mask.png", 80, 32, 1, 1, 1)),
                                      Sprite:create(picture("on.png", 80, 32, 0.3, 0.75, 0.4)),
                                      Sprite:create(picture("off.png", 80, 32, 0.55, 0.55, 0.6)),
                                      Sprite:create(picture("thumb.png", 32, 32, 0.95, 0.95, 0.95)))
remember:setPosition(Point(600, 260))
remember:setOn(false)
remember:addHandleOfControlEvent(function(_, sw)
  print("form: remember me " .. (sw:isOn() and "on" or "off"))
end, kControlEventValueChanged)
layer:addChild(remember)

-- The button signs in with what the form holds.
local buttonBack = NineSliceSprite:create(picture("button.png", 12, 12, 0.25, 0.45, 0.85))
local button = ControlButton:create(LabelTTF:create("Sign in 登录", "DejaVu Sans", 28), buttonBack)
button:setPosition(Point(size.width / 2, 170))
button:addHandleOfControlEvent(function()
  local name = userBox:getText()
  local line = string.format("form: signed in as %s (password of %d characters, remember %s)",
                             name == "" and "nobody" or name, password:getCharCount(),
                             remember:isOn() and "on" or "off")
  print(line)
  status:setString(line:sub(7))
end, kControlEventTouchUpInside)
layer:addChild(button)

print(string.format("form: ready, %d widgets", layer:getChildrenCount()))
director:runWithScene(scene)
