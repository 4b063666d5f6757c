-- How bound functions check, convert and report: argument errors, Lua function parameters,
-- overloads, tracked objects and collection.

local expectError = require("testlib").expectError

test("a surplus argument names [no object] as expected", function()
  local message = expectError("error in function 'getSdk'.", getSdk, 1)
  assert(string.find(message, "argument #1 is 'number'; '[no object]' expected.", 1, true), message)
  -- a trailing explicit nil is an argument too
  expectError("'[no object]' expected", getADBannerHeight, nil)
end)

test("a Lua function parameter rejects nil as 'value' and a number as '[not function]'", function()
  local events = XEventCenter:sharedEventCenter()
  local message = expectError("error in function 'registerGoToBackgroundEvent'.",
                              events.registerGoToBackgroundEvent, events, nil)
  assert(string.find(message, "argument #2 is 'nil'; 'value' expected.", 1, true), message)
  message = expectError("argument #2 is 'number'; '[not function]' expected.",
                        events.registerGoToBackgroundEvent, events, 42)
end)

test("a method called on the class table fails the self test", function()
  expectError("error in function 'registerGoToForegroundEvent'.",
              XEventCenter.registerGoToForegroundEvent, XEventCenter, function() end)
  expectError("error in function 'getTag'.", Node.getTag, Node)
end)

test("a static function must be called on its class table", function()
  expectError("error in function 'sharedEventCenter'.", XEventCenter.sharedEventCenter)
end)

test("overloads are tried from the last to the first", function()
  local node = Node:create()
  node:setPosition(3, 4)                    -- the numbers form (declared last)
  assert(node:getPositionX() == 3 and node:getPositionY() == 4)
  node:setPosition(Point(5, 6))             -- falls back to the point form
  assert(node:getPositionX() == 5 and node:getPositionY() == 6)
  -- fitting neither ends with the first form's message
  local message = expectError("error in function 'setPosition'.", node.setPosition, node, "x")
  assert(string.find(message, "'Point' expected", 1, true), message)
end)

test("numbers are truncated toward zero for integers", function()
  local node = Node:create()
  node:setTag(7.9)
  assert(node:getTag() == 7, node:getTag())
  node:setTag(-7.9)
  assert(node:getTag() == -7, node:getTag())
  setDeviceScreenSize(480.9, 320.2)
  assert(getDeviceWidth() == 480 and getDeviceHeight() == 320)
end)

test("a tracked object is the same userdata every time it is pushed", function()
  local a = XEventCenter:sharedEventCenter()
  local b = XEventCenter:sharedEventCenter()
  assert(rawequal(a, b))
  local scene = Scene:create()
  local node = Node:create()
  scene:addChild(node, 0, 5)
  assert(rawequal(scene:getChildByTag(5), node))
end)

test("a tracked object collected by Lua comes back as its own type, not the type a getter names", function()
  local scene = Scene:create()
  local sprite = Sprite:create()
  scene:addChild(sprite, 0, 7)
  sprite = nil
  collectgarbage("collect")
  collectgarbage("collect")
  local back = scene:getChildByTag(7) -- declared to return a Node
  assert(back.setTextureRect, "the sprite came back as a plain node")
  back:setTextureRect(Rect(0, 0, 1, 1))
end)

test("a destroyed tracked object fails with invalid 'self'", function()
  local node = Node:create()
  node:setTag(1)
  frame()                                   -- the autorelease pool drains: the node is gone
  expectError("invalid 'self' in function 'getTag'", node.getTag, node)
  local centre = XEventCenter:new()
  centre:delete()
  expectError("invalid 'self' in function 'registerGoToBackgroundEvent'",
              centre.registerGoToBackgroundEvent, centre, function() end)
end)

