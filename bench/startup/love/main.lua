-- LÖVE's empty game for the start-up benchmark: it quits once its first frame was drawn and shown.
local drawn = false
function love.update()
  if drawn then love.event.quit() end
end
function love.draw()
  drawn = true
end
