-- The host-state registry as scripts see it.

test("getters return their initial values before any setter", function()
  assert(getADBannerHeight() == 75)
  assert(getDeviceWidth() == -1 and getDeviceHeight() == -1)
  assert(getDeviceManufacturer() == "" and getDeviceModel() == "")
  assert(getSdk() == 0)
  assert(getControlDown() == false and getAltDown() == false and getShiftDown() == false)
  assert(getMousePositionX() == 0 and getMousePositionY() == 0)
  assert(engineIsEditor() == false)
end)

test("the screen size is stored truncated and the editor flag as given", function()
  setDeviceScreenSize(480.9, 320.2)
  assert(getDeviceWidth() == 480 and getDeviceHeight() == 320)
  engineSetEditor(true)
  assert(engineIsEditor() == true)
  engineSetEditor(false)
  assert(engineIsEditor() == false)
end)

test("the host's banner height reaches the getter", function()
  host.setADHeight(50)
  assert(getADBannerHeight() == 50)
end)

test("getThreadId is always -1", function()
  assert(getThreadId() == -1)
end)

test("getCTypeMemorySize knows the engine's names exactly", function()
  for _, name in ipairs({"Array", "Sprite", "Object", "Node", "MoveTo", "ScaleTo", "Sequence", "CallFunc", "Repeat"}) do
    assert(getCTypeMemorySize(name) > 0, name)
  end
  assert(getCTypeMemorySize("Node") > getCTypeMemorySize("Object"))
  for _, name in ipairs({"node", "NODE", "Widget", ""}) do
    assert(getCTypeMemorySize(name) == -1, name)
  end
end)

test("setLinuxRootPath changes nothing about file look-up", function()
  local files = FileUtils:getInstance()
  local root = files:getResourceRoot()
  local full = files:fullPathForFilename("host_state.lua")
  setLinuxRootPath("/somewhere/else")
  assert(files:getResourceRoot() == root)
  assert(files:fullPathForFilename("host_state.lua") == full)
end)

test("freeReadBuffer takes a string and leaves it alone", function()
  local s = "bytes that Lua owns"
  freeReadBuffer(s)
  assert(s == "bytes that Lua owns")
  assert(not pcall(freeReadBuffer, 1, 2))
end)

test("setPvrEncryptionKey takes four numbers", function()
  setPvrEncryptionKey(1, 2, 3, 4294967295)
  local ok, message = pcall(setPvrEncryptionKey, 1, 2, 3)
  assert(not ok and string.find(message, "error in function 'setPvrEncryptionKey'.", 1, true), message)
end)

test("wrong and surplus arguments raise the function's binding error", function()
  local cases = {
    {getSdk, {1}, "getSdk"},
    {getDeviceWidth, {"x"}, "getDeviceWidth"},
    {setDeviceScreenSize, {"a", "b"}, "setDeviceScreenSize"},
    {engineSetEditor, {1}, "engineSetEditor"},
    {getCTypeMemorySize, {}, "getCTypeMemorySize"},
  }
  for _, case in ipairs(cases) do
    local ok, message = pcall(case[1], unpack(case[2]))
    assert(not ok, case[3])
    assert(string.find(message, "error in function '" .. case[3] .. "'.", 1, true), message)
  end
end)
