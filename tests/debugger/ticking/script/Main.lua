-- A game that counts its frames and ends when a debugger client sets `done`. Setting `probe` makes
-- the next frame raise an error that a pcall catches.
ticks = 0
done = false
probe = false
probed = 0
spin = false -- true: the next frame's script runs until something sets it false again
function countUp(n)
  return n + 1 -- @countUp
end
local function tick()
  ticks = countUp(ticks) -- @tick
  if probe then
    probe = false
    pcall(function() error("caught on purpose") end) -- @caught
    probed = probed + 1
  end
  while spin do
    probed = probed + 0 -- @spin
  end
  if done then os.exit(0) end
end
Director:getInstance():getScheduler():scheduleScriptFunc(tick, 0, false)

-- Touches on the window are counted.
touches = 0
local scene = Scene:create()
local layer = Layer:create()
layer:registerScriptTouchHandler(function(event)
  if event == "began" then touches = touches + 1 end
  return true
end)
layer:setTouchEnabled(true)
scene:addChild(layer)
Director:getInstance():runWithScene(scene)
