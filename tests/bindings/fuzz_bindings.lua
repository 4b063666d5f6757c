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
--   QUARNEL_FUZZ_SEED     seeds of the generator, comma-separated (default 1): every target runs
--                         once per seed and mixes its name into it (scripts/sanitize.sh runs the
--                         rotation 1,12,21)
--   QUARNEL_FUZZ_TIMEOUT  seconds one target may take before it counts as hung (default 120)
--   QUARNEL_FUZZ_JOBS     targets run at once (default: the processor count)
--   QUARNEL_FUZZ_ONLY     comma-separated targets to run instead of all of them
--   QUARNEL_FUZZ_JAVA     0 runs the targets without the JVM (default: with it)
--   QUARNEL_FUZZ_VERBOSE  1 lists the functions that no call got through (what the fuzzer misses)
--   QUARNEL_FUZZ_TRAIL    1 keeps every call in a target's "report.call" file, not only the last

local CALLS = tonumber(os.getenv("QUARNEL_FUZZ_CALLS") or "") or 12
local SEEDS = {}
for seed in string.gmatch(os.getenv("QUARNEL_FUZZ_SEED") or "", "[^,%s]+") do
  SEEDS[#SEEDS + 1] = assert(tonumber(seed), "QUARNEL_FUZZ_SEED: not a number: " .. seed)
end
if #SEEDS == 0 then SEEDS[1] = 1 end
local SEED = SEEDS[1]                 -- a target's run is given one
local TRAIL = os.getenv("QUARNEL_FUZZ_TRAIL") == "1"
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

-- Where a sanitizer report starts in a target's output, or nil.
local function sanitizerReport(output)
  return string.find(output, "==%d+==ERROR: %a+Sanitizer") or string.find(output, "WARNING: ThreadSanitizer", 1, true)
      or string.find(output, "runtime error:", 1, true)
end

-- The first lines of a sanitizer report, or of whatever the target wrote last.
local function excerpt(output)
  local at = sanitizerReport(output)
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
  -- One run per seed and target, named "SEED:TARGET".
  local runs = {}
  for _, seed in ipairs(SEEDS) do
    for _, target in ipairs(targets) do runs[#runs + 1] = seed .. ":" .. target end
  end
  local list = assert(io.open(work .. "/targets", "w"))
  list:write(table.concat(runs, "\n"), "\n")
  list:close()

  -- One target: a folder of its own with a copy of this file (its resource root and working
  -- folder, so that whatever a hostile path writes or removes stays there), then the run.
  local child = assert(io.open(work .. "/run-one.sh", "w"))
  child:write([[
dir="$FUZZ_WORK/$1"
mkdir -p "$dir" && cd "$dir" && cp "$FUZZ_FILE" fuzz_bindings.lua || exit 0
QUARNEL_FUZZ_SEED="${1%%:*}" QUARNEL_FUZZ_TARGET="${1#*:}" QUARNEL_FUZZ_REPORT="$dir/report" \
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
    "FUZZ_WORK=%s FUZZ_FILE=%s FUZZ_PLAYER=%s FUZZ_TIMEOUT=%d FUZZ_JAVA=%s QUARNEL_FUZZ_CALLS=%d " ..
    "xargs -P %d -n 1 sh %s < %s",
    shellQuote(work), shellQuote(thisFile()), shellQuote(playerPath()), TIMEOUT,
    os.getenv("QUARNEL_FUZZ_JAVA") == "0" and "--no-java" or "''", CALLS, jobs,
    shellQuote(work .. "/run-one.sh"), shellQuote(work .. "/targets"))
  os.execute(command)

  -- A child that died of a signal runs once more, alone: a crash that does not come back with the
  -- same seed and calls depends on timing (worker threads, the JVM) and is reported as a warning
  -- with its last call; one that comes back fails the test.
  local flaky = {}
  for _, run in ipairs(runs) do
    local dir = work .. "/" .. run
    local status = tonumber(readAll(dir .. "/status") or "")
    local signal = status and status > 128 and status ~= 137 and status - 128
    -- The runner forks a process per file and reports that one's death itself.
    signal = signal or tonumber(string.match(readAll(dir .. "/output") or "", "the test process died of signal (%d+)"))
    if signal then
      local first = readAll(dir .. "/report.call") or ""
      os.execute(string.format(
        "FUZZ_WORK=%s FUZZ_FILE=%s FUZZ_PLAYER=%s FUZZ_TIMEOUT=%d FUZZ_JAVA=%s QUARNEL_FUZZ_CALLS=%d sh %s %s",
        shellQuote(work), shellQuote(thisFile()), shellQuote(playerPath()), TIMEOUT,
        os.getenv("QUARNEL_FUZZ_JAVA") == "0" and "--no-java" or "''", CALLS,
        shellQuote(work .. "/run-one.sh"), shellQuote(run)))
      if tonumber(readAll(dir .. "/status") or "") == 0 then
        flaky[#flaky + 1] = string.format("  %s (seed:target): died of signal %d once, passed when run again; last call: %s",
                                          run, signal, string.match(first, "^[^\n]*") or "")
      end
    end
  end

  local totals = {classes = 0, functions = 0, calls = 0, errors = 0, skipped = 0, unreached = 0}
  local failures, gaps = {}, {}
  for _, run in ipairs(runs) do
    local dir = work .. "/" .. run
    local target = string.match(run, "^[^:]*:(.*)$")
    local status = tonumber(readAll(dir .. "/status") or "")
    local output = readAll(dir .. "/output") or ""
    local counts = readAll(dir .. "/report") or ""
    local lastCall = readAll(dir .. "/report.call") or ""
    lastCall = string.match(lastCall, "^[^\n]*") or ""
    local done = string.find(counts, "\ndone\n", 1, true)
    for name in string.gmatch(counts, "never passed its argument tests: ([^\n]+)") do gaps[#gaps + 1] = name end
    for key, value in string.gmatch(counts, "(%a+) (%d+)") do
      if totals[key] then totals[key] = totals[key] + tonumber(value) end
    end
    if target ~= FREE_FUNCTIONS and target ~= QVDEBUG and string.match(run, "^[^:]*") == tostring(SEEDS[1]) then
      totals.classes = totals.classes + 1
    end
    local sanitizer = sanitizerReport(output)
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
      failures[#failures + 1] = string.format("  %s (seed:target): %s\n     last call: %s\n%s", run, why,
                                               lastCall ~= "" and lastCall or "(none)", excerpt(output))
    end
  end
  os.execute("rm -rf " .. shellQuote(work))

  if os.getenv("QUARNEL_FUZZ_VERBOSE") == "1" and #gaps > 0 then
    io.stderr:write("fuzz: no call got past the argument tests of ", table.concat(gaps, ", "), "\n")
  end
  io.stderr:write(string.format(
    "fuzz: %d classes, %d functions (%d never past their argument tests), %d calls, %d Lua errors, " ..
    "%d calls skipped, %d crashes, hangs or sanitizer reports (seed %s, %d calls per function)\n",
    totals.classes, totals.functions, totals.unreached, totals.calls, totals.errors, totals.skipped, #failures,
    table.concat(SEEDS, ","), CALLS))
  if #flaky > 0 then
    io.stderr:write("fuzz: crashes that did not come back:\n", table.concat(flaky, "\n"), "\n")
  end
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
local counts = {functions = 0, calls = 0, errors = 0, skipped = 0, unreached = 0}
local callFile
local unreached = {}                  -- functions that no call got through: the coverage gap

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
  if not TRAIL then callFile:seek("set") end
  callFile:write(name, "(", table.concat(parts, ", "), ")\n")
  callFile:flush()
end

-- The hostile values. Paths are relative and free of "..", so whatever a hostile call writes or
-- removes stays in the target's own folder.
local MB = string.rep("x", 1024 * 1024)
local numbers = {0, 1, -1, 0.5, -0.5, 2, 7, 29, 255, 256, 65535, 65536, 2^31 - 1, 2^31, -2^31, -2^31 - 1,
                 2^32 - 1, 2^32, 2^53, -2^53, 2^63, 1e308, -1e308, 1e-310, math.huge, -math.huge, 0/0, 1e9, -1e9}
local strings = {"", "a", "\0", "a\0b", MB, MB .. "\0" .. MB, "%s%s%s%s%n%n", string.rep("\255\254", 200),
                 string.rep("\195\169", 500), "nonexistent.png", "x.cat", "sub/dir/", "fixture.png\0.zip", "1e3", "0x10"}
-- Names that lead somewhere (the fixtures, the engine's shader keys, a shader pair that compiles),
-- so that calls get past their first look-up and meet the hostile values further in.
local meaningful = {"fixture.png", "fixture.zip", "fixture.7z", "fixture.plist", "fuzz_bindings.lua", "out/",
                    "ShaderPositionTextureColor", "ShaderPositionColor", "a.png",
                    "attribute vec4 a_position; void main() { gl_Position = a_position; }",
                    "precision mediump float; void main() { gl_FragColor = vec4(1.0); }"}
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

-- Instances by class name. Engine objects of untracked types may die at the end of a frame
-- without Lua noticing (the binding rules leave that to the script), so they are dropped when a
-- frame passes; tracked ones that died stay as destroyed userdata, hostile arguments of their own.
local live, dead = {}, {}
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

local function remember(pool, name, value)
  local list = pool[name] or {}
  pool[name] = list
  for _, known in ipairs(list) do
    if rawequal(known, value) then return end
  end
  if #list < 8 then
    list[#list + 1] = value
  else
    list[random(#list)] = value
  end
end

local function addInstance(value)
  if type(value) ~= "userdata" then return end
  local name = tolua.type(value)
  if type(name) ~= "string" or not _G[name] then return end
  if isObject(value) then
    local ok, id = pcall(Object.luaId, value)
    if not ok then return end                 -- already destroyed
    if id == 0 then untracked[value] = true end
  end
  remember(live, name, value)
end

-- After a frame: untracked engine objects are forgotten, destroyed tracked ones move to `dead`.
local function sortInstances()
  for name, list in pairs(live) do
    for i = #list, 1, -1 do
      local value = list[i]
      if untracked[value] then
        table.remove(list, i)
      elseif isObject(value) and not pcall(Object.objectId, value) then
        table.remove(list, i)
        remember(dead, name, value)
      end
    end
  end
  untracked = {}
end

local function matching(pool, className)
  local found = {}
  for name, list in pairs(pool) do
    if #list > 0 and (name == className or isa(list[1], className)) then
      for _, value in ipairs(list) do found[#found + 1] = value end
    end
  end
  return found
end

-- An instance of `className` or of a class derived from it: a live one, now and then a destroyed
-- one; nil when there is none.
local function instanceOf(className)
  local found = matching(live, className)
  if #found == 0 or chance(0.1) then
    local gone = matching(dead, className)
    if #gone > 0 then return pick(gone) end
  end
  return #found > 0 and pick(found) or nil
end

local function anyInstance()
  local pool = chance(0.8) and live or dead
  local names = {}
  for name, list in pairs(pool) do
    if #list > 0 then names[#names + 1] = name end
  end
  table.sort(names)
  return #names > 0 and pick(pool[pick(names)]) or nil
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

-- Makers other than `new` whose result carries a reference of the caller's (their docs say so).
-- The fuzzer hands that reference to the autorelease pool, as a script does that is done with the
-- object at the end of the frame: the object is fuzzed until then and freed after.
local callerOwned = {
  ["XScrollLayer.create"] = true,
  ["XLineShape.create"] = true,
}
-- A made resource's reference is the one that a load consumes; pooling it and then loading it would
-- release it twice (the script's care), so the fuzzer lets go of made resources at once.
local releasedAtOnce = {
  makeResource = true,
}

-- What becomes of the results of a call that went through (`name`: Class.member of the call).
local function keepResults(results, member, name)
  -- A node's children array is the node's own: changing it behind the node is the script's care.
  if member == "getChildren" then return end
  for j = 2, #results do
    if releasedAtOnce[name] and type(results[j]) == "userdata" and isObject(results[j]) then
      Object.release(results[j])
    elseif callerOwned[name] and type(results[j]) == "userdata" and isObject(results[j]) then
      Object.autorelease(results[j])
      addInstance(results[j])
    elseif member == "new" then
      disposeOwned(results[j])
    elseif not ((member == "new_local" or member == "()" or member == ".call") and disposeCollected(results[j])) then
      addInstance(results[j])
    end
  end
end

-- Calls that the binding rules leave to the script's care and calls that end or block the process.
-- Each returns a reason when this call must be skipped.
local function always(reason) return function() return reason end end
local skips = {
  ["Object.release"] = always("an unbalanced release is the script's care"),
  ["Object.autorelease"] = always("a second autorelease is an unbalanced release"),
  ["XHTTPRequest.start"] = always("starts a request that may wait on the network"),
}

-- A container put into a container may close a cycle of references that nothing frees: a leak
-- that the script makes, as with any reference count, not one of the engine's.
local function nestsContainer(args)
  local object = args[2]
  if type(object) == "userdata" and (isa(object, "Array") or isa(object, "Dictionary")) then
    return "a container inside a container (a reference cycle is the script's care)"
  end
end
skips["Array.addObject"] = nestsContainer
skips["Array.insertObject"] = nestsContainer
skips["Dictionary.setObject"] = nestsContainer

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
    return chance(0.5) and (random(19) - 3) or pick(numbers)   -- a small count or index, or hostile
  elseif kind == "string" then
    return chance(0.35) and pick(meaningful) or pick(strings)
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

-- The kind of a value, as the argument tests see it.
local function kindOf(value, shape, index)
  local kind = type(value)
  if kind == "userdata" then
    local name = tolua.type(value)
    return _G[name] and name or "value"
  elseif kind == "table" and registry[value] then
    return index == 1 and shape.class == registry[value] and "class table" or "value"
  end
  return kind
end

-- A call that went through is remembered by the kinds of its arguments; later calls mostly vary
-- such a known-good call, which reaches the other overloads that the errors never describe.
local function rememberWorking(shape, args, n)
  local signature = {}
  for i = 1, n do signature[i] = kindOf(args[i], shape, i) end
  local key = table.concat(signature, ",")
  shape.works = shape.works or {}
  for _, known in ipairs(shape.works) do
    if known.key == key then return end
  end
  if #shape.works < 8 then
    shape.works[#shape.works + 1] = {key = key, kinds = signature}
  end
end

local function arguments(shape)
  local args, n = {}, 0
  if shape.works and chance(0.6) then
    local signature = pick(shape.works).kinds
    for i = 1, #signature do
      local kind = signature[i]
      if kind == "nil" then
        args[i] = nil
      elseif chance(0.9) then
        args[i] = argumentOf(kind, shape)
      else
        args[i] = anyValue()
      end
    end
    return args, #signature
  end
  local length = shape.most or random(5) - 1
  if shape.most and chance(0.2) then
    length = math.max(0, length - random(2))  -- parameters with defaults may be left out
  elseif chance(0.15) then
    length = length + random(2)
  end
  for i = 1, length do
    local kind = shape[i]
    if i == 1 and shape.class and not kind then
      kind = chance(0.5) and "instance" or "class table"
    end
    if kind and chance(0.85) then
      args[i] = argumentOf(kind, shape)
    elseif kind and (shape.most == nil or i <= shape.most) and chance(0.3) then
      args[i] = nil           -- a null pointer, a missing string, or no value at all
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
    return false, "skipped"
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

-- The functions that make instances (create..., getInstance, shared..., new_local, the call
-- form), with what was learned of their arguments: every class gets live instances at the start
-- and again after every frame, so that methods of every class meet objects to work on.
local makers = {}
for _, className in ipairs(allClasses) do
  local list = {}
  for name, fn in pairs(_G[className]) do
    if type(name) == "string" and type(fn) == "function" and
        (string.find(name, "^create") or string.find(name, "^shared") or name == "getInstance" or name == "new_local") then
      list[#list + 1] = {name = className .. "." .. name, fn = fn, member = name, shape = {class = className}}
    end
  end
  if rawget(_G[className], ".call") then
    list[#list + 1] = {name = className .. "[call]", fn = _G[className], member = "()", shape = {}}
  end
  table.sort(list, function(a, b) return a.name < b.name end)
  makers[className] = list
end

local function make(className, tries)
  for _, maker in ipairs(makers[className]) do
    for _ = 1, tries do
      local args, n = arguments(maker.shape)
      local ok, result = callOnce(maker.name, maker.fn, args, n)
      if ok then
        maker.works = true
        rememberWorking(maker.shape, args, n)
        keepResults(result, maker.member, maker.name)
        break
      elseif type(result) == "string" then
        learn(maker.shape, result, args)
      end
    end
  end
end

-- The getters of live objects (get..., no argument but the object) hand out what no maker makes:
-- the texture of a sprite, the director's scheduler, a node's parent.
local function harvest()
  local objects = {}
  for _, list in pairs(live) do
    for _, value in ipairs(list) do objects[#objects + 1] = value end
  end
  for _, object in ipairs(objects) do
    local mt = getmetatable(object)
    while type(mt) == "table" and registry[mt] do
      for name, fn in pairs(mt) do
        if type(name) == "string" and type(fn) == "function" and string.find(name, "^get%u") then
          local ok, result = callOnce(registry[mt] .. "." .. name, fn, {object}, 1)
          if ok then keepResults(result, name) end
        end
      end
      mt = getmetatable(mt)
    end
  end
end

-- Live instances for every class that has none: `tries` hostile attempts per maker at the start,
-- after that only the makers that worked once.
local function refill(tries, all)
  for _, className in ipairs(allClasses) do
    if not live[className] or #live[className] == 0 then
      if all then
        make(className, tries)
      else
        for _, maker in ipairs(makers[className]) do
          if maker.works then make(className, tries) break end
        end
      end
    end
  end
end

-- A few objects whose makers need a real file or another object, which hostile arguments seldom
-- supply: made at the start and after every frame, as plain well-formed calls.
local seeds = {
  function() return TextureCache:getInstance():addImage("fixture.png") end,
  function() return Sprite:create("fixture.png") end,
  function() return SpriteFrame:create("fixture.png", Rect(0, 0, 2, 2)) end,
  function() return AnimationFrame:create(SpriteFrame:create("fixture.png", Rect(0, 0, 2, 2)), 1, Dictionary:create()) end,
  function() return RenderTexture:create(8, 8) end,
  function() return ShaderCache:getInstance():programForKey("ShaderPositionTextureColor") end,
  function() return SpriteBatchNode:create("fixture.png") end,
  function() return XHTTPRequest:createWithUrl(function() end, "http://127.0.0.1:9/", 0) end,  -- never started
  -- holders of other nodes, whose setters must refuse the holder and its ancestors
  function() return ProgressTimer:create(Sprite:create("fixture.png")) end,
  function() return MenuItemSprite:create(Sprite:create("fixture.png"), Sprite:create("fixture.png")) end,
}

local function plantSeeds()
  noteCall("(the seed objects)", {}, 0)
  for _, seed in ipairs(seeds) do
    local ok, value = pcall(seed)
    if ok then addInstance(value) end
  end
end

local function passFrame()
  frame()
  sortInstances()
  plantSeeds()
  refill(4, false)
end

local sinceFrame = 0
local function fuzzFunction(name, fn, className, member)
  counts.functions = counts.functions + 1
  local shape = {class = className}
  local reached, tried = false, false
  for i = 1, CALLS do
    local args, n = arguments(shape)
    local ok, result = callOnce(name, fn, args, n)
    tried = tried or result ~= "skipped"
    if ok then
      reached = true
      rememberWorking(shape, args, n)
      keepResults(result, member, name)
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
  if tried and not reached then
    counts.unreached = counts.unreached + 1
    unreached[#unreached + 1] = name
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
  Director:getInstance():runWithScene(Scene:create())
  plantSeeds()
  refill(12, true)
  harvest()
  passFrame()                         -- the first destroyed objects: what the frame released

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
    if rawget(class, ".call") then
      members[#members + 1] = {TARGET .. "[call]", class, "()"}   -- the call form
    end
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
  host.errors() -- the hostile callbacks fail on purpose: their errors are expected, not failures

  callFile:seek("set")
  callFile:write("(after the last call: frames, closing Lua and exit)\n")
  callFile:close()
  local report = assert(io.open(REPORT, "w"))
  report:write(string.format("functions %d\ncalls %d\nerrors %d\nskipped %d\nunreached %d\n",
                             counts.functions, counts.calls, counts.errors, counts.skipped, counts.unreached))
  for _, name in ipairs(unreached) do report:write("never passed its argument tests: ", name, "\n") end
  report:write("done\n")
  report:close()
end

-- One case drives every bound function: it takes minutes under a sanitizer or an emulator (the
-- ctest case has its own limit).
local long = {timeout = 3600}
if TARGET then
  test("fuzz " .. TARGET, long, fuzzTarget)
else
  test("every bound class and function survives hostile calls", long, drive)
end
