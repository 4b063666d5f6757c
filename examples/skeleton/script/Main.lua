-- Skeleton: a hero loaded from XML walks in a loop and attacks when the screen is tapped (here
-- also once by itself at frame 30), going back to walking when the attack completes; a robot
-- loaded from JSON walks beside it; fifty robots walk in rows through one armature batch node.
-- Frame events of the movements are printed.
local director = Director:getInstance()
local size = director:getWinSize()
local manager = ArmatureDataManager:sharedArmatureDataManager()
assert(manager:addArmatureFileInfo("hero.xml"))
assert(manager:addArmatureFileInfo("robot.json"))

local scene = Scene:create()
local layer = LayerColor:create(Color4B(28, 32, 44, 255))
scene:addChild(layer)

local names = {[START] = "START", [COMPLETE] = "COMPLETE", [LOOP_COMPLETE] = "LOOP_COMPLETE"}
local hero = Armature:create("hero")
hero:setScale(3)
hero:setPosition(size.width * 0.3, size.height * 0.55)
layer:addChild(hero)
local loops = 0
hero:connectMovementEventSignal(function(armature, kind, movement, event, bone)
  local frame = director:getTotalFrames()
  if kind == 3 then
    print(string.format("skeleton: %s event %s of bone %s at frame %d", movement, event, bone, frame))
  elseif kind == LOOP_COMPLETE then
    loops = loops + 1
  elseif kind == COMPLETE and movement == "attack" then
    print(string.format("skeleton: attack COMPLETE at frame %d, walking on", frame))
    armature:getAnimation():play("walk")
  else
    print(string.format("skeleton: %s %s at frame %d", movement, names[kind], frame))
  end
end)
hero:getAnimation():play("walk")

local function attack()
  print(string.format("skeleton: tap at frame %d, attack", director:getTotalFrames()))
  hero:getAnimation():play("attack")
end
layer:registerScriptTouchHandler(function(phase)
  if phase == "began" then attack() end
  return true
end)
layer:setTouchEnabled(true)

local robot = Armature:create("robot")
robot:setScale(3)
robot:setPosition(size.width * 0.7, size.height * 0.55)
robot:getAnimation():play("walk")
layer:addChild(robot)

local batch = ArmatureBatchNode:create()
layer:addChild(batch)
for i = 0, 49 do
  local small = Armature:create("robot")
  small:setPosition(60 + (i % 10) * 90, 40 + math.floor(i / 10) * 50)
  small:getAnimation():play("walk")
  small:getAnimation():gotoAndPlay(i % 30) -- each a little ahead of the one before
  batch:addChild(small)
end

local frames = 0
layer:scheduleUpdate(function()
  frames = frames + 1
  if frames == 30 then attack() end
  if frames == 120 then
    print(string.format("skeleton: %d armatures, hero looped %d times, %d draw calls", 52, loops,
                        director:getDrawCalls()))
  end
end, 0)

director:runWithScene(scene)
