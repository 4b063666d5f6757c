-- A game that counts its frames and ends when a debugger client sets `done`.
ticks = 0
done = false
local function tick()
  ticks = ticks + 1 -- @tick
  if done then os.exit(0) end
end
Director:getInstance():getScheduler():scheduleScriptFunc(tick, 0, false)
