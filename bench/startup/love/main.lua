-- LÖVE's empty game for the start-up benchmark: one frame cleared, drawn and shown, then the end,
-- as the player's `--frames 1` does (LÖVE's default loop would draw a second frame before it sees
-- the quit, and sleep 1 ms after each).
function love.run()
  if love.load then love.load(love.arg.parseGameArguments(arg), arg) end
  if love.timer then love.timer.step() end
  return function()
    love.event.pump()
    if love.graphics and love.graphics.isActive() then
      love.graphics.origin()
      love.graphics.clear(love.graphics.getBackgroundColor())
      if love.draw then love.draw() end
      love.graphics.present()
    end
    return 0
  end
end
