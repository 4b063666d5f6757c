-- LÖVE's side of the peer benchmark (bench/peer/run.sh): the scenes of ../quarnel/script/Main.lua
-- with the same motion, timed the same way (wall-clock gaps between the starts of consecutive
-- frames after a warm-up), printing the same "peer: ..." line, then quitting.
--   empty           nothing but the clear
--   sprites N       N love.graphics.draw calls of an 8x8 image, positions moved from Lua every frame
--   batch N         the same through a SpriteBatch (batch:set(i, x, y) for each, one draw)
--   particles N     one ParticleSystem of N live particles (8x8 texture, born at 1.05 N a second,
--                   living 1 s), updated by 1/60 s a frame
--   setter          the time of one ParticleSystem:setPosition(x, y) from Lua (a plain setter), in ns
--   labels N        N texts of 12 characters (DejaVu Sans 14), a new text each frame through
--                   love.graphics.print
--   statictext N    N Text objects of 12 characters that never change, each drawn every frame
--   call            the time of one batch:set(1, x, y) from Lua (a transform and four vertices
--                   written: not the work of the player's setPosition), in ns
-- The main loop is LÖVE's own without its 1 ms sleep per frame (PEER_LOVE_SLEEP=1 keeps it), so the
-- frame time is the engine's work, as on the player's side.
local now = love.timer.getTime

local scene_name = os.getenv("PEER_SCENE") or "empty"
local count = tonumber(os.getenv("PEER_COUNT")) or 10000
local warm = tonumber(os.getenv("PEER_WARM")) or 30
local measured = tonumber(os.getenv("PEER_MEASURED")) or 200
local sleep = os.getenv("PEER_LOVE_SLEEP") == "1"

local width, height
local image, batch, particles, font, texts
local label_frame = 0
local xs, ys, vxs, vys = {}, {}, {}, {}
local seed = 1
local function random()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed / 2147483648
end
local function place(n)
  for i = 1, n do
    xs[i], ys[i] = random() * width, random() * height
    vxs[i], vys[i] = random() * 4 - 2, random() * 4 - 2
  end
end
local function step(n)
  for i = 1, n do
    local x, y = xs[i] + vxs[i], ys[i] + vys[i]
    if x < 0 or x > width then vxs[i] = -vxs[i]; x = xs[i] end
    if y < 0 or y > height then vys[i] = -vys[i]; y = ys[i] end
    xs[i], ys[i] = x, y
  end
end

local function median(list)
  local sorted = {}
  for i = 1, #list do sorted[i] = list[i] end
  table.sort(sorted)
  local n = #sorted
  return n % 2 == 1 and sorted[(n + 1) / 2] or (sorted[n / 2] + sorted[n / 2 + 1]) / 2
end

local function measure_call()
  local calls = 1000000
  local best = math.huge
  for _ = 1, 7 do
    local start = now()
    if scene_name == "setter" then
      local system = particles
      for i = 1, calls do system:setPosition(i * 0.5, i * 0.25) end
    else
      for i = 1, calls do batch:set(1, i * 0.5, i * 0.25) end
    end
    best = math.min(best, now() - start)
  end
  print(string.format("peer: call %.1f ns per call (best of 7 runs of %d)", best / calls * 1e9, calls))
end

function love.load()
  width, height = love.graphics.getDimensions()
  image = love.graphics.newImage("sprite8.png")
  if scene_name == "sprites" or scene_name == "batch" then
    place(count)
  end
  if scene_name == "batch" then
    batch = love.graphics.newSpriteBatch(image, count, "stream")
    for i = 1, count do batch:add(xs[i], ys[i]) end
  elseif scene_name == "call" then
    batch = love.graphics.newSpriteBatch(image, 1)
    batch:add(0, 0)
  elseif scene_name == "labels" or scene_name == "statictext" then
    place(count)
    -- the system's font file, read outside LÖVE's game folder
    local file = assert(io.open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
    local bytes = file:read("*a")
    file:close()
    font = love.graphics.newFont(love.filesystem.newFileData(bytes, "DejaVuSans.ttf"), 14)
    love.graphics.setFont(font)
    if scene_name == "statictext" then
      texts = {}
      for i = 1, count do texts[i] = love.graphics.newText(font, string.format("label %06d", i)) end
    end
  elseif scene_name == "setter" then
    particles = love.graphics.newParticleSystem(image, 1)
  elseif scene_name == "particles" then
    particles = love.graphics.newParticleSystem(image, count)
    particles:setEmitterLifetime(-1)
    particles:setEmissionRate(count * 1.05) -- a little over count a second: the system stays full
    particles:setParticleLifetime(1)
    particles:setEmissionArea("uniform", width / 2, height / 2)
    particles:setSpeed(5, 15)
    particles:setSpread(math.pi * 2)
    particles:setLinearAcceleration(0, 1, 0, 1)
    particles:setSizes(1)
    particles:setPosition(width / 2, height / 2)
    particles:start()
  end
end

local frames, last, times = 0, nil, {}
local draw_calls = 0

function love.update()
  local t = now()
  frames = frames + 1
  if scene_name == "call" or scene_name == "setter" then
    if frames == warm then
      measure_call()
      love.event.quit()
    end
    return
  end
  if frames > warm and #times < measured then
    times[#times + 1] = t - last
    if #times == measured then
      local total = 0
      for i = 1, #times do total = total + times[i] end
      print(string.format("peer: %s %d frame median %.3f ms mean %.3f ms (%d frames, %d draw calls, %d live)",
        scene_name, scene_name == "empty" and 0 or count, median(times) * 1e3, total / #times * 1e3,
        #times, draw_calls, particles and particles:getCount() or count))
      love.event.quit()
    end
  end
  last = t
  if scene_name == "sprites" or scene_name == "batch" then
    step(count)
    if batch then
      for i = 1, count do batch:set(i, xs[i], ys[i]) end
    end
  elseif scene_name == "particles" then
    particles:update(1 / 60)
  end
end

function love.draw()
  if scene_name == "sprites" then
    local draw = love.graphics.draw
    for i = 1, count do draw(image, xs[i], ys[i]) end
  elseif scene_name == "batch" then
    love.graphics.draw(batch)
  elseif scene_name == "particles" then
    love.graphics.draw(particles)
  elseif scene_name == "labels" then
    label_frame = label_frame + 1
    local print, format = love.graphics.print, string.format
    for i = 1, count do print(format("label %06d", (i * 7 + label_frame) % 1000000), xs[i], ys[i]) end
  elseif scene_name == "statictext" then
    local draw = love.graphics.draw
    for i = 1, count do draw(texts[i], xs[i], ys[i]) end
  end
  draw_calls = love.graphics.getStats().drawcalls
end

-- LÖVE 11's default main loop, with its sleep optional.
function love.run()
  love.load(love.arg.parseGameArguments(arg), arg)
  love.timer.step()
  return function()
    love.event.pump()
    for name, a, b, c, d, e, f in love.event.poll() do
      if name == "quit" then
        if not love.quit or not love.quit() then return a or 0 end
      end
      love.handlers[name](a, b, c, d, e, f)
    end
    local dt = love.timer.step()
    love.update(dt)
    if love.graphics.isActive() then
      love.graphics.origin()
      love.graphics.clear(love.graphics.getBackgroundColor())
      love.draw()
      love.graphics.present()
    end
    if sleep then love.timer.sleep(0.001) end
  end
end
