-- XCompress from a script: extraction at once, on the worker pool with one result per frame, and
-- the binding's argument checks. Archives are made here with the zip and 7z tools.

-- The frame loop runs the scheduler only while a scene runs.
Director:getInstance():runWithScene(Scene:create())
local compress = XCompress:getInstance()
local root = FileUtils:getInstance():getWritablePath() .. "archive-test/"

local function sh(command)
  local status = os.execute(command)
  assert(status == 0 or status == true, command)
end

local function readAll(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local data = file:read("*a")
  file:close()
  return data
end

local function writeAll(path, data)
  local file = assert(io.open(path, "wb"))
  file:write(data)
  file:close()
end

local function exists(path)
  local file = io.open(path, "rb")
  if file then file:close() end
  return file ~= nil
end

local logged = require("testlib").logged

sh("rm -rf '" .. root .. "' && mkdir -p '" .. root .. "src/d'")
writeAll(root .. "src/a.txt", "alpha")
writeAll(root .. "src/d/b.txt", "beta")
sh("cd '" .. root .. "src' && zip -qr ../t.zip . && 7z a -t7z -bd ../t.7z . >/dev/null")

test("unCompressFile extracts zip and 7z", function()
  assert(compress:unCompressFile(root .. "t.zip", root .. "z/", false) == true)
  assert(readAll(root .. "z/d/b.txt") == "beta")
  assert(logged("start uncompressing") and logged("end uncompressing"))
  assert(compress:unCompressFile(root .. "t.7z", root .. "s", false) == true)
  assert(readAll(root .. "s/a.txt") == "alpha")
  assert(exists(root .. "t.zip") and exists(root .. "t.7z"))
end)

test("unCompressFile fails on an unknown file and removes it when asked", function()
  writeAll(root .. "junk.bin", "not an archive")
  assert(compress:unCompressFile(root .. "junk.bin", root .. "j/", false) == false)
  assert(exists(root .. "junk.bin"))
  assert(compress:unCompressFile(root .. "junk.bin", root .. "j/", true) == false)
  assert(not exists(root .. "junk.bin"))
end)

test("unCompressFileAsync calls each handler once, on separate frames", function()
  local calls, frameNo = {}, 0
  local function onDone(src, dest, ok)
    calls[#calls + 1] = { src = src, dest = dest, ok = ok, frame = frameNo }
  end
  compress:unCompressFileAsync(root .. "t.zip", root .. "az/", false, onDone)
  compress:unCompressFileAsync(root .. "t.7z", root .. "as", false, onDone)
  compress:unCompressFileAsync(root .. "missing.zip", root .. "am/", false, onDone)
  -- Frames run as fast as they can: wait by the clock, not by a count of frames.
  local deadline = os.time() + 60
  while #calls < 3 and os.time() < deadline do
    frameNo = frameNo + 1
    frame()
  end
  assert(#calls == 3, "three deliveries")
  local byArchive, frames = {}, {}
  for _, c in ipairs(calls) do
    byArchive[c.src] = c
    assert(not frames[c.frame], "one delivery per frame")
    frames[c.frame] = true
  end
  assert(byArchive[root .. "t.zip"].ok == true and byArchive[root .. "t.zip"].dest == root .. "az/")
  assert(byArchive[root .. "t.7z"].ok == true and byArchive[root .. "t.7z"].dest == root .. "as")
  assert(byArchive[root .. "missing.zip"].ok == false)
  assert(readAll(root .. "as/d/b.txt") == "beta")
  frame(3)
  assert(#calls == 3, "no further calls")
end)

test("the bindings check their arguments", function()
  local ok, err = pcall(compress.unCompressFile, compress, root .. "t.zip", root .. "x/")
  assert(not ok and err:find("error in function 'unCompressFile'", 1, true), err)
  ok, err = pcall(compress.unCompressFileAsync, compress, root .. "t.zip", root .. "x/", false, nil)
  assert(not ok and err:find("'value' expected", 1, true), err)
  ok, err = pcall(compress.unCompressFileAsync, compress, root .. "t.zip", root .. "x/", false, 5)
  assert(not ok and err:find("[not function]", 1, true), err)
end)

test("a job survives the script-made instance that queued it", function()
  local calls = {}
  local function onDone(src, dest, ok) calls[#calls + 1] = { dest = dest, ok = ok } end
  local made = {
    function() return XCompress() end,
    function() return XCompress:new_local() end,
    function() return XCompress:new() end,
  }
  for i, make in ipairs(made) do
    local instance = make()
    instance:unCompressFileAsync(root .. "t.zip", root .. "gc" .. i .. "/", false, onDone)
    if i == 3 then instance:delete() end
    instance = nil
  end
  collectgarbage()
  collectgarbage()
  local deadline = os.time() + 60
  while #calls < 3 and os.time() < deadline do frame() end
  assert(#calls == 3, "every handler ran")
  for _, c in ipairs(calls) do assert(c.ok == true, c.dest) end
  for i = 1, 3 do assert(readAll(root .. "gc" .. i .. "/d/b.txt") == "beta") end
  frame(3)
  assert(#calls == 3, "no further calls")
end)
