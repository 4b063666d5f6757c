-- The editor annotations generated from the .pkg files (QUARNEL_LUA_API, beside the player) are
-- valid Lua and describe every class registered in the Lua state, with each of its functions and
-- fields, its call form, and every free function and constant, the host's globals and qvdebug, and
-- the script-test globals.

local registry = debug.getregistry()

local function annotations()
  local path = assert(os.getenv("QUARNEL_LUA_API"), "QUARNEL_LUA_API is not set")
  local file = assert(io.open(path, "r"), "no annotations at " .. path)
  local text = file:read("*a")
  file:close()
  return text
end

local notBound = {}
for name in string.gmatch([[assert collectgarbage dofile error gcinfo getfenv getmetatable ipairs load
    loadfile loadstring module newproxy next pairs pcall print rawequal rawget rawset require select
    setfenv setmetatable tonumber tostring type unpack xpcall]], "%S+") do
  notBound[name] = true
end

-- What the annotation text declares: classes (with their header lines), methods per class, free
-- functions and globals.
local function declared(text)
  local classes, methods, functions, globals = {}, {}, {}, {}
  local header = {}
  for line in string.gmatch(text, "[^\n]*") do
    local class, base = string.match(line, "^%-%-%-@class ([%w_]+):? ?([%w_]*)")
    if class then
      header = { base = base ~= "" and base or nil, lines = {} }
      classes[class] = header
      methods[class] = methods[class] or {}
    elseif string.match(line, "^%-%-%-@") then
      table.insert(header.lines or {}, line)
    end
    local owner, name = string.match(line, "^function ([%w_]+)[:.]([%w_]+)%(")
    if owner then methods[owner] = methods[owner] or {} methods[owner][name] = true end
    owner, name = string.match(line, '^([%w_]+)%["([^"]+)"%] = function')
    if owner then methods[owner] = methods[owner] or {} methods[owner][name] = true end
    name = string.match(line, "^function ([%w_]+)%(")
    if name then functions[name] = true end
    name = string.match(line, "^([%w_]+) = ")
    if name then globals[name] = true end
  end
  return classes, methods, functions, globals
end

test("the annotations are Lua and cover every bound class, method, field, function and constant", function()
  local text = annotations()
  assert(loadstring(text, "annotations"))
  local classes, methods, functions, globals = declared(text)
  local missing = {}
  local names = {}
  for name in pairs(_G) do names[#names + 1] = name end
  table.sort(names)
  for _, name in ipairs(names) do
    local value = rawget(_G, name)
    if type(value) == "table" and type(registry[value]) == "string" then
      local class = classes[name]
      if not class then
        missing[#missing + 1] = "class " .. name
      else
        local base = registry[getmetatable(value)]
        if base ~= "tolua_commonclass" and class.base ~= base then
          missing[#missing + 1] = string.format("%s: base %s, annotated %s", name, base, tostring(class.base))
        end
        local header = table.concat(class.lines, "\n")
        for key, member in pairs(value) do
          if type(key) == "string" and type(member) == "function" and key ~= "tolua_ubox" then
            if key == ".call" then
              if not string.find(header, "---@overload fun(", 1, true) then
                missing[#missing + 1] = name .. " call form"
              end
            elseif key == ".geti" or key == ".seti" then
              if not string.find(header, "---@field [integer]", 1, true) then
                missing[#missing + 1] = name .. " element access"
              end
            elseif not string.match(key, "^%.") and not string.match(key, "^__") and not methods[name][key] then
              missing[#missing + 1] = name .. ":" .. key
            end
          end
        end
        for key in pairs(rawget(value, ".get") or {}) do
          if not string.find(header, "---@field " .. key .. " ", 1, true) then
            missing[#missing + 1] = name .. " field " .. key
          end
        end
      end
    elseif type(value) == "function" and not notBound[name] and debug.getinfo(value, "S").what == "C" then
      if not functions[name] then missing[#missing + 1] = "function " .. name end
    elseif type(value) == "number" then
      if not globals[name] then missing[#missing + 1] = "constant " .. name end
    end
  end
  for name in pairs(qvdebug) do
    if not string.find(text, "\nfunction qvdebug." .. name .. "(", 1, true) then missing[#missing + 1] = "qvdebug." .. name end
  end
  if not globals.host then missing[#missing + 1] = "host" end
  assert(#missing == 0, #missing .. " names not annotated:\n" .. table.concat(missing, "\n"))
end)

test("overloaded forms and argument types are annotated", function()
  local text = annotations()
  -- setPosition has a point form and a numbers form
  assert(string.find(text, "---@overload fun(self: Node, x: number, y: number)", 1, true)
      or string.find(text, "---@overload fun(self: Node, position: Point)", 1, true), "no overload of setPosition")
  assert(string.find(text, "---@param handler function\nfunction XAnimationSprite:setCompleteCallback(handler) end", 1, true))
  assert(string.find(text, "---@return XHTTPRequest\nfunction XHTTPRequest:createWithUrl(", 1, true))
end)

test("every annotated constant has the value the Lua state binds", function()
  local wrong, count = {}, 0
  for name, value in string.gmatch(annotations(), "\n(k[%w_]+) = ([^\n]*)") do
    count = count + 1
    local bound = rawget(_G, name)
    if tonumber(value) == nil or tonumber(value) ~= bound then
      wrong[#wrong + 1] = string.format("%s = %s, bound as %s", name, value, tostring(bound))
    end
  end
  assert(count > 80, "constants found: " .. count)
  assert(#wrong == 0, #wrong .. " constants annotated wrong:\n" .. table.concat(wrong, "\n"))
end)

test("the annotations come as a language-server addon", function()
  local library = assert(os.getenv("QUARNEL_LUA_API"))
  local folder = assert(library:match("^(.*)/library/quarnel%.lua$"), "the library is in an addon's library/")
  local file = assert(io.open(folder .. "/config.json", "r"), "no config.json beside library/")
  local config = file:read("*a")
  file:close()
  assert(config:find('"Lua.runtime.version": "LuaJIT"', 1, true), config)
end)