test("a destroyed object given as an argument fails where it is, not as nil", function()
  local director = Director:getInstance()
  local scene = Scene:create()
  if director:getRunningScene() then director:replaceScene(scene) else director:runWithScene(scene) end
  frame()
  local child, action, nextScene = Node:create(), MoveBy:create(1, Point(10, 0)), Scene:create()
  local color = Color4F(1, 0, 0, 1)
  color:delete()
  frame()                                   -- the pool drains: the three objects are gone
  scene = director:getRunningScene()
  local cases = {
    { "invalid 'Node' in argument #2 of 'addChild'", scene.addChild, scene, child },
    { "invalid 'Node' in argument #2 of 'addChild'", scene.addChild, scene, child, 3, 7 },  -- another form
    { "invalid 'Action' in argument #2 of 'runAction'", scene.runAction, scene, action },
    { "invalid 'Scene' in argument #2 of 'replaceScene'", director.replaceScene, director, nextScene },
    { "invalid 'Node' in argument #1 of 'nodeIsEqual'", nodeIsEqual, child, scene },       -- module, free
    { "invalid 'Node' in argument #1 of 'addTargetedDelegate'", addTargetedDelegate, child, 0, true }, -- by hand
    { "invalid 'Color4F' in argument #3 of 'drawPolygon'", function()
        local shape = DrawNode:create()
        return shape:drawPolygon({ Point(0, 0), Point(1, 0), Point(0, 1) }, color, 1, Color4F(0, 0, 0, 1))
      end },
  }
  for _, case in ipairs(cases) do
    expectError(case[1], unpack(case, 2))
  end
  -- nothing happened: no child, no action, the same scene
  assert(scene:getChildrenCount() == 0 and scene:numberOfRunningActions() == 0)
  frame()
  assert(director:getRunningScene() == scene)
  -- nil is still a null pointer, and a live object goes through
  assert(nodeIsEqual(nil, nil))
  local live = Node:create()
  scene:addChild(live)
  assert(live:getParent() == scene)
end)

test("a null object result pushes nil", function()
  local layer = Layer:create()
  assert(layer:getChildByTag(999) == nil)
  assert(layer:getParent() == nil)
end)

test("structures come back by value as fresh copies", function()
  local node = Node:create()
  node:setPosition(1, 2)
  local p = node:convertToWorldSpace(Point(0, 0))
  p.x = 100
  assert(node:getPositionX() == 1)
  local size = Director:getInstance():getWinSize()
  assert(size.width > 0 and size.height > 0)
end)

test("collecting a new_local event centre removes its observers", function()
  local centre = NotificationCenter:getInstance()
  local before = centre:observerCount("quarnel_event_goto_background")
  local local_centre = XEventCenter:new_local()
  assert(centre:observerCount("quarnel_event_goto_background") == before + 1)
  local_centre = nil
  collectgarbage("collect")
  collectgarbage("collect")
  assert(centre:observerCount("quarnel_event_goto_background") == before)
  -- the call form makes a collected instance too
  local called = XEventCenter()
  assert(centre:observerCount("quarnel_event_goto_foreground") >= 1)
  called = nil
  collectgarbage("collect")
end)

test("the module has no table of its own and its globals are registered", function()
  assert(Quarnel == nil)
  assert(type(getSdk) == "function" and type(getCTypeMemorySize) == "function")
  assert(type(XEventCenter) == "table" and type(registLuaGCMethod) == "function")
  registLuaGCMethod()
end)

test("executeGlobalLuaFunction calls a global and logs a missing one", function()
  called_from_native = 0
  function bump() called_from_native = called_from_native + 1 end
  executeGlobalLuaFunction("bump")
  assert(called_from_native == 1)
  executeGlobalLuaFunction("no_such_function")
  local found = false
  for _, line in ipairs(logs()) do
    if line == "[LUA ERROR] name 'no_such_function' does not represent a Lua function" then found = true end
  end
  assert(found, "missing log line")
end)

