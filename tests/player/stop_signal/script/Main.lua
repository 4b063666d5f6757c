-- Sets a user default on its first frame and never flushes it; logs the lifecycle notifications it
-- sees. QUARNEL_HANG_ON_STOP=1 makes its stop handler spin for ever (only a second Ctrl-C ends that).
local defaults = UserDefault:getInstance()
local keeper = Node:create()
keeper:retain()
local centre = NotificationCenter:getInstance()
centre:registerScriptObserver(keeper, function()
  print("stop_signal: stopping")
  if os.getenv("QUARNEL_HANG_ON_STOP") == "1" then
    while true do end
  end
end, "quarnel_event_goto_stop")
centre:registerScriptObserver(keeper, function() print("stop_signal: destroyed") end, "quarnel_event_goto_destroy")

local frames = 0
Director:getInstance():getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 1 then
    defaults:setStringForKey("signal_test", os.getenv("QUARNEL_VALUE") or "set")
    print("stop_signal: ready")
  end
end, 0, false)
