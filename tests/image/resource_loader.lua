-- The resource preloader: sheets and effects loaded at once or on the worker, textures and frames
-- made on the game thread, the handler in a later frame, one load at a time, bad sheets skipped.
local t = require "testlib"
local sheets = require "sheets"
local sounds = require "soundfiles"

local loader = XResourceLoader:sharedResourceLoader()
local frames = SpriteFrameCache:getInstance()

-- Starts a load and returns a record of the handler's calls (count and the frame of each).
local function load(list, async)
  local calls = {count = 0}
  local array = sheets.resources(list)
  loader:loadResource(array, async, function()
    calls.count = calls.count + 1
    calls.a = frames:spriteFrameByName("a.frame") ~= nil
  end)
  return calls, array
end

-- Frames until the handler has run (at most `limit`).
local function await(calls, limit)
  for n = 1, limit or 60000 do -- frames are quick here: the workers may need many of them
    frame(1)
    if calls.count > 0 then return n end
  end
  error("the handler did not run")
end

sheets.sheet("a")
sheets.sheet("b", 16, 4)

test("an asynchronous load of two sheets: both are registered, then the handler runs once", function()
  local calls = load({{"a.plist", kXResourceType_Plist}, {"b.plist", kXResourceType_Plist}}, true)
  assert(calls.count == 0, "never inside loadResource")
  await(calls)
  assert(calls.a, "the frames exist when the handler runs")
  local b = frames:spriteFrameByName("b.frame")
  assert(b and b:getRect().size.width == 16)
  assert(TextureCache:getInstance():textureForKey(sheets.dir .. "b.png"), "cached under the picture's full path")
  assert(t.logged("DoLoadResource PATH idx=0 : a.plist: 0"))
  assert(t.logged("DoLoadResource PATH idx=1 : b.plist: 0"))
  frame(3)
  assert(calls.count == 1, "called once")
end)

test("a synchronous load calls the handler on the next frame, not inside loadResource", function()
  frames:removeSpriteFrameByName("a.frame")
  local calls = load({{"a.plist", kXResourceType_Plist}}, false)
  assert(calls.count == 0)
  assert(t.logged("DoLoadResource PATH idx=0 : a.plist: 0"), "the work itself is done at once")
  frame(1)
  assert(calls.count == 1 and calls.a)
end)

test("an empty array completes on the next frame", function()
  local calls = load({}, true)
  assert(await(calls) == 1)
end)

test("a load while one is under way is refused and its handler never runs", function()
  local first = load({{"a.plist", kXResourceType_Plist}}, true)
  local second, refused = load({{"b.plist", kXResourceType_Plist}}, true)
  local leftover = refused:objectAtIndex(0) -- a refused load takes nothing: makeResource's reference is ours
  assert(t.logged("Last resource is not load complete!!!"))
  await(first)
  frame(5)
  assert(second.count == 0)
  leftover:release()
end)

test("a load started inside the handler is accepted; the loader is idle by then", function()
  local inner = {count = 0}
  local outer = load({{"a.plist", kXResourceType_Plist}}, true)
  local array = sheets.resources({{"b.plist", kXResourceType_Plist}})
  array:retain()
  local started = false
  loader:loadResource(sheets.resources({}), true, function() end) -- refused: busy (and empty)
  await(outer)
  loader:loadResource(array, false, function() inner.count = inner.count + 1 end)
  started = true
  await(inner)
  assert(started and inner.count == 1)
  array:release()
end)

test("a load started from inside the handler itself is accepted", function()
  local nested = {count = 0}
  local nestedArray = sheets.resources({{"a.plist", kXResourceType_Plist}})
  nestedArray:retain()
  local first = {count = 0}
  loader:loadResource(sheets.resources({}), true, function()
    first.count = first.count + 1
    loader:loadResource(nestedArray, true, function() nested.count = nested.count + 1 end)
  end)
  await(first)
  assert(not t.logged("Last resource is not load complete!!!"))
  await(nested)
  nestedArray:release()
end)

test("missing, malformed and undecodable sheets are skipped with a log line; the handler still runs", function()
  sheets.write("nolist.plist", "<plist><dict><key>frames</key>")
  sheets.write("nometa.plist", "<plist><dict><key>frames</key><dict/></dict></plist>")
  sheets.write("array.plist", "<plist><array><string>x</string></array></plist>")
  sheets.plist("nopic.plist", "missing.png", "nopic.frame", 4, 4)
  sheets.write("junk.png", "not a picture")
  sheets.plist("junk.plist", "junk.png", "junk.frame", 4, 4)
  sheets.write("empty.png", "")
  sheets.plist("empty.plist", "empty.png", "empty.frame", 4, 4)
  frames:removeSpriteFrameByName("a.frame")
  local calls = load({
    {"missing.plist", kXResourceType_Plist}, {"nolist.plist", kXResourceType_Plist},
    {"nometa.plist", kXResourceType_Plist}, {"array.plist", kXResourceType_Plist},
    {"nopic.plist", kXResourceType_Plist}, {"junk.plist", kXResourceType_Plist},
    {"empty.plist", kXResourceType_Plist}, {"a.plist", kXResourceType_Plist},
  }, true)
  await(calls)
  assert(calls.a, "the good sheet after the bad ones is loaded")
  for _, line in ipairs({
    "resource: the sheet missing.plist cannot be read; skipped",
    "resource: the sheet nolist.plist is not a property list; skipped",
    "resource: the sheet nometa.plist has no metadata; skipped",
    "resource: the sheet array.plist is not a property list of a dictionary; skipped",
    "resource: the picture missing.png of the sheet nopic.plist does not decode; skipped",
    "resource: the picture junk.png of the sheet junk.plist does not decode; skipped",
    "resource: the picture empty.png of the sheet empty.plist does not decode; skipped",
  }) do
    assert(t.logged(line), "missing log line: " .. line)
  end
  assert(not frames:spriteFrameByName("junk.frame"))
end)

