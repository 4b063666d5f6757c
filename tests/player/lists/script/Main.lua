-- Runs examples/lists as the game of this test folder, without its self-running demo.
LISTS_NO_DEMO = true
local files = FileUtils:getInstance()
local game = files:getResourceRoot() .. "/../../../examples/lists"
files:addSearchPath(game)
dofile(game .. "/script/Main.lua")
