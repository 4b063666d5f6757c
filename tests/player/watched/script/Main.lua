-- A game for the --watch test: the test changes VERSION below while the game runs. Each start
-- reports whether it begins in a fresh Lua state and without a running scene; a timer and an
-- observer of every version report themselves, so lines of an old version after a restart show
-- that its state was not torn down.
local VERSION = 1
local director = Director:getInstance()
print(string.format("watched: version %d started at frame %d, left over %s, scene %s", VERSION,
                    director:getTotalFrames(), tostring(rawget(_G, "LEFT_OVER")),
                    director:getRunningScene() and "still running" or "none"))
LEFT_OVER = VERSION

local scene = Scene:create()
director:runWithScene(scene)
local ticks = 0
director:getScheduler():scheduleScriptFunc(function()
  ticks = ticks + 1
  if ticks % 5 == 0 then print("watched: tick of version " .. VERSION) end
end, 0.05, false)
local helper = require "script.helper"
print("watched: " .. helper.text)