test("twenty sheets in one load", function()
  local list = {}
  for i = 1, 20 do
    list[i] = {sheets.sheet("s" .. i, 4 + i, 4), kXResourceType_Plist}
  end
  local calls = load(list, true)
  await(calls)
  for i = 1, 20 do
    local f = frames:spriteFrameByName("s" .. i .. ".frame")
    assert(f and f:getRect().size.width == 4 + i, "sheet " .. i)
  end
end)

test("other types are only logged; sound effects are preloaded; each resource's first reference is consumed", function()
  sounds.tone(sheets.dir .. "beep.wav", 0.1)
  local calls, array = load({
    {"anim.json", kXResourceType_Animation}, {"pic.png", kXResourceType_Picture},
    {"song.ogg", kXResourceType_Music}, {"beep.wav", kXResourceType_Sound}, {"nosound.wav", kXResourceType_Sound},
  }, true)
  array:retain()
  local resource = array:objectAtIndex(0)
  assert(resource:retainCount() == 2, "makeResource's reference and the array's")
  await(calls)
  assert(resource:retainCount() == 1, "the load consumed makeResource's reference")
  assert(t.logged("DoLoadResource PATH idx=0 : anim.json: 2"))
  assert(t.logged("DoLoadResource PATH idx=2 : song.ogg: 4"))
  assert(t.logged("DoLoadResource PATH idx=3 : beep.wav: 3"))
  local refused = false
  for _, line in ipairs(logs()) do
    if line:find("audio: cannot decode .*nosound.wav") then refused = true end
  end
  assert(refused, "the missing effect is logged by the mixer")
  array:release()
end)

test("resource paths: 31 bytes fit, 32 are refused with a log line; the field setter truncates", function()
  local fits = makeResource(string.rep("p", 31), kXResourceType_Plist, 0)
  assert(fits.path == string.rep("p", 31))
  fits:release() -- makeResource's reference is the caller's until a load takes it
  assert(makeResource(string.rep("q", 32), kXResourceType_Plist, 0) == nil)
  assert(t.logged("resource: the path " .. string.rep("q", 32) ..
                  " has 32 bytes, more than the 31 a resource holds; refused"))
  local r = makeResource("x", kXResourceType_Sound, 2)
  assert(r.type == 3 and r.format == 2)
  r.path = string.rep("z", 40)
  assert(r.path == string.rep("z", 31))
  r:release()
  assert(kXResourceType_Plist == 0 and kXResourceType_Picture == 1 and kXResourceType_Animation == 2
         and kXResourceType_Sound == 3 and kXResourceType_Music == 4)
end)

test("the loader's constructors and collector; the shared loader is one object", function()
  XResourceLoader:new():delete()
  local collected = XResourceLoader:new_local()
  local called = XResourceLoader()
  assert(collected ~= called)
  collected, called = nil, nil
  collectgarbage()
  collectgarbage()
  assert(XResourceLoader:sharedResourceLoader() == XResourceLoader:sharedResourceLoader())
end)

test("a sheet's texture is made in the resource's pixel format", function()
  sheets.sheet("fmt")
  local calls = load({{"fmt.plist", kXResourceType_Plist, kTexture2DPixelFormat_RGB565}}, true)
  await(calls)
  local texture = TextureCache:getInstance():textureForKey(sheets.dir .. "fmt.png")
  assert(texture:getPixelFormat() == kTexture2DPixelFormat_RGB565)
  assert(Texture2D:defaultAlphaPixelFormat() == kTexture2DPixelFormat_RGBA8888, "the default comes back")
end)

test("a sheet whose picture is a Cat file is not decoded by the preloader (its bytes are neither PNG nor JPEG)", function()
  local cat = io.open(FileUtils:getInstance():getResourceRoot() .. "/../../examples/hello/badge.cat", "rb"):read("*a")
  sheets.write("badge.cat", cat)
  sheets.plist("catsheet.plist", "badge.cat", "cat.frame", 4, 4)
  local calls = load({{"catsheet.plist", kXResourceType_Plist}}, true)
  await(calls)
  assert(t.logged("resource: the picture badge.cat of the sheet catsheet.plist does not decode; skipped"))
  assert(not frames:spriteFrameByName("cat.frame"))
end)
