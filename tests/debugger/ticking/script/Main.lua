-- A game that counts its frames and ends when a debugger client sets `done`.
ticks = 0
done = false
function countUp(n)
  return n + 1 -- @countUp
end
local function tick()
  ticks = countUp(ticks) -- @tick
  if done then os.exit(0) end
end
Director:getInstance():getScheduler():scheduleScriptFunc(tick, 0, false)
