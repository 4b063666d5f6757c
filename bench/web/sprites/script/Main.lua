-- The sprite scene of the web benchmark (bench/web/run.sh), the same in the player and in the page:
-- 10,000 plain 8x8 sprite nodes, each moved from Lua every frame with bench/peer's generator and
-- motion. A frame time is the wall-clock gap between the starts of consecutive frames after 30
-- warm-up frames; after 200 of them the scene prints one line "bench: ..." with their mean (the
-- span over the count: the page's clock ticks in whole milliseconds) and their median.
local now = require("socket.core").gettime
local count, warm, measured = 10000, 30, 200

local director = Director:getInstance()
local size = director:getWinSize()
local width, height = size.width, size.height
local scene = Scene:create()

local xs, ys, vxs, vys = {}, {}, {}, {}
local seed = 1
local function random()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed / 2147483648
end
for i = 1, count do
  xs[i], ys[i] = random() * width, random() * height
  vxs[i], vys[i] = random() * 4 - 2, random() * 4 - 2
end
local sprites = {}
for i = 1, count do
  local sprite = Sprite:create("sprite8.png")
  sprite:setPosition(xs[i], ys[i])
  scene:addChild(sprite)
  sprites[i] = sprite
end
local function move()
  for i = 1, count do
    local x, y = xs[i] + vxs[i], ys[i] + vys[i]
    if x < 0 or x > width then vxs[i] = -vxs[i]; x = xs[i] end
    if y < 0 or y > height then vys[i] = -vys[i]; y = ys[i] end
    xs[i], ys[i] = x, y
    sprites[i]:setPosition(x, y)
  end
end

local frames, last, times = 0, nil, {}
director:getScheduler():scheduleScriptFunc(function()
  local t = now()
  frames = frames + 1
  if frames > warm and #times < measured then
    times[#times + 1] = t - last
    if #times == measured then
      local total = 0
      for i = 1, measured do total = total + times[i] end
      table.sort(times)
      print(string.format("bench: sprites %d frame mean %.3f ms median %.3f ms (%d frames, %d draw calls)", count,
                          total / measured * 1e3, (times[measured / 2] + times[measured / 2 + 1]) / 2 * 1e3, measured,
                          director:getDrawCalls()))
    end
  end
  last = t
  move()
end, 0, false)
director:runWithScene(scene)
