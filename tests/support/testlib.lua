-- Helpers shared by the script tests (tests/support is on LUA_PATH): `local t = require "testlib"`.
local testlib = {}

-- Whether the engine log has the exact line since the case began.
function testlib.logged(line)
  for _, l in ipairs(logs()) do
    if l == line then return true end
  end
  return false
end

-- A fresh running scene: replaces the running one (or runs the first), and lets the frame pass in
-- which it starts.
function testlib.newScene()
  local director = Director:getInstance()
  local scene = Scene:create()
  if director:getRunningScene() then
    director:replaceScene(scene)
  else
    director:runWithScene(scene)
  end
  frame(1)
  return scene
end

-- Calls fn(...) and checks that it raises an error containing `pattern` (plain text); returns the
-- message.
function testlib.expectError(pattern, fn, ...)
  local ok, message = pcall(fn, ...)
  assert(not ok, "expected an error matching " .. pattern)
  assert(string.find(message, pattern, 1, true),
         "error '" .. tostring(message) .. "' does not contain '" .. pattern .. "'")
  return message
end

-- Inside a case: lets frames pass until done() is true. It gives up only when both 30 s of wall
-- time and `frames` frames (default 1800, 30 s of game time) have passed, so neither a slow,
-- loaded machine (few frames a second) nor a slow answer from a server (many quick frames) fails
-- a case that would have got there.
function testlib.waitFor(what, done, frames)
  frames = frames or 1800
  local deadline, n = os.time() + 30, 0
  while not done() do
    assert(os.time() < deadline or n < frames, "waited in vain for " .. what)
    frame(1)
    n = n + 1
  end
end

-- The options of expectScreenshot for the examples' references, made with Mesa's software
-- rasteriser (llvmpipe), which draws them the same whatever its thread count and vector width.
-- The margin is for other Mesa versions: softpipe, a rasteriser of its own, draws the lists off by
-- one step in 2,090 pixels and the form's glyph edges differently in about 900 pixels (890 by more
-- than 8), so a channel may be 8 steps off and up to 1,200 pixels (0.2 % of 960 x 640) more.
testlib.screenshotTolerance = { tolerance = 8, maxPixels = 1200 }

return testlib