test("a script observer ends with its target, and registering again replaces it", function()
  local centre = NotificationCenter:getInstance()
  local calls = {}
  local target = Node:create()
  centre:registerScriptObserver(target, function() calls[#calls + 1] = "first" end, "obs")
  centre:registerScriptObserver(target, function() calls[#calls + 1] = "second" end, "obs")
  assert(centre:observerCount("obs") == 1)
  centre:postNotification("obs")
  assert(#calls == 1 and calls[1] == "second", table.concat(calls, ","))
  frame() -- the node is released with the frame's pool
  assert(centre:observerCount("obs") == 0)
  centre:postNotification("obs")
  assert(#calls == 1)
end)

test("a nil where a string is expected is an argument error, never a null string", function()
  local cases = {
    { "executeGlobalLuaFunction", executeGlobalLuaFunction },
    { "createDirectory", createDirectory },
    { "setLinuxRootPath", setLinuxRootPath },
    { "writeFile", function(a) return writeFile(a, "x", 1) end },
    { "addImage", function(a) return TextureCache:getInstance():addImage(a) end },
  }
  for _, case in ipairs(cases) do
    local message = expectError("error in function '" .. case[1] .. "'.", case[2], nil)
    assert(string.find(message, "argument #%d+ is 'nil'; 'string' expected."), message)
  end
  -- numbers still count as strings
  executeGlobalLuaFunction(12)
  -- an optional string takes nil as "left out"
  local path = FileUtils:getInstance():getWritablePath() .. "optional.png"
  local canvas = RenderTexture:create(2, 2)
  canvas:beginWithClear(1, 0, 0, 1)
  canvas["end"](canvas)
  assert(canvas:saveToFile(path))
  local image = Image:create()
  assert(image:initWithImageFile(path))
  assert(TextureCache:getInstance():addUIImage(image, nil))
  assert(TextureCache:getInstance():addUIImage(image))
end)

test("nil is null for the text parameters that define null, and an argument error elsewhere", function()
  -- A field without a placeholder keeps the label's own anchor point and alignment.
  local label = LabelTTF:create("", "DejaVu Sans", 12)
  local plain = CTextField:create(nil, "DejaVu Sans", 12)
  assert(plain and plain:getPlaceHolder() == "")
  local anchor, expected = plain:getAnchorPoint(), label:getAnchorPoint()
  assert(anchor.x == expected.x and anchor.y == expected.y, anchor.x .. ", " .. anchor.y)
  assert(plain:getHorizontalAlignment() == label:getHorizontalAlignment())
  local named = CTextField:create("name", "DejaVu Sans", 12)
  assert(named:getAnchorPoint().x == 0 and named:getAnchorPoint().y == 0.5)
  assert(named:getHorizontalAlignment() == kTextAlignmentLeft and named:getPlaceHolder() == "name")
  -- An empty POST value, no cookie, no buffer (what the request then sends: tests/net/http.lua).
  local request = XHTTPRequest:createWithUrl(function() end, "http://127.0.0.1:9/", kXHTTPRequestMethodPOST)
  request:addPOSTValue("key", nil)
  request:setCookieString(nil)
  freeReadBuffer(nil)
  -- Only nil: another kind, or a missing argument, is still the argument error.
  local font = "DejaVu Sans"
  local cases = {
    { "create", "argument #2 is 'table'; 'string' expected.", function() return CTextField:create({}, font, 12) end },
    { "create", "argument #3 is 'nil'; 'string' expected.", function() return CTextField:create("x", nil, 12) end },
    { "create", "argument #2 is '[no object]'; 'string' expected.", function() return CTextField:create() end },
    { "addPOSTValue", "argument #2 is 'nil'; 'string' expected.", function() request:addPOSTValue(nil, "v") end },
    { "addPOSTValue", "argument #3 is '[no object]'; 'string' expected.", function() request:addPOSTValue("key") end },
    { "setCookieString", "argument #2 is 'boolean'; 'string' expected.", function() request:setCookieString(true) end },
    { "freeReadBuffer", "argument #1 is '[no object]'; 'string' expected.", function() freeReadBuffer() end },
  }
  for _, case in ipairs(cases) do
    local message = expectError("error in function '" .. case[1] .. "'.", case[3])
    assert(string.find(message, case[2], 1, true), message)
  end
end)

test("UserDefault's file path is there on the class and on the instance", function()
  local path = UserDefault:getXMLFilePath()
  assert(string.find(path, "UserDefault.xml", 1, true) and path == FileUtils:getInstance():getWritablePath() .. "UserDefault.xml", path)
  assert(UserDefault:getInstance():getXMLFilePath() == path)
  expectError("error in function 'getXMLFilePath'.", UserDefault.getXMLFilePath, 1)
end)

-- A 2x2 red picture as base64 of a zlib stream of its PNG bytes.
local redPicture = "eJzrDPBz5+WS4mJgYOD19HAJAtJMIMzBBiSLtvGqAClBTxfHkIo5yT/OH/gg3yKZwMPgfor9Z3pk3nagJIOnq5/LOqeEJgAlJRJ6"

test("a texture from the module is tracked like one from the engine", function()
  local tex = decodeImageData(redPicture)
  assert(tex and tex:getPixelsWide() == 2)
  local sprite = Sprite:createWithTexture(tex)
  assert(rawequal(sprite:getTexture(), tex), "the engine's push gives the module's userdata")
  sprite = nil
  tex:release()
  frame()
  expectError("invalid 'self' in function 'getPixelsWide'", tex.getPixelsWide, tex)
end)

test("delete forgets the address: a later object there is new and never collected", function()
  for _ = 1, 20 do
    local old = XCompress:new_local()
    old:delete()
    expectError("invalid 'self'", old.unCompressFile, old, "a", "b", false)
    local fresh = XCompress:new()
    assert(not rawequal(old, fresh))
    old = nil
    collectgarbage("collect")
    collectgarbage("collect")
    -- a collection of `old` must not have destroyed `fresh`
    assert(fresh:unCompressFile("/no/such.zip", "/tmp", false) == false)
    fresh:delete()
  end
end)
