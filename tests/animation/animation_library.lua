-- The animation library from a script: description files to records and animations, loading once
-- per path, unloading, the registry, and descriptions that are malformed or hostile. The sheet
-- sheets/frames.plist defines frames walk_1..8, ten_1..10, twelve_1..12, one_1, dur_1..10 and
-- pause_1..10 (8 coloured squares of 16 x 16, reused in turn).
local t = require "testlib"

local loader = XAnimateLoader:sharedAnimateLoader()
local frames = SpriteFrameCache:getInstance()
local cache = AnimationCache:getInstance()
local writable = FileUtils:getInstance():getWritablePath()

-- Writes a description file into the writable folder and returns its path.
local serial = 0
local function description(text)
  serial = serial + 1
  local path = string.format("%sdesc_%d.json", writable, serial)
  local f = assert(io.open(path, "w"))
  f:write(text)
  f:close()
  return path
end

-- The log lines written after the first `mark` lines of this case.
local function linesAfter(mark)
  local all, out = logs(), {}
  for i = mark + 1, #all do out[#out + 1] = all[i] end
  return out
end

local function count(prefix)
  local n = 0
  for _, l in ipairs(logs()) do
    if l:sub(1, #prefix) == prefix then n = n + 1 end
  end
  return n
end

test("a description registers records and animations, once per path", function()
  loader:load("sheets/animations.json")
  assert(t.logged("XAnimateLoader::load:sheets/animations.json"))
  assert(t.logged("cache sheets/frames.plist"))
  local walk = loader:getAnimationInfo("walk")
  assert(walk and walk.FrameCount == 8 and walk.Fps == 8 and walk.Width == 16 and walk.Height == 16)
  assert(walk.duration == -1 and walk.delayTime == -1, "absent showtime and delaytime stay -1")
  assert(loader:getAnimationInfo("dur").duration == 2)
  assert(loader:getAnimationInfo("twelve").delayTime == 1.5)
  assert(loader:get("walk"):getFrames():count() == 8)
  assert(loader:getAnimationInfo("walk") == walk, "records are pushed with identity tracking")

  local mark = #logs()
  loader:load("sheets/animations.json")
  local lines = linesAfter(mark)
  assert(#lines == 2, "the second load only logs, got " .. #lines .. " lines")
  assert(lines[1] == "XAnimateLoader::load:sheets/animations.json")
  assert(lines[2] == "XAnimateLoader:::sheets/animations.json, hasLoaded")
end)

test("keys of the wrong kind are ignored, showtime and delaytime need a fraction", function()
  loader:load(description([[
    [{"name": "walk", "framecount": 3, "fps": 4, "width": 16, "height": 16, "showtime": 2,
      "delaytime": 0.25, "file": ["sheets/frames.plist"]},
     {"name": "ten", "framecount": 10, "fps": 10, "width": 64.5, "height": 16, "showtime": 2.0,
      "file": ["sheets/frames.plist"]}]
  ]]))
  local walk = loader:getAnimationInfo("walk")
  assert(walk.duration == -1, "showtime 2 is an integer: ignored")
  assert(walk.delayTime == 0.25)
  local ten = loader:getAnimationInfo("ten")
  assert(ten.duration == 2, "showtime 2.0 is taken")
  assert(ten.Width == 0 and ten.Height == 16, "width 64.5 is ignored, the field keeps its initial 0")

  -- framecount 3, name walk: walk_1, walk_2, walk_3 in order, each 1/fps seconds
  local animation = loader:get("walk")
  local list = animation:getFrames()
  assert(list:count() == 3)
  for i = 1, 3 do
    local f = tolua.cast(list:objectAtIndex(i - 1), "AnimationFrame")
    assert(f:getSpriteFrame() == frames:spriteFrameByName("walk_" .. i .. ".png"), "frame " .. i)
    assert(f:getDelayUnits() == 1)
  end
  assert(math.abs(animation:getDelayPerUnit() - 0.25) < 1e-7)
  assert(animation:getLoops() == 1)
end)

test("unload removes records, frames and animations; the path loads again", function()
  loader:load("sheets/animations.json") -- still loaded from the first case: only logs
  loader:unload("sheets/animations.json")
  for _, name in ipairs({"walk", "ten", "twelve", "one", "pause", "dur"}) do
    assert(loader:getAnimationInfo(name) == nil, name .. " record")
    assert(loader:get(name) == nil, name .. " animation")
  end
  assert(frames:spriteFrameByName("walk_1.png") == nil, "named frames are gone")
  assert(frames:spriteFrameByName("ten_10.png") == nil)
  local mark = #logs()
  loader:unload("sheets/animations.json")
  local lines = linesAfter(mark)
  assert(#lines == 1 and lines[1] == "XAnimateLoader::load:sheets/animations.json", "a second unload only logs")

  loader:load("sheets/animations.json")
  assert(loader:getAnimationInfo("walk").FrameCount == 8)
  assert(loader:get("walk"):getFrames():count() == 8)
  assert(frames:spriteFrameByName("walk_1.png") ~= nil, "the sheet was read again")
end)

test("the registry: records from scripts, replacement, removal", function()
  local info = XAnimateObject:new()
  assert(info.FrameCount == 0 and info.Fps == 0 and info.duration == -1 and info.delayTime == -1)
  info.FrameCount = 2.9
  info.Fps = 12
  info.duration = 0.1
  assert(info.FrameCount == 2, "integer fields truncate")
  assert(math.abs(info.duration - 0.1) < 1e-7 and info.duration ~= 0.1, "float fields are single precision")
  loader:addAnimationInfo(info, "walk")
  assert(loader:getAnimationInfo("walk") == info, "an existing name is replaced")

  -- removeAnimation of a name without a record still removes the animation of that name
  local animation = Animation:create()
  animation:addSpriteFrame(frames:spriteFrameByName("one_1.png"))
  loader:setAnimation("spare", animation)
  assert(loader:get("spare") ~= nil)
  loader:removeAnimation("spare")
  assert(loader:get("spare") == nil)

  loader:removeAnimation("walk")
  assert(loader:getAnimationInfo("walk") == nil and loader:get("walk") == nil)
  t.expectError("invalid 'self' in accessing variable 'FrameCount'", function() return info.FrameCount end)

  frame()
  local refused = XAnimateObject:new()
  loader:addAnimationInfo(refused, string.rep("n", 32))
  assert(t.logged("XAnimateLoader: a name of 32 bytes does not fit (at most 31); not added"))
  assert(loader:getAnimationInfo(string.rep("n", 32)) == nil)
  assert(refused.delayTime == -1, "a refused record is not taken over: it is still ours")
  refused:release()
end)

test("bindings check their arguments", function()
  local message = t.expectError("error in function 'load'.", loader.load, loader, "a.json", 1)
  assert(message:find("[no object]", 1, true))
  t.expectError("error in function 'load'.", loader.load, loader, nil)
  t.expectError("error in function 'addAnimationInfo'.", loader.addAnimationInfo, loader, "x", "y")
  assert(XAnimateLoader.hasAnimationInfo == nil and XAnimateLoader.parseJson == nil, "not bound")
  assert(XAnimateObject.delete == nil, "records have no delete")
  local info = XAnimateObject() -- the call form, collected by Lua
  assert(tolua.type(info) == "XAnimateObject" and info.delayTime == -1)
  local local_info = XAnimateObject:new_local()
  assert(local_info.FrameCount == 0)
  local own = XAnimateLoader:new() -- a private library
  own:load("sheets/animations.json")
  assert(own:getAnimationInfo("walk").FrameCount == 8)
  own:delete()
  local collected = XAnimateLoader()
  assert(collected:getAnimationInfo("walk") == nil)
end)

test("files that cannot be read or parsed are refused and not recorded as loaded", function()
  local path = description('[{"name": "late", "framecount": 2, "fps": 5, "width": 1, "height": 1,')
  loader:load(path)
  assert(t.logged("XAnimateLoader: " .. path .. " is not valid JSON"))
  assert(loader:getAnimationInfo("late") == nil)
  -- the file is mended: a later load tries again
  local f = io.open(path, "w")
  f:write('[{"name": "one", "framecount": 1, "fps": 5, "width": 1, "height": 1, "file": ["sheets/frames.plist"]}]')
  f:close()
  loader:load(path)
  assert(loader:getAnimationInfo("one").Fps == 5)

  for _, case in ipairs({
    {'{"name": "x"}', "holds no array of animations"},
    {'"just a string"', "is not valid JSON"},
    {'', "is not valid JSON"},
    {string.rep("[", 100000), "is not valid JSON"},
  }) do
    frame()
    local p = description(case[1])
    loader:load(p)
    assert(t.logged("XAnimateLoader: " .. p .. " " .. case[2]), case[2])
  end
  frame()
  loader:load(writable .. "no_such_file.json")
  assert(t.logged("XAnimateLoader: cannot read " .. writable .. "no_such_file.json"))
end)

test("bad records are skipped with a log line; the good ones of the file load", function()
  local good = '{"name": "walk", "framecount": 8, "fps": 8, "width": 16, "height": 16, "file": ["sheets/frames.plist"]}'
  local cases = {
    {'{"framecount": 2, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: record 1 has no name; skipped"},
    {'{"name": 7, "framecount": 2, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: record 1 has no name; skipped"},
    {'{"name": "a", "fps": 5, "width": 1, "height": 1, "file": []}', 'XAnimateLoader: a has no "framecount"; skipped'},
    {'{"name": "a", "framecount": 2, "width": 1, "height": 1, "file": []}', 'XAnimateLoader: a has no "fps"; skipped'},
    {'{"name": "a", "framecount": 2, "fps": 5, "height": 1, "file": []}', 'XAnimateLoader: a has no "width"; skipped'},
    {'{"name": "a", "framecount": 2, "fps": 5, "width": 1, "file": []}', 'XAnimateLoader: a has no "height"; skipped'},
    {'{"name": "a", "framecount": 2, "fps": 5, "width": 1, "height": 1}', 'XAnimateLoader: a has no "file"; skipped'},
    {'{"name": "a", "framecount": 2, "fps": 0, "width": 1, "height": 1, "file": []}', "XAnimateLoader: a: fps 0 is not positive; no animation"},
    {'{"name": "a", "framecount": 2, "fps": -3, "width": 1, "height": 1, "file": []}', "XAnimateLoader: a: fps -3 is not positive; no animation"},
    {'{"name": "a", "framecount": 2, "fps": 2.5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: a: fps 0 is not positive; no animation"},
    {'{"name": "a", "framecount": -4, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: a: a frame count of -4 is outside 1 to 10000; skipped"},
    {'{"name": "a", "framecount": 2000000000, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: a: a frame count of 2000000000 is outside 1 to 10000; skipped"},
    {'{"name": "a", "framecount": 99999999999999, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: a: a frame count of 0 is outside 1 to 10000; skipped"},
    {'{"name": "a", "framecount": 2, "fps": 5, "width": -1, "height": 1, "file": []}', "XAnimateLoader: a: a size of -1 x 1 is negative; skipped"},
    {'{"name": "a", "framecount": 2, "fps": 5, "width": 1, "height": 1, "file": "sheets/frames.plist"}', 'XAnimateLoader: a: "file" is no array of sheet names; skipped'},
    {'{"name": "' .. string.rep("n", 32) .. '", "framecount": 2, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: record 1: a name of 32 bytes does not fit (1 to 31 bytes, no zero byte); skipped"},
    {'{"name": "' .. string.rep("n", 1048576) .. '", "framecount": 2, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: record 1: a name of 1048576 bytes does not fit (1 to 31 bytes, no zero byte); skipped"},
    {'{"name": "a\\u0000b", "framecount": 2, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: record 1: a name of 3 bytes does not fit (1 to 31 bytes, no zero byte); skipped"},
    {'[[[[{"name": "a"}]]]]', "XAnimateLoader: record 1 is no object; skipped"},
    {'{"name": "ghost", "framecount": 2, "fps": 5, "width": 1, "height": 1, "file": ["sheets/frames.plist"]}', "XAnimateLoader: ghost: 2 of 2 frames are in no loaded sheet (the first: ghost_1.png); skipped"},
    {'{"name": "ghost", "framecount": 2, "fps": 5, "width": 1, "height": 1, "file": []}', "XAnimateLoader: ghost: no frame found; no animation"},
  }
  for i, case in ipairs(cases) do
    frame()
    loader:unload("sheets/animations.json")
    loader:removeAnimation("walk")
    loader:load(description("[" .. case[1] .. ", " .. good .. "]"))
    assert(t.logged(case[2]), "case " .. i .. ": no line '" .. case[2] .. "'")
    assert(loader:getAnimationInfo("a") == nil and loader:getAnimationInfo("ghost") == nil, "case " .. i)
    assert(loader:get("ghost") == nil, "case " .. i .. ": no animation of missing frames")
    assert(loader:getAnimationInfo("walk").FrameCount == 8, "case " .. i .. ": the good record loads")
  end

  -- a sheet name that is no string is skipped; the others still load
  frame()
  loader:removeAnimation("walk")
  loader:load(description('[{"name": "walk", "framecount": 8, "fps": 8, "width": 16, "height": 16, "file": [3, "sheets/frames.plist"]}]'))
  assert(t.logged("XAnimateLoader: walk: a sheet name that is no string; skipped"))
  assert(loader:get("walk"):getFrames():count() == 8)

  -- some frames missing: the found ones make the animation, one line tells
  frame()
  loader:load(description('[{"name": "one", "framecount": 3, "fps": 8, "width": 16, "height": 16, "file": ["sheets/frames.plist"]}]'))
  assert(t.logged("XAnimateLoader: one: 2 of 3 frames are in no loaded sheet (the first: one_2.png); skipped"))
  assert(loader:get("one"):getFrames():count() == 1)
end)

test("100,000 records load without trouble", function()
  local parts = {}
  for i = 1, 100000 do
    parts[i] = '{"name": "r' .. i .. '", "framecount": 1, "fps": 1, "width": 1, "height": 1, "file": []}'
  end
  local path = description("[" .. table.concat(parts, ",") .. "]")
  loader:load(path)
  assert(count("XAnimateLoader: r") == 200000, "two lines for each record without frames")
  assert(loader:getAnimationInfo("r1") == nil and loader:getAnimationInfo("r100000") == nil)
end)
