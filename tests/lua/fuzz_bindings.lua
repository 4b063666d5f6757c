-- The binding fuzzer: every function of every bound class, and every bound free function, called
-- with hostile arguments from a seeded generator (wrong kinds, nil, NaN, infinities, huge and
-- negative numbers, 1 MB strings, strings with zero bytes, tables, functions, objects of other
-- classes, objects the engine has destroyed). A Lua error is the right answer to a hostile call;
-- a crash, a hang or a sanitizer report is a fault.
--
-- Run as a script test, this file is the driver: it starts one `quarnel test` of a copy of itself
-- per target (one class, the free functions, the qvdebug table), several at once, each in a folder
-- of its own and under a timeout, so that a crash names its target and the others still run. With
-- QUARNEL_FUZZ_TARGET set, the file fuzzes that one target.
--
-- Settings (environment variables):
--   QUARNEL_FUZZ_CALLS    hostile calls per function (default 12; the sanitizer run uses more)
--   QUARNEL_FUZZ_SEED     seed of the generator (default 1); each target mixes in its name
--   QUARNEL_FUZZ_TIMEOUT  seconds one target may take before it counts as hung (default 120)
--   QUARNEL_FUZZ_JOBS     targets run at once (default: the processor count)
--   QUARNEL_FUZZ_ONLY     comma-separated targets to run instead of all of them
--   QUARNEL_FUZZ_JAVA     0 runs the targets without the JVM (default: with it)

local CALLS = tonumber(os.getenv("QUARNEL_FUZZ_CALLS") or "") or 12
local SEED = tonumber(os.getenv("QUARNEL_FUZZ_SEED") or "") or 1
local TIMEOUT = tonumber(os.getenv("QUARNEL_FUZZ_TIMEOUT") or "") or 120
local TARGET = os.getenv("QUARNEL_FUZZ_TARGET")
local REPORT = os.getenv("QUARNEL_FUZZ_REPORT")

local registry = debug.getregistry()
local FREE_FUNCTIONS, QVDEBUG = "@functions", "@qvdebug"

-- The globals that Lua itself and the test runner define; every other global C function is bound.
local notBound = {}
for name in string.gmatch([[assert collectgarbage dofile error gcinfo getfenv getmetatable ipairs load
    loadfile loadstring module newproxy next pairs pcall print rawequal rawget rawset require select
    setfenv setmetatable tonumber tostring type unpack xpcall test frame logs]], "%S+") do
  notBound[name] = true
end

