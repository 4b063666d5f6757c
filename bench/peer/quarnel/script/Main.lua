-- The player's side of the peer benchmark (bench/peer/run.sh): one scene, named by PEER_SCENE, with
-- the same motion as ../love/main.lua. Frame times are the wall-clock gaps between the starts of
-- consecutive frames after a warm-up; the scene prints one line "peer: ..." and the player stops
-- after the frames the driver gives it (--frames).
--   empty           nothing but the clear
--   sprites N       N sprite nodes of 8x8, each moved from Lua every frame
--   batch N         the same through a SpriteBatchNode
--   particles N     one particle system of N live particles (8x8 texture, born at 1.05 N a second,
--                   living 1 s), stepped by 1/60 s a frame (the player runs with --fixed-dt)
--   labels N        N labels of 12 characters (DejaVu Sans 14), each given a new text every frame
--   statictext N    N labels of 12 characters that never change
--   call, setter    the time of one sprite:setPosition(x, y) from Lua, in ns (LÖVE's side times
--                   batch:set and ParticleSystem:setPosition under these names)
local socket = require "socket.core"
local now = socket.gettime

local scene_name = os.getenv("PEER_SCENE") or "empty"
local count = tonumber(os.getenv("PEER_COUNT")) or 10000
local warm = tonumber(os.getenv("PEER_WARM")) or 30
local measured = tonumber(os.getenv("PEER_MEASURED")) or 200

local director = Director:getInstance()
local size = director:getWinSize()
local width, height = size.width, size.height
local scene = Scene:create()
local font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

local function median(list)
  local sorted = {}
  for i = 1, #list do sorted[i] = list[i] end
  table.sort(sorted)
  local n = #sorted
  return n % 2 == 1 and sorted[(n + 1) / 2] or (sorted[n / 2] + sorted[n / 2 + 1]) / 2
end

-- Positions and speeds from one generator, the same on both sides.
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

local sprites = {}
local move = function() end
if scene_name == "sprites" or scene_name == "batch" then
  place(count)
  local parent = scene
  local texture
  if scene_name == "batch" then
    parent = SpriteBatchNode:create("sprite8.png", count)
    scene:addChild(parent)
    texture = parent:getTexture()
  end
  for i = 1, count do
    local sprite = texture and Sprite:createWithTexture(texture) or Sprite:create("sprite8.png")
    sprite:setPosition(xs[i], ys[i])
    parent:addChild(sprite)
    sprites[i] = sprite
  end
  move = function()
    step(count)
    for i = 1, count do sprites[i]:setPosition(xs[i], ys[i]) end
  end
elseif scene_name == "particles" then
  local system = ParticleSystemQuad:createWithTotalParticles(count)
  system:setTexture(TextureCache:getInstance():addImage("sprite8.png"))
  system:setDuration(-1)
  system:setEmissionRate(count * 1.05) -- a little over count a second: the system stays full
  system:setLife(1)
  system:setLifeVar(0)
  system:setStartSize(8)
  system:setEndSize(-1) -- the start size throughout
  system:setSpeed(10)
  system:setSpeedVar(5)
  system:setAngleVar(180)
  system:setGravity(Point(0, -1))
  system:setPosVar(Point(width / 2, height / 2))
  system:setPosition(width / 2, height / 2)
  system:setStartColor(Color4F(1, 1, 1, 1))
  system:setEndColor(Color4F(1, 1, 1, 1))
  scene:addChild(system)
  sprites.system = system
elseif scene_name == "labels" or scene_name == "statictext" then
  place(count)
  local labels = {}
  for i = 1, count do
    local label = LabelTTF:create(string.format("label %06d", i), font_file, 14)
    label:setPosition(xs[i], ys[i])
    scene:addChild(label)
    labels[i] = label
  end
  if scene_name == "labels" then
    local frame = 0
    move = function()
      frame = frame + 1
      for i = 1, count do labels[i]:setString(string.format("label %06d", (i * 7 + frame) % 1000000)) end
    end
  end
elseif scene_name == "call" or scene_name == "setter" then
  local sprite = Sprite:create("sprite8.png")
  scene:addChild(sprite)
  sprites[1] = sprite
end

local function measure_call()
  local sprite = sprites[1]
  local calls = 1000000
  local best = math.huge
  for _ = 1, 7 do
    local start = now()
    for i = 1, calls do sprite:setPosition(i * 0.5, i * 0.25) end
    best = math.min(best, now() - start)
  end
  print(string.format("peer: call %.1f ns per call (best of 7 runs of %d)", best / calls * 1e9, calls))
end

local frames, last, times = 0, nil, {}
director:getScheduler():scheduleScriptFunc(function()
  local t = now()
  frames = frames + 1
  if scene_name == "call" or scene_name == "setter" then
    if frames == warm then measure_call() end
    return
  end
  if frames > warm and #times < measured then
    times[#times + 1] = t - last
    if #times == measured then
      local total = 0
      for i = 1, #times do total = total + times[i] end
      print(string.format("peer: %s %d frame median %.3f ms mean %.3f ms (%d frames, %d draw calls, %d live)",
        scene_name, scene_name == "empty" and 0 or count, median(times) * 1e3, total / #times * 1e3,
        #times, director:getDrawCalls(), sprites.system and sprites.system:getParticleCount() or count))
    end
  end
  last = t
  move()
end, 0, false)

director:runWithScene(scene)
