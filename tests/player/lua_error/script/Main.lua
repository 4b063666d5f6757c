-- A game on a black screen whose timer fails at its third call: the player shows the error and its
-- traceback on screen (and the frame rate, with --stats).
local director = Director:getInstance()
local scene = Scene:create()
scene:addChild(LayerColor:create(Color4B(0, 0, 0, 255)))
director:runWithScene(scene)

local calls = 0
local function deeper(n)
  if n == 0 then error("the timer failed on purpose") end
  return deeper(n - 1) + 1
end
director:getScheduler():scheduleScriptFunc(function()
  calls = calls + 1
  if calls == 3 and os.getenv("QUARNEL_FAIL") ~= "no" then deeper(3) end
end, 0, false)
-- The game's own zoom (the screen scaling delegate) must not move or scale the player's overlay.
local zoom = tonumber(os.getenv("QUARNEL_ZOOM") or "")
if zoom then
  director:setDelegate(XScaleDirectorDelegate:create())
  director:setProjection(kDirectorProjectionCustom)
  updateDirectorScaleFactor(zoom)
end
print("lua_error: started")
