-- Counts its runs in the user defaults: the page's writable path survives a reload.
local defaults = UserDefault:getInstance()
local runs = defaults:getIntegerForKey("web_runs", 0) + 1
defaults:setIntegerForKey("web_runs", runs)
defaults:flush()
print("persist: run " .. runs)
Director:getInstance():runWithScene(Scene:create())
