-- The effects from scripts: particle systems and toon clouds read from a description written at
-- test time, the hooks on a script's own particle record, the line shape, and the scaling delegate
-- installed through the director.
local t = require "testlib"
local director = Director:getInstance()

-- A description beside a picture that a render target writes; returns its path.
local function writeDescription(name, extra)
  local dir = FileUtils:getInstance():getWritablePath()
  local target = RenderTexture:create(8, 8)
  target:clear(1, 1, 1, 1)
  assert(target:saveToFile(dir .. "spark.png"))
  local keys = {
    maxParticles = 50, emissionRate = 20, particleLifespan = 1, duration = -1, startParticleSize = 16,
    finishParticleSize = -1, emitterType = 0, speed = 100, angle = 90,
    startColorRed = 1, startColorGreen = 1, startColorBlue = 1, startColorAlpha = 1,
    finishColorRed = 1, finishColorGreen = 1, finishColorBlue = 1, finishColorAlpha = 1,
    blendFuncSource = 1, blendFuncDestination = 771,
  }
  for k, v in pairs(extra or {}) do keys[k] = v end
  local lines = { '<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', "<dict>" }
  for k, v in pairs(keys) do
    lines[#lines + 1] = "<key>" .. k .. "</key>"
    lines[#lines + 1] = type(v) == "number" and ("<real>" .. v .. "</real>") or ("<string>" .. v .. "</string>")
  end
  lines[#lines + 1] = "<key>textureFileName</key><string>spark.png</string></dict></plist>"
  local text = table.concat(lines, "\n")
  writeFile(dir .. name, text, #text)
  return dir .. name
end

test("a particle system runs in the scene and removes itself when finished", function()
  local scene = t.newScene()
  local system = ParticleSystemQuad:create(writeDescription("fountain.plist", { duration = 0.5 }))
  assert(system, "no system")
  assert(system:getTotalParticles() == 50 and system:getEmitterMode() == kParticleModeGravity)
  system:setAutoRemoveOnFinish(true)
  system:setPosition(100, 100)
  scene:addChild(system)
  frame(30) -- half a second at 60 frames a second
  assert(system:getParticleCount() >= 9 and system:getParticleCount() <= 10, system:getParticleCount())
  frame(20)
  assert(not system:isActive())
  frame(60)
  assert(scene:getChildrenCount() == 0, "still in the scene")
end)

test("a missing description gives nil and a log line", function()
  t.newScene()
  assert(ParticleSystemQuad:create("nowhere.plist") == nil)
  assert(XToonCloud:create("nowhere.plist") == nil)
  assert(t.logged("particle: cannot read the description nowhere.plist"))
end)

test("toon cloud hooks on a script's particle record", function()
  t.newScene()
  local cloud = XToonCloud:create(writeDescription("cloud.plist"))
  assert(cloud)
  local p = Particle()
  p.startSize = 40
  p.startSpeed = 100
  assert(cloud:updateParticleSize(p, 0.1) == true)
  assert(p.size == 0)
  assert(cloud:updateParticleSpeed(p, 0.1) == true)
  assert(math.abs(p.speed - 90) < 1e-4)
  cloud:update(0.5)
  cloud:updateParticleSpeed(p, 0)
  assert(math.abs(p.speed - 45) < 1e-3, p.speed)
  t.expectError("updateParticleSize", cloud.updateParticleSize, cloud, 5, 0.1)
end)

test("line shape from scripts", function()
  local scene = t.newScene()
  local line = XLineShape:create()   -- the script holds the line's one reference
  line:pushPoint(0, 0)
  line:pushPoint(10, 10)
  line:pushPoint(20, 0)
  line:popPoint()
  assert(line:pointCount() == 2)
  line:popPoint()
  line:popPoint()
  line:popPoint() -- empty: nothing happens
  assert(line:pointCount() == 0)
  line:setOffsetX(5)
  line:setScaleY(2)
  scene:addChild(line)
  line:release()                     -- the scene holds it now
  frame(3)
  assert(line:pointCount() == 0 and line:getParent() == scene)
  line:pushPoint(1, 2)
  frame(2)
  assert(line:pointCount() == 1)
  -- Removed from the scene, its last reference goes (by the frame's end at the latest).
  scene:removeChild(line, true)
  frame(1)
  t.expectError("invalid 'self'", line.pointCount, line)
end)

test("a line the script does not release outlives the frame", function()
  local line = XLineShape:create()
  line:pushPoint(1, 1)
  frame(3)
  assert(line:pointCount() == 1 and line:retainCount() == 1)
  line:release()
  t.expectError("invalid 'self'", line.pointCount, line)
end)

test("scale delegate through the director", function()
  t.newScene()
  local delegate = XScaleDirectorDelegate:create()
  director:setDelegate(delegate)
  director:setProjection(kDirectorProjectionCustom)
  updateDirectorScaleFactor(2)
  delegate:updateProjection()
  frame(2)
  director:setDelegate(nil)
  updateDirectorScaleFactor(1) -- no delegate: only stored
  director:setProjection(kDirectorProjection2D)
  frame(1)
end)