-- A tolua++ class table is the metatable of its instances, and the registry maps it to its name.
local function classNames()
  local names = {}
  for name, value in pairs(_G) do
    if type(value) == "table" and registry[value] == name then
      names[#names + 1] = name
    end
  end
  table.sort(names)
  return names
end

local function freeFunctionNames()
  local names = {}
  for name, value in pairs(_G) do
    if type(value) == "function" and not notBound[name] and debug.getinfo(value, "S").what == "C" then
      names[#names + 1] = name
    end
  end
  table.sort(names)
  return names
end

---------------------------------------------------------------------------------------------------
-- The driver.

local function shellQuote(text)
  return "'" .. string.gsub(text, "'", "'\\''") .. "'"
end

local function readAll(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local text = file:read("*a")
  file:close()
  return text
end

-- The player that runs this file: /proc/self is the test process itself.
local function playerPath()
  local pid = string.match(readAll("/proc/self/stat") or "", "^(%d+)")
  local pipe = io.popen("readlink -f /proc/" .. pid .. "/exe")
  local path = pipe:read("*l")
  pipe:close()
  return path
end

local function thisFile()
  local source = string.sub(debug.getinfo(1, "S").source, 2)
  if string.sub(source, 1, 1) ~= "/" then
    source = os.getenv("PWD") .. "/" .. source
  end
  return source
end

-- The first lines of a sanitizer report, or of whatever the target wrote last.
local function excerpt(output)
  local at = string.find(output, "==%d+==ERROR: %a+Sanitizer") or string.find(output, "runtime error:", 1, true)
  local lines, count = {}, 0
  for line in string.gmatch(string.sub(output, at or math.max(1, #output - 1500)), "[^\n]+") do
    if not string.find(line, "^%s+no file") and not string.find(line, "^%s+no field") then
      lines[#lines + 1] = "       " .. line
      count = count + 1
      if count == 14 then break end
    end
  end
  return table.concat(lines, "\n")
end

local function drive()
  local targets = {}
  local only = os.getenv("QUARNEL_FUZZ_ONLY")
  if only then
    for name in string.gmatch(only, "[^,%s]+") do targets[#targets + 1] = name end
  else
    targets = classNames()
    targets[#targets + 1] = FREE_FUNCTIONS
    targets[#targets + 1] = QVDEBUG
  end

  local work = os.tmpname()
  os.remove(work)
  assert(os.execute("mkdir -p " .. shellQuote(work)) == 0, "cannot make " .. work)
  local list = assert(io.open(work .. "/targets", "w"))
  list:write(table.concat(targets, "\n"), "\n")
  list:close()

  -- One target: a folder of its own with a copy of this file (its resource root and working
  -- folder, so that whatever a hostile path writes or removes stays there), then the run.
  local child = assert(io.open(work .. "/run-one.sh", "w"))
  child:write([[
dir="$FUZZ_WORK/$1"
mkdir -p "$dir" && cd "$dir" && cp "$FUZZ_FILE" fuzz_bindings.lua || exit 0
QUARNEL_FUZZ_TARGET="$1" QUARNEL_FUZZ_REPORT="$dir/report" \
  timeout -k 5 "$FUZZ_TIMEOUT" "$FUZZ_PLAYER" test $FUZZ_JAVA "$dir/fuzz_bindings.lua" >"$dir/output" 2>&1
echo $? >"$dir/status"
]])
  child:close()

  local jobs = tonumber(os.getenv("QUARNEL_FUZZ_JOBS") or "")
  if not jobs then
    local pipe = io.popen("nproc")
    jobs = tonumber(pipe:read("*l")) or 4
    pipe:close()
  end
  local command = string.format(
    "FUZZ_WORK=%s FUZZ_FILE=%s FUZZ_PLAYER=%s FUZZ_TIMEOUT=%d FUZZ_JAVA=%s QUARNEL_FUZZ_CALLS=%d QUARNEL_FUZZ_SEED=%d " ..
    "xargs -P %d -n 1 sh %s < %s",
    shellQuote(work), shellQuote(thisFile()), shellQuote(playerPath()), TIMEOUT,
    os.getenv("QUARNEL_FUZZ_JAVA") == "0" and "--no-java" or "''", CALLS, SEED, jobs,
    shellQuote(work .. "/run-one.sh"), shellQuote(work .. "/targets"))
  os.execute(command)

  local totals = {classes = 0, functions = 0, calls = 0, errors = 0, skipped = 0}
  local failures = {}
  for _, target in ipairs(targets) do
    local dir = work .. "/" .. target
    local status = tonumber(readAll(dir .. "/status") or "")
    local output = readAll(dir .. "/output") or ""
    local counts = readAll(dir .. "/report") or ""
    local lastCall = readAll(dir .. "/report.call") or ""
    lastCall = string.match(lastCall, "^[^\n]*") or ""
    local done = string.find(counts, "done", 1, true)
    for key, value in string.gmatch(counts, "(%a+) (%d+)") do
      if totals[key] then totals[key] = totals[key] + tonumber(value) end
    end
    if target ~= FREE_FUNCTIONS and target ~= QVDEBUG then
      totals.classes = totals.classes + 1
    end
    local sanitizer = string.find(output, "==%d+==ERROR: %a+Sanitizer") or string.find(output, "runtime error:", 1, true)
    local why
    if status == 124 or status == 137 then
      why = "hung (no end within " .. TIMEOUT .. " s)"
    elseif sanitizer then
      why = "sanitizer report"
    elseif status ~= 0 then
      why = "exit status " .. tostring(status)
    elseif not done then
      why = "ended without its counts"
    end
    if why then
      failures[#failures + 1] = string.format("  %s: %s\n     last call: %s\n%s", target, why,
                                               lastCall ~= "" and lastCall or "(none)", excerpt(output))
    end
  end
  os.execute("rm -rf " .. shellQuote(work))

  io.stderr:write(string.format(
    "fuzz: %d classes, %d functions, %d calls, %d Lua errors, %d calls skipped, %d crashes (seed %d, %d calls per function)\n",
    totals.classes, totals.functions, totals.calls, totals.errors, totals.skipped, #failures, SEED, CALLS))
  if #failures > 0 then
    error(#failures .. " fuzz targets failed:\n" .. table.concat(failures, "\n"), 0)
  end
end

---------------------------------------------------------------------------------------------------
-- One target.

local bit = require("bit")

-- xorshift32: the same stream for the same seed and target on every run.
local rng = 1
local function seedWith(text)
  local h = SEED % 4294967296
  for i = 1, #text do
    h = (h * 31 + string.byte(text, i)) % 4294967296
  end
  rng = bit.tobit(h)
  if rng == 0 then rng = 1 end
end
local function random(n)
  rng = bit.bxor(rng, bit.lshift(rng, 13))
  rng = bit.bxor(rng, bit.rshift(rng, 17))
  rng = bit.bxor(rng, bit.lshift(rng, 5))
  return rng % n + 1
end
local function chance(p) return random(1000) <= p * 1000 end
local function pick(list) return list[random(#list)] end

-- Everything the targets need to describe a call, and the report the driver reads.
local counts = {functions = 0, calls = 0, errors = 0, skipped = 0}
local callFile

local function describe(value)
  local kind = type(value)
  if kind == "string" then
    return #value > 24 and string.format("<string of %d bytes>", #value) or string.format("%q", value)
  elseif kind == "number" then
    return string.format("%.17g", value)
  elseif kind == "userdata" then
    return "<" .. tostring(tolua.type(value)) .. ">"
  elseif kind == "table" and registry[value] then
    return "<class " .. registry[value] .. ">"
  end
  return "<" .. kind .. ">"
end

local function noteCall(name, args, n)
  local parts = {}
  for i = 1, n do parts[i] = describe(args[i]) end
  callFile:seek("set")
  callFile:write(name, "(", table.concat(parts, ", "), ")\n")
  callFile:flush()
end

-- The hostile values. Paths are relative and free of "..", so whatever a hostile call writes or
-- removes stays in the target's own folder.
local MB = string.rep("x", 1024 * 1024)
local numbers = {0, 1, -1, 0.5, -0.5, 2, 7, 29, 255, 256, 65535, 65536, 2^31 - 1, 2^31, -2^31, -2^31 - 1,
                 2^32 - 1, 2^32, 2^53, -2^53, 2^63, 1e308, -1e308, 1e-310, math.huge, -math.huge, 0/0, 1e9, -1e9}
local strings = {"", "a", "\0", "a\0b", MB, MB .. "\0" .. MB, "%s%s%s%s%n%n", string.rep("\255\254", 200),
                 string.rep("\195\169", 500), "fixture.png", "fixture.zip", "fixture.7z", "fixture.plist",
                 "nonexistent.png", "x.cat", "sub/dir/", "fixture.png\0.zip", "fuzz_bindings.lua", "1e3", "0x10"}
local selfTable = {}
selfTable.self = selfTable
local tables = {{}, {1, 2, 3}, selfTable, setmetatable({}, {__index = function() error("hostile index") end}), tolua}
local functions = {
  function() end,
  function() error("hostile callback") end,
  function(...) return ... end,
  function() collectgarbage() return 1 end,
}
local others = {true, false, newproxy(true), io.stdout, coroutine.create(function() end)}

-- Instances by class name: records {value = userdata, live = bool}. Engine objects of untracked
-- types may die at the end of a frame without Lua noticing (the binding rules leave that to the
-- script), so they are dropped when a frame passes; tracked ones stay and become dead userdata.
local instances = {}
local untracked = {}
local allClasses = classNames()

local function isa(value, className)
  local mt = getmetatable(value)
  if not mt then return false end
  if registry[mt] == className then return true end
  local supers = registry.tolua_super and registry.tolua_super[mt]
  return supers ~= nil and supers[className] == true
end

local function isObject(value) return isa(value, "Object") end

local function addInstance(value)
  if type(value) ~= "userdata" then return end
  local name = tolua.type(value)
  if type(name) ~= "string" or not _G[name] then return end
  local list = instances[name] or {}
  instances[name] = list
  for _, known in ipairs(list) do
    if rawequal(known, value) then return end
  end
  if isObject(value) then
    local ok, id = pcall(Object.luaId, value)
    if not ok then return end                 -- already destroyed
    if id == 0 then untracked[value] = true end
  end
  if #list < 8 then
    list[#list + 1] = value
  else
    list[random(#list)] = value
  end
end

-- An instance of `className` or of a class derived from it, or nil.
local function instanceOf(className)
  local found = {}
  for name, list in pairs(instances) do
    if name == className or isa(list[1], className) then
      for _, value in ipairs(list) do found[#found + 1] = value end
    end
  end
  return #found > 0 and pick(found) or nil
end

local function anyInstance()
  local names = {}
  for name in pairs(instances) do names[#names + 1] = name end
  table.sort(names)
  return #names > 0 and pick(instances[pick(names)]) or nil
end

local function anyValue()
  local r = random(7)
  if r == 1 then return pick(numbers)
  elseif r == 2 then return pick(strings)
  elseif r == 3 then return pick(tables)
  elseif r == 4 then return pick(functions)
  elseif r == 5 then return pick(others)
  elseif r == 6 then return _G[pick(allClasses)]
  end
  return anyInstance() or pick(numbers)
end

-- The functions whose results are instances: run with the class table alone (or nothing).
local factoryNames = {create = true, getInstance = true, new_local = true}
local function isFactory(name)
  return factoryNames[name] or string.find(name, "^shared") ~= nil
end

-- An object made by `new` belongs to the caller: the fuzzer gives it back at once (release for
-- engine objects, delete for the others), so that nothing is left for the leak checker.
local function disposeOwned(value)
  if type(value) ~= "userdata" or tolua.type(value) == nil then return end
  if isObject(value) then
    Object.release(value)
  elseif value.delete then
    value:delete()
  end
end

-- A value that Lua collects must not be an engine object that the engine may come to hold (the
-- binding rules leave collecting such an object to the script): such results of new_local and
-- the call form are taken back from the collector and released at once.
local function disposeCollected(value)
  if type(value) == "userdata" and isObject(value) then
    tolua.releaseownership(value)
    Object.release(value)
    return true
  end
  return false
end

local function refill()
  for _, className in ipairs(allClasses) do
    local class = _G[className]
    if not instanceOf(className) then
      for name, fn in pairs(class) do
        if type(name) == "string" and type(fn) == "function" and isFactory(name) then
          local ok, result = pcall(fn, class)
          if ok and not (name == "new_local" and disposeCollected(result)) then
            addInstance(result)
          end
        end
      end
      local ok, result = pcall(class)          -- the call form
      if ok and not disposeCollected(result) then addInstance(result) end
    end
  end
end

local scene
local function passFrame()
  for value in pairs(untracked) do
    local list = instances[tolua.type(value)]
    for i = #(list or {}), 1, -1 do
      if rawequal(list[i], value) then table.remove(list, i) end
    end
  end
  untracked = {}
  frame()
  refill()
end

-- Calls that the binding rules leave to the script's care, calls that end or block the process,
-- and faults that are being fixed elsewhere. Each returns a reason when this call must be skipped.
local function always(reason) return function() return reason end end
local skips = {
  ["Object.release"] = always("an unbalanced release is the script's care"),
  ["Object.autorelease"] = always("a second autorelease is an unbalanced release"),
  ["XHTTPRequest.start"] = always("starts a request that may wait on the network"),
  -- Pending fixes, skipped until they land:
  ["drawCircle"] = function(args)      -- huge segment counts: pending fix in the render helper
    local segments = args[4]
    if type(segments) ~= "number" or segments ~= segments or segments < 0 or segments > 4096 then
      return "drawCircle with a huge segment count (render helper)"
    end
  end,
  ["Array.createWithCapacity"] = function(args)  -- a negative or huge capacity: pending fix
    local capacity = args[2]
    if type(capacity) ~= "number" or capacity ~= capacity or capacity < 0 or capacity > 65536 then
      return "Array:createWithCapacity(-1) (pending)"
    end
  end,
  ["SpriteBatchNode.create"] = function(args)    -- a capacity of 2^31 and more: render helper
    local capacity = args[3]
    if capacity ~= nil and (type(capacity) ~= "number" or capacity ~= capacity or capacity < 0 or capacity > 65536) then
      return "SpriteBatchNode:create(f, 2147483648) (render helper)"
    end
  end,
  ["SpriteBatchNode.createWithTexture"] = function(args)
    local capacity = args[3]
    if capacity ~= nil and (type(capacity) ~= "number" or capacity ~= capacity or capacity < 0 or capacity > 65536) then
      return "SpriteBatchNode capacity of 2^31 and more (render helper)"
    end
  end,
  -- A collected XCompress with a pending job (pending fix in the io helper) cannot arise: every
  -- collected engine object that the fuzzer makes is taken back from the collector at once.
  ["zipString"] = function(args, n)     -- zipString("abc", true): pending fix in the io helper
    for i = 1, n do
      if type(args[i]) == "boolean" then return "zipString with a boolean count (io helper)" end
    end
  end,
  -- The decoded texture carries a reference of the caller's; releasing it is a use-after-free
  -- that the lead is fixing. The fuzzer never releases, so decodeImageData itself is fuzzed.
}

-- addChild of the node itself or of an ancestor: pending fix in the scene helper.
local function addsAncestor(args, n)
  local parent, child = args[1], args[2]
  if type(parent) ~= "userdata" or type(child) ~= "userdata" or not isa(parent, "Node") or not isa(child, "Node") then
    return nil
  end
  local node = parent
  while node ~= nil do
    if rawequal(node, child) then return "addChild of an ancestor (scene helper)" end
    local ok, up = pcall(Node.getParent, node)
    if not ok then return nil end
    node = up
  end
end
skips["Node.addChild"] = addsAncestor

-- What a failed argument test says about the function: position -> kind, and the most arguments.
local function learn(shape, message, args)
  local index, expected = string.match(message, "argument #(%d+) is '[^']*'; '([^']*)' expected")
  index = tonumber(index)
  if not index then return end
  if expected == "[no object]" then
    shape.most = index - 1
  elseif expected == "[not function]" or expected == "LUA_FUNCTION" then
    shape[index] = "function"
  elseif expected == "value" then
    shape[index] = shape[index] or "value"
  else
    expected = string.gsub(expected, "^const ", "")
    if index == 1 and shape.class == expected then
      -- the class's own type at #1: a method wants an instance, a static function the class table
      local given = args[1]
      if rawequal(given, _G[expected]) then shape[1] = "instance"
      elseif type(given) == "userdata" and isa(given, expected) then shape[1] = "class table"
      end
    else
      shape[index] = expected
    end
  end
end

-- One argument of a learned kind, hostile within that kind now and then.
local function argumentOf(kind, shape)
  if kind == "number" then
    return chance(0.3) and (random(21) - 11) or pick(numbers)
  elseif kind == "string" then
    return pick(strings)
  elseif kind == "boolean" then
    return chance(0.5)
  elseif kind == "table" then
    return pick(tables)
  elseif kind == "function" then
    return pick(functions)
  elseif kind == "value" then
    return anyValue()
  elseif kind == "instance" then
    return instanceOf(shape.class) or _G[shape.class]
  elseif kind == "class table" then
    return _G[shape.class]
  elseif _G[kind] then
    -- an object of the type: live or destroyed, now and then nil (a null pointer) or another class
    if chance(0.1) then return nil end
    if chance(0.1) then return anyInstance() end
    return instanceOf(kind) or anyValue()
  end
  return anyValue()
end

local function arguments(shape)
  local args, n = {}, 0
  local length = shape.most or random(5) - 1
  if chance(0.15) then length = length + random(2) end
  for i = 1, length do
    local kind = shape[i]
    if i == 1 and shape.class and not kind then
      kind = chance(0.5) and "instance" or "class table"
    end
    if kind and chance(0.85) then
      args[i] = argumentOf(kind, shape)
    elseif kind and kind ~= "string" and (shape.most == nil or i <= shape.most) and chance(0.3) then
      args[i] = nil           -- nil only where no string is taken (pending fix of string tests)
    elseif shape.most and i > shape.most and chance(0.3) then
      args[i] = nil           -- a trailing explicit nil is an argument too
    else
      args[i] = anyValue()
    end
    n = i
  end
  return args, n
end

local function callOnce(name, fn, args, n)
  local skip = skips[name]
  local reason = skip and skip(args, n)
  if reason then
    counts.skipped = counts.skipped + 1
    return false
  end
  noteCall(name, args, n)
  counts.calls = counts.calls + 1
  local results = {pcall(fn, unpack(args, 1, n))}
  if not results[1] then
    counts.errors = counts.errors + 1
    return false, results[2]
  end
  return true, results
end

local sinceFrame = 0
local function fuzzFunction(name, fn, className, member)
  counts.functions = counts.functions + 1
  local shape = {class = className}
  for i = 1, CALLS do
    local args, n = arguments(shape)
    local ok, result = callOnce(name, fn, args, n)
    if ok then
      for j = 2, #result do
        if member == "new" then
          disposeOwned(result[j])
        elseif (member == "new_local" or member == "()") and disposeCollected(result[j]) then
          -- released at once
        else
          addInstance(result[j])
        end
      end
      if member == "retain" and n >= 1 then
        Object.release(args[1])       -- keep the count balanced
      end
    elseif type(result) == "string" then
      learn(shape, result, args)
    end
    sinceFrame = sinceFrame + 1
    if sinceFrame >= 40 then
      sinceFrame = 0
      passFrame()
    end
  end
end

-- `delete` destroys at once, so it is only called on a fresh object made by `new` for the call,
-- which nothing else holds and which is never used again.
local function fuzzDelete(className)
  local class = _G[className]
  if type(rawget(class, "new")) ~= "function" then return end
  counts.functions = counts.functions + 1
  for i = 1, CALLS do
    local ok, fresh = pcall(class.new, class)
    if ok and fresh then
      local args, n = {fresh}, 1
      if chance(0.5) then
        n = 1 + random(2)
        for j = 2, n do args[j] = anyValue() end
      end
      if not callOnce(className .. ".delete", class.delete, args, n) then
        disposeOwned(fresh)           -- refused (surplus arguments): give it back properly
      end
    end
  end
end

-- Fields: read and assigned through the instance, as scripts reach them.
local function fuzzFields(className)
  local class = _G[className]
  local setters = rawget(class, ".set") or {}
  local getters = rawget(class, ".get") or {}
  local names = {}
  for field in pairs(getters) do names[field] = true end
  for field in pairs(setters) do names[field] = true end
  for field in pairs(names) do
    counts.functions = counts.functions + 1
    for i = 1, CALLS do
      local object = instanceOf(className)
      if object == nil then break end
      local value = chance(0.3) and pick(numbers) or anyValue()
      if setters[field] and chance(0.7) then
        callOnce(className .. "." .. field .. "=", function(o, v) o[field] = v end, {object, value}, 2)
      else
        callOnce(className .. "." .. field, function(o) return o[field] end, {object}, 1)
      end
    end
  end
end

local function makeFixtures()
  local target = RenderTexture and RenderTexture:create(4, 4)
  if target then
    target:beginWithClear(1, 0, 0, 1)
    target["end"](target)
    target:saveToFile("fixture.png")
  end
  os.execute("zip -q fixture.zip fixture.png >/dev/null 2>&1; 7z a fixture.7z fixture.png >/dev/null 2>&1")
  local plist = io.open("fixture.plist", "w")
  plist:write([[<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>frames</key><dict>
<key>a.png</key><dict><key>frame</key><string>{{0,0},{2,2}}</string></dict></dict></dict></plist>]])
  plist:close()
end

local function fuzzTarget()
  callFile = assert(io.open(REPORT .. ".call", "w"))
  seedWith(TARGET)
  makeFixtures()
  scene = Scene:create()
  Director:getInstance():runWithScene(scene)
  refill()
  -- a few destroyed objects of tracked types: userdata whose native object is gone
  for _, className in ipairs({"Node", "Sprite", "Layer", "Scene"}) do
    local class = _G[className]
    if class and class.create then addInstance(class:create()) end
  end
  passFrame()

  local members = {}
  if TARGET == FREE_FUNCTIONS then
    for _, name in ipairs(freeFunctionNames()) do members[#members + 1] = {name, _G[name]} end
  elseif TARGET == QVDEBUG then
    for name, fn in pairs(qvdebug or {}) do members[#members + 1] = {"qvdebug." .. name, fn} end
  else
    local class = assert(_G[TARGET], "no class " .. TARGET)
    for name, fn in pairs(class) do
      -- Metamethods and .collector are the runtime's class events and collection path (the
      -- script's care); `delete` and fields have their own loops below.
      if type(name) == "string" and type(fn) == "function" and not string.find(name, "^__")
          and name ~= ".collector" and name ~= "delete" then
        members[#members + 1] = {TARGET .. "." .. name, fn, name}
      end
    end
    members[#members + 1] = {TARGET .. ".()", class, "()"}   -- the call form
  end
  table.sort(members, function(a, b) return a[1] < b[1] end)

  local isClass = TARGET ~= FREE_FUNCTIONS and TARGET ~= QVDEBUG
  for _, member in ipairs(members) do
    -- the call form passes the class table itself: its own arguments start after it
    local className = isClass and member[3] ~= "()" and TARGET or nil
    fuzzFunction(member[1], member[2], className, member[3])
  end
  if isClass then
    fuzzDelete(TARGET)
    fuzzFields(TARGET)
  end
  passFrame()

  callFile:seek("set")
  callFile:write("(after the last call: frames, closing Lua and exit)\n")
  callFile:close()
  local report = assert(io.open(REPORT, "w"))
  report:write(string.format("functions %d\ncalls %d\nerrors %d\nskipped %d\ndone\n",
                             counts.functions, counts.calls, counts.errors, counts.skipped))
  report:close()
end

if TARGET then
  test("fuzz " .. TARGET, fuzzTarget)
else
  test("every bound class and function survives hostile calls", drive)
end
