-- The Lua reference in docs/ (lua-api.md and api/*.md) has an entry for every bound name: each
-- class registered in the Lua state has a row (a table row that starts with the class) or a section
-- (a heading that names it), in which every function and field of its own class table appears;
-- every free function and constant appears somewhere. (docs/api/reference.md, generated from the
-- .pkg files, is left out: the descriptions of what names do are checked here.)

local here = string.match(debug.getinfo(1, "S").source, "^@(.*/)") or "./"
local docs = here .. "../../docs/"
local registry = debug.getregistry()

local function read(path)
  local file = assert(io.open(path, "r"), "cannot read " .. path)
  local text = file:read("*a")
  file:close()
  return text
end

local function docPages()
  local pages = { read(docs .. "lua-api.md") }
  local list = io.popen("ls '" .. docs .. "api/'")
  for name in list:lines() do
    -- reference.md is generated from the .pkg files (it lists every name by construction) and
    -- examples.md holds code: neither describes what names do
    if string.match(name, "%.md$") and name ~= "reference.md" and name ~= "examples.md" then pages[#pages + 1] = read(docs .. "api/" .. name) end
  end
  list:close()
  return table.concat(pages, "\n")
end

-- The names a piece of text documents: for each `code span`, its name before any "(" (after a
-- "Class:" or "Class." prefix); `get/setX` documents getX and setX.
local function documented(text, into)
  into = into or {}
  for span in string.gmatch(text, "`([^`]+)`") do
    local head = string.match(span, "^([^%(%[ ]*)") or ""
    local name = string.match(head, "([%w_]+)$")
    if name then into[name] = true end
    local pair = string.match(head, "^get/set([%w_]+)$")
    if pair then into["get" .. pair], into["set" .. pair] = true, true end
  end
  return into
end

-- The entry of every class: rows whose first cell names it and sections whose heading names it.
local function entries(text)
  local byClass, section = {}, nil
  local function add(class, line)
    byClass[class] = byClass[class] or {}
    table.insert(byClass[class], line)
  end
  for line in string.gmatch(text, "[^\n]*") do
    if string.match(line, "^#") then
      section = {}
      for name in string.gmatch(line, "`([%w_]+)`") do section[#section + 1] = name end
      for name in string.gmatch(line, "^#+%s+([%w_]+)%s*$") do section[#section + 1] = name end
    else
      local first = string.match(line, "^|([^|]*)|")
      if first then
        for name in string.gmatch(first, "`([%w_]+)`") do add(name, line) end
      end
      for _, name in ipairs(section or {}) do add(name, line) end
    end
  end
  local out = {}
  for class, lines in pairs(byClass) do out[class] = table.concat(lines, "\n") end
  return out
end

local notBound = {}
for name in string.gmatch([[assert collectgarbage dofile error gcinfo getfenv getmetatable ipairs load
    loadfile loadstring module newproxy next pairs pcall print rawequal rawget rawset require select
    setfenv setmetatable tonumber tostring type unpack xpcall test frame logs expectScreenshot]], "%S+") do
  notBound[name] = true
end

test("every bound class, member, field, free function and constant has an entry in docs/", function()
  local text = docPages()
  local anywhere = documented(text)
  local byClass = entries(text)
  local missing = {}
  local names = {}
  for name in pairs(_G) do names[#names + 1] = name end
  table.sort(names)
  for _, name in ipairs(names) do
    local value = rawget(_G, name)
    if type(value) == "table" and registry[value] ~= nil and type(registry[value]) == "string" then
      local entry = byClass[name]
      if not entry then
        missing[#missing + 1] = "class " .. name
      else
        local known = documented(entry)
        local members = {}
        for key, member in pairs(value) do
          if type(key) == "string" and type(member) == "function" and not string.match(key, "^[%._]")
             and key ~= "tolua_ubox" then
            members[#members + 1] = key
          end
        end
        for key in pairs(rawget(value, ".get") or {}) do members[#members + 1] = key end
        table.sort(members)
        for _, key in ipairs(members) do
          if not known[key] then missing[#missing + 1] = name .. "." .. key end
        end
        if rawget(value, ".call") and not (string.find(entry, "call form", 1, true) or known[name]) then
          missing[#missing + 1] = name .. " call form"
        end
      end
    elseif (type(value) == "function" and not notBound[name] and debug.getinfo(value, "S").what == "C")
        or type(value) == "number" then
      if not anywhere[name] then missing[#missing + 1] = name end
    end
  end
  assert(#missing == 0, #missing .. " names without an entry:\n" .. table.concat(missing, "\n"))
end)
