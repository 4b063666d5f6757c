-- qvdebug from a script: stack sources, depths and the same-chunk test, checked against Lua's own
-- debug library. Chunks under other names are loaded with loadstring.
local here = debug.getinfo(1, "S").source

test("GetStackSource describes the calling function", function()
  local function probe()
    local line = debug.getinfo(1, "l").currentline + 1
    local name, source, namewhat, what, short, current, defined = qvdebug.GetStackSource(1)
    return line, source, what, short, current, defined
  end
  local line, source, what, short, current, defined = probe()
  assert(source == here and source:sub(1, 1) == "@", tostring(source))
  assert(what == "Lua")
  assert(short == debug.getinfo(1, "S").short_src)
  assert(current == line, "currentline is the line of the call")
  assert(defined == debug.getinfo(probe, "S").linedefined)
end)

test("GetStackSource of level 0 and of missing levels", function()
  local results = { qvdebug.GetStackSource(0) }
  assert(#results == 7 and results[4] == "C" and results[6] == -1)
  assert(select("#", qvdebug.GetStackSource(100)) == 0)
end)

test("StackDepth counts levels up to its limit", function()
  local function depth(limit) local d = qvdebug.StackDepth(limit) return d end
  local function deeper(limit) local d = depth(limit) return d end
  local shallow = depth(1000)
  assert(shallow >= 2)
  assert(deeper(1000) == shallow + 1)
  assert(depth(0) == 1)
  assert(depth(-5) == -5)
  assert(depth(1) == 2)
end)

test("InDebugger sees same-chunk callers up to level 6", function()
  local debugger = assert(loadstring([[
    local M = {}
    function M.check() local r = qvdebug.InDebugger() return r end
    function M.viaSelf() local r = M.check() return r end
    function M.outer(game, n) local r = game(M.check, n) return r end
    return M
  ]], "=debugger"))()
  local game = assert(loadstring([[
    local function chain(f, n) if n == 0 then local r = f() return r end local r = chain(f, n - 1) return r end
    return chain
  ]], "=game"))()
  assert(debugger.viaSelf() == true)
  assert(debugger.check() == false)
  assert(game(debugger.check, 6) == false)
  assert(debugger.outer(game, 3) == true, "a same-chunk caller at level 6")
  assert(debugger.outer(game, 4) == false, "level 7 is not seen")
end)

test("huge levels and limits do not wrap around", function()
  local exact = qvdebug.StackDepth(1000)
  for _, limit in ipairs({2^31, 2^32, math.huge}) do
    assert(qvdebug.StackDepth(limit) == exact, tostring(limit))
  end
  assert(select("#", qvdebug.GetStackSource(2^32 + 1)) == 0)
  assert(select("#", qvdebug.GetStackSource(-1)) == 0)
  assert(qvdebug.StackDepth(-5) == -5)
end)
