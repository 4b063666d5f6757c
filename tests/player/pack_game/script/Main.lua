-- A game for the packer: a module through require, a line number an error names, and files the
-- ignore file leaves out beside it.
local helper = require "script.lib.helper"
print("pack_game: " .. helper.answer() .. ", module " .. tostring(package.loaded["script.lib.helper"] ~= nil))
if arg[1] == "fail" then
  helper.fail()
end
