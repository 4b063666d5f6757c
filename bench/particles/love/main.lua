-- The peer side of bench_particles: the same emitter in LÖVE (10,000 live particles of an 8x8
-- texture, 8 units across, long-lived, in a 512x512 window), frames drawn as fast as possible.
-- Prints "love: N frames in S s: F fps" and quits. Arguments: frames to measure (default 300).
local particles, frames, measured, started
local size = 512

function love.load(args)
  frames = tonumber(args[1]) or 300
  love.window.setMode(size, size, { vsync = 0 })
  local data = love.image.newImageData(8, 8)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  local texture = love.graphics.newImage(data)
  particles = love.graphics.newParticleSystem(texture, 10000)
  particles:setEmitterLifetime(-1)
  particles:setParticleLifetime(1e6)
  particles:setEmissionArea("uniform", size / 2, size / 2)
  particles:setSpeed(5, 15)
  particles:setDirection(math.pi / 2)
  particles:setSpread(math.pi * 2)
  particles:setLinearAcceleration(0, 1, 0, 1)
  particles:setSizes(1)
  particles:setPosition(size / 2, size / 2)
  particles:emit(10000)
  measured = 0
end

function love.update(dt)
  particles:update(1 / 60)
end

function love.draw()
  love.graphics.draw(particles)
  measured = measured + 1
  if measured == 30 then started = love.timer.getTime() end -- warmed up
  if measured == 30 + frames then
    local seconds = love.timer.getTime() - started
    print(string.format("love: %d frames in %.3f s: %.1f fps (%d particles)", frames, seconds, frames / seconds,
      particles:getCount()))
    love.event.quit()
  end
end
