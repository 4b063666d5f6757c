-- The table of bound names (names/bound_names.lua) walked through the real library: every class,
-- free function and constant is a global of the right kind, base, collector, members, fields and
-- value; the module registers them in the table's order with the table's number of overloaded
-- forms (read from the registration code the build generated, QUARNEL_MODULE_SOURCE); tracked
-- pushes keep one userdata per object; and the edge cases of the table hold.

local t = require "testlib"
local here = string.match(debug.getinfo(1, "S").source, "^@(.*/)") or "./"
local table_ = dofile(here .. "names/bound_names.lua")
local registry = debug.getregistry()

-- "name/N" -> name, N
local function form(entry)
  local name, count = string.match(entry, "^(.-)/(%d+)$")
  if name then return name, tonumber(count) end
  return entry, 1
end

local function words(text)
  local list = {}
  for w in string.gmatch(text or "", "%S+") do list[#list + 1] = w end
  return list
end

local function set(text)
  local s = {}
  for _, w in ipairs(words(text)) do s[w] = true end
  return s
end

-- Every class, function and constant of the table that this branch binds, in order.
local function items()
  local list = {}
  for _, item in ipairs(table_.order) do
    if item.kind == "class" then
      if not table_.pending[item.name] then list[#list + 1] = item end
    elseif item.kind == "functions" then
      for _, entry in ipairs(words(item.list)) do
        local name, count = form(entry)
        list[#list + 1] = { kind = "function", name = name, count = count }
      end
    else
      for _, entry in ipairs(words(item.list)) do
        local name, value = string.match(entry, "^(.-)=(.*)$")
        if not table_.pending[name] then
          list[#list + 1] = { kind = "constant", name = name, value = tonumber(value) }
        end
      end
    end
  end
  return list
end

test("every name of the table is a global of its kind, base, collector, members and value", function()
  local faults = {}
  local function fault(...) faults[#faults + 1] = string.format(...) end
  for _, item in ipairs(items()) do
    local value = rawget(_G, item.name)
    if item.kind == "class" then
      if type(value) ~= "table" or registry[value] ~= (item.type or item.name) then
        fault("%s is not a bound class", item.name)
      else
        local base = registry[getmetatable(value)]
        local expected = item.base or "tolua_commonclass"
        if base ~= expected then fault("%s: base %s, expected %s", item.name, tostring(base), expected) end
        if (rawget(value, ".collector") ~= nil) ~= item.collector then
          fault("%s: collector %s, expected %s", item.name, tostring(not item.collector), tostring(item.collector))
        end
        for _, entry in ipairs(words(item.members)) do
          local name = form(entry)
          if type(rawget(value, name)) ~= "function" then fault("%s.%s is missing", item.name, name) end
        end
        local get, put = rawget(value, ".get") or {}, rawget(value, ".set") or {}
        local readonly = set(item.readonly)
        for _, name in ipairs(words(item.fields)) do
          if not get[name] then fault("%s: field %s cannot be read", item.name, name) end
          if (put[name] ~= nil) == (readonly[name] == true) then
            fault("%s: field %s should be %s", item.name, name, readonly[name] and "read-only" or "writable")
          end
        end
      end
    elseif item.kind == "function" then
      if type(value) ~= "function" then fault("%s is not a free function", item.name) end
    elseif value ~= item.value then
      fault("%s is %s, expected %s", item.name, tostring(value), tostring(item.value))
    end
  end
  assert(#faults == 0, "\n" .. table.concat(faults, "\n"))
  -- globals, not a module table
  assert(rawget(_G, "Quarnel") == nil)
  assert(type(XAnimateLoader) == "table" and kXResourceType_Music == 4 and type(getSdk) == "function")
end)

-- What tolua_Quarnel_open registers, in order: { kind, name, class } for every class, function,
-- field and constant (the branch of an #else is never compiled, so it is skipped).
local function registrations()
  local path = assert(os.getenv("QUARNEL_MODULE_SOURCE"), "QUARNEL_MODULE_SOURCE is not set")
  local file = assert(io.open(path, "r"))
  local text = file:read("*a")
  file:close()
  local body = assert(string.match(text, "TOLUA_API int tolua_Quarnel_open%s*%(.-%)\n(%b{})"),
                      "no tolua_Quarnel_open in " .. path)
  local list, module, skipping = {}, nil, false
  for line in string.gmatch(body, "[^\n]+") do
    if string.match(line, "^%s*#else") then skipping = true
    elseif string.match(line, "^%s*#endif") then skipping = false
    elseif not skipping then
      local call, name = string.match(line, "^%s*(tolua_%w+)%(tolua_S,\"([^\"]*)\"")
      if call == "tolua_cclass" then
        list[#list + 1] = { kind = "class", name = name }
      elseif call == "tolua_beginmodule" then
        module = name
      elseif string.match(line, "^%s*tolua_endmodule") then
        module = nil
      elseif call == "tolua_function" then
        list[#list + 1] = { kind = module and "member" or "function", name = name, class = module }
      elseif call == "tolua_constant" then
        list[#list + 1] = { kind = "constant", name = name, class = module }
      end
    end
  end
  return list
end

test("the module registers the table in its order, with its number of overloaded forms", function()
  local regs = registrations()
  local position, forms = {}, {}
  for i, reg in ipairs(regs) do
    local key = (reg.class and reg.class .. "." or "") .. reg.name
    if reg.kind ~= "member" and not position[key] then position[key] = i end
    forms[key] = (forms[key] or 0) + 1
  end
  local faults = {}
  local last, lastName = 0, "the start"
  for _, item in ipairs(items()) do
    local at = position[item.name]
    if not at then
      faults[#faults + 1] = item.name .. " is not registered"
    else
      if at < last then faults[#faults + 1] = item.name .. " is registered before " .. lastName end
      last, lastName = at, item.name
    end
    if item.kind == "function" and (forms[item.name] or 0) ~= item.count then
      faults[#faults + 1] = string.format("%s has %d forms, expected %d", item.name, forms[item.name] or 0, item.count)
    elseif item.kind == "class" then
      for _, entry in ipairs(words(item.members)) do
        local name, count = form(entry)
        local got = forms[item.name .. "." .. name] or 0
        if got ~= count then
          faults[#faults + 1] = string.format("%s.%s has %d forms, expected %d", item.name, name, got, count)
        end
      end
    end
  end
  assert(#faults == 0, "\n" .. table.concat(faults, "\n"))
end)

-- Makes one fresh object of each class whose pushes the table describes (nil: not an engine
-- object, nothing to track).
local makers = {
  XAnimateObject = function() return XAnimateObject:new_local() end,
  XAnimationSprite = function() return XAnimationSprite:create() end,
  XShake = function() return XShake:create(1, 2) end,
  XLineShape = function() return XLineShape:create() end,
  NineSliceSprite = function() return NineSliceSprite:create() end,
  ScrollView = function() return ScrollView:create() end,
  XEventCenter = function() return XEventCenter:new_local() end,
  XScrollLayer = function() return XScrollLayer:create() end,
  XToonCloud = function() return XToonCloud:new_local() end,
  CTextField = function() return CTextField:create("", "", 12) end,
  XResourceObject = function() return makeResource("a.plist", kXResourceType_Plist, 0) end,
  XResourceLoader = function() return XResourceLoader:new_local() end,
  XHTTPRequest = function() return XHTTPRequest:createWithUrl(function() end, "http://127.0.0.1:9/", 0) end,
  TableView = function() return TableView:create(nil, Size(10, 10)) end,
  EditBox = function() return EditBox:create(Size(10, 10)) end,
  ControlButton = function() return ControlButton:create() end,
  ControlSwitch = function()
    return ControlSwitch:create(Sprite:create(), Sprite:create(), Sprite:create(), Sprite:create())
  end,
  XCompress = function() return XCompress:new_local() end,
}

-- Makers whose result carries a reference of the caller's, let go of once the object is looked at.
local callerOwned = { XScrollLayer = true, XLineShape = true, XResourceObject = true }

test("tracked classes push one userdata per object, cleared when it dies; the others push plainly", function()
  local faults = {}
  for _, item in ipairs(items()) do
    local make = item.kind == "class" and makers[item.name]
    if make then
      local object = make()
      -- a tracked push records the object's id in its Lua id field at once
      local tracked = object:luaId() ~= 0
      local expected = item.tracked or table_.trackedForSafety[item.name] == true
      if tracked ~= expected then
        faults[#faults + 1] = string.format("%s: tracked %s, expected %s", item.name, tostring(tracked), tostring(expected))
      end
      if callerOwned[item.name] then object:release() end
    end
  end
  assert(#faults == 0, "\n" .. table.concat(faults, "\n"))

  -- an animated sprite is the same userdata whenever it is pushed; once freed, its methods refuse
  local scene = Scene:create()
  local sprite = XAnimationSprite:create()
  scene:addChild(sprite, 0, 3)
  assert(rawequal(scene:getChildByTag(3), sprite))
  scene:removeChild(sprite, true)
  frame()
  t.expectError("invalid 'self' in function 'isDone'", sprite.isDone, sprite)
  -- a shake, pushed plainly by the table, is tracked here: after the pool frees it, it is cleared
  local shake = XShake:create(1, 2)
  assert(tolua.type(shake) == "XShake")
  assert(not rawequal(shake, XShake:create(1, 2)), "two shakes are two objects")
  frame()
  t.expectError("invalid 'self' in function 'initWithDuration'", shake.initWithDuration, shake, 1, 1, 1)
end)

test("overloaded names fall back from the last form to the first", function()
  local scene = t.newScene()
  local node = Node:create()
  scene:addChild(node)
  local move = MoveTo:create(1, Point(0, 0))
  move:retain()
  assert(resetActionMoveTo(move, 0.5, 10, 20) == true)         -- numbers, the last form
  node:runAction(move)
  frame(40)
  assert(node:getPositionX() == 10 and node:getPositionY() == 20, "numbers form")
  assert(resetActionMoveTo(move, 0.5, Point(30, 40)) == true)  -- falls back to the point form
  node:runAction(move)
  frame(40)
  assert(node:getPositionX() == 30 and node:getPositionY() == 40, "point form")
  local message = t.expectError("error in function 'resetActionMoveTo'.", resetActionMoveTo, move, 0.5, "x")
  assert(string.find(message, "'Point' expected", 1, true), message)
  move:release()

  -- cacheImage(path) is served by the first form after the two-argument form's tests fail
  local path = FileUtils:getInstance():getWritablePath() .. "cache_me.png"
  local canvas = RenderTexture:create(4, 2)
  canvas:beginWithClear(0, 1, 0, 1)
  canvas["end"](canvas)
  assert(canvas:saveToFile(path))
  local one = cacheImage(path)
  assert(one and one:getRect().size.width == 4, "one-argument form")
  local texture = TextureCache:getInstance():addImage(path)
  local two = cacheImage(path .. "#2", texture)
  assert(two and two:getRect().size.height == 2, "two-argument form")
end)

test("the path field keeps at most 31 characters", function()
  local resource = makeResource("short.plist", kXResourceType_Plist, 0)
  local long = string.rep("abcdefghij", 4)
  resource.path = long
  assert(resource.path == string.sub(long, 1, 31), resource.path)
  resource.type = 3.9
  assert(resource.type == 3)
  t.expectError("invalid type in variable assignment.", function() resource.path = {} end)
  resource:release()
end)

test("vector_string_: elements from 0 to size - 1; any other index is a Lua error", function()
  local v = vector_string_()
  v:push_back("one")
  v:push_back("t\0wo")
  assert(v:size() == 2 and v[0] == "one" and v[1] == "t\0wo")
  v[1] = "second"
  assert(v[1] == "second")
  for _, index in ipairs({ 2, -1, 1e10, 0 / 0 }) do
    t.expectError("out of range", function() return v[index] end)
    t.expectError("out of range", function() v[index] = "x" end)
  end
  assert(v:size() == 2, "a refused write adds nothing")
  v:clear()
  assert(v:size() == 0)
  t.expectError("out of range", function() return v[0] end)
  local kept = vector_string_:new()
  kept:push_back("x")
  kept:delete()
  t.expectError("invalid 'self'", kept.size, kept)
end)

test("getResponseData returns the whole body, getResponseDataLength bytes long", function()
  Director:getInstance():runWithScene(Scene:create())
  local jar = assert(os.getenv("QUARNEL_NET_TEST_JAR"), "QUARNEL_NET_TEST_JAR is not set")
  local portFile = os.tmpname()
  os.remove(portFile)
  os.execute(string.format("java -cp '%s' org.quarnel.test.TestHttpServer '%s' >/dev/null 2>&1 &", jar, portFile))
  local port
  for _ = 1, 3000 do
    local file = io.open(portFile, "r")
    if file then port = file:read("*a") file:close() break end
    frame()
  end
  assert(port, "the test server did not start")
  local final
  local request = XHTTPRequest:createWithUrl(function(e)
    if e.name ~= "progress" then final = e.name end
  end, "http://127.0.0.1:" .. port .. "/zero")
  request:retain()
  assert(request:start())
  local deadline = os.time() + 30
  while not final and os.time() < deadline do frame() end
  assert(final == "completed", tostring(final))
  local data = request:getResponseData()
  assert(#data == request:getResponseDataLength() and #data == 5 and data == "ab\0cd", #data)
  request:release()
  XHTTPRequest:createWithUrl(function() end, "http://127.0.0.1:" .. port .. "/quit"):start()
  frame(30)
  os.remove(portFile)
end)
