-- A timer that fails from its second call on, once a frame.
local calls = 0
local function check(n)
  if n >= 2 then error("the timer failed") end
end
Director:getInstance():getScheduler():scheduleScriptFunc(function()
  calls = calls + 1
  print("callback: call " .. calls)
  check(calls)
end, 0, false)
