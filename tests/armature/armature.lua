-- The armature family from a script: skeleton files in both encodings written at test time,
-- playback with movement and frame events through the connected function, the string vector,
-- asynchronous loading with progress, batch nodes in a running scene and file removal. The sheet
-- is the animation tests' (frames walk_1.png .. walk_8.png, 16 x 16 squares).
local t = require "testlib"

local manager = ArmatureDataManager:sharedArmatureDataManager()
local writable = FileUtils:getInstance():getWritablePath()
local sheet = "../animation/sheets/frames.plist"

local function write(name, text)
  local path = writable .. name
  local f = assert(io.open(path, "w"))
  f:write(text)
  f:close()
  return path
end

-- "root" shows walk_1, its child "arm" walk_2 (or walk_3); "wave" turns the arm 90° over 10
-- frames with an event at frame 5; "once" is the same, played once.
local function xmlSkeleton(name)
  return string.format([[<skeleton name="%s">
<armatures><armature name="%s">
 <b name="root"><d name="walk_1.png"/></b>
 <b name="arm" parent="root" x="8" z="1"><d name="walk_2.png" pX="0" pY="8"/><d name="walk_3.png"/></b>
</armature></armatures>
<animations><animation name="%s">
 <mov name="wave" dr="10" lp="1"><b name="arm"><f dr="5" kX="0" kY="0"/><f dr="5" kX="45" kY="45" evt="mid"/><f dr="0" kX="90" kY="90"/></b></mov>
 <mov name="once" dr="10" lp="0"><b name="arm"><f dr="10"/><f dr="0" dI="1"/></b></mov>
</animation></animations>
<sheets><sheet plist="%s"/></sheets>
</skeleton>]], name, name, name, sheet)
end

local function jsonSkeleton(name)
  return string.format([[{"name":"%s","armatures":[{"name":"%s","bones":[
 {"name":"root","displays":[{"name":"walk_1.png"}]},
 {"name":"arm","parent":"root","x":8,"z":1,"displays":[{"name":"walk_2.png","pX":0,"pY":8},{"name":"walk_3.png"}]}]}],
"animations":[{"name":"%s","movements":[
 {"name":"wave","dr":10,"lp":true,"bones":[{"name":"arm","frames":[{"dr":5},{"dr":5,"kX":45,"kY":45,"evt":"mid"},{"dr":0,"kX":90,"kY":90}]}]},
 {"name":"once","dr":10,"lp":false,"bones":[{"name":"arm","frames":[{"dr":10},{"dr":0,"dI":1}]}]}]}],
"sheets":[{"plist":"%s"}]}]], name, name, name, sheet)
end

test("the family, its constants and the string vector are bound", function()
  assert(START == 0 and COMPLETE == 1 and LOOP_COMPLETE == 2)
  for _, name in ipairs({"Bone", "Armature", "ArmatureAnimation", "ArmatureDataManager", "ArmatureData",
                         "AnimationData", "TextureData", "ArmatureBatchNode", "vector_string_"}) do
    assert(type(_G[name]) == "table", name)
  end
  local v = vector_string_:new_local()
  v:push_back("a")
  v:push_back("b")
  assert(v:size() == 2 and v[0] == "a" and v[1] == "b")
  v[1] = "c"
  assert(v[1] == "c")
  t.expectError("out of range", function() return v[2] end)
  t.expectError("out of range", function() v[-1] = "x" end)
  v:clear()
  assert(v:size() == 0)
  local data = TextureData:new()
  data.name = "pic.png"
  data.width = 16
  assert(data.name == "pic.png" and data.width == 16)
  data:delete()
end)

test("both encodings load and play with events reaching the connected function", function()
  for _, case in ipairs({{"sk_x", xmlSkeleton, ".xml"}, {"sk_j", jsonSkeleton, ".json"}}) do
    local name, make, ext = case[1], case[2], case[3]
    -- The files live in the writable folder: the sheet is given (the three-argument form).
    local path = write(name .. ext, make(name))
    assert(manager:addArmatureFileInfo("", sheet, path))
    assert(manager:getArmatureData(name), name)
    local armature = Armature:create(name)
    assert(armature:getBone("arm"):getArmature() == armature) -- the same userdata: tracked
    assert(armature:getBone("arm"):getParentBone() == armature:getBone("root"))
    local seen = {}
    armature:connectMovementEventSignal(function(who, kind, movement, event)
      assert(who == armature)
      seen[#seen + 1] = kind == 3 and ("frame " .. event) or (kind .. " " .. movement)
    end)
    local animation = armature:getAnimation()
    local names = animation:getAnimationData():getMovementNames()
    assert(names:size() == 2 and names[0] == "wave" and names[1] == "once")
    animation:play("wave")
    local scene = t.newScene()
    scene:addChild(armature)
    frame(12)
    assert(seen[1] == "0 wave", name .. ": " .. tostring(seen[1]))
    assert(seen[2] == "frame mid", tostring(seen[2]))
    assert(seen[3] == "2 wave", tostring(seen[3]))
    assert(animation:getCurrentMovementID() == "wave")
    armature:disconnectMovementEventSignal()
    local before = #seen
    animation:play("once")
    frame(12)
    assert(#seen == before)
    assert(armature:getBone("arm"):getDisplayRenderNode() ~= nil)
    manager:removeArmatureFileInfo(path)
    assert(manager:getArmatureData(name) == nil)
  end
end)

test("an asynchronous load calls back on the game thread with its progress", function()
  local path = write("sk_async.json", jsonSkeleton("sk_async"))
  local progress = {}
  manager:addArmatureFileInfoAsync("", sheet, path, function(p) progress[#progress + 1] = p end)
  manager:addArmatureFileInfoAsync(writable .. "missing.xml", function(p) progress[#progress + 1] = p end)
  for _ = 1, 300 do
    if #progress == 2 then break end
    frame(1)
  end
  assert(#progress == 2, "callbacks: " .. #progress)
  assert(math.abs(progress[1] - 0.5) < 1e-6 and progress[2] == 1)
  assert(manager:getArmatureData("sk_async"))
  assert(t.logged("armature: cannot read " .. writable .. "missing.xml"))
  manager:removeArmatureFileInfo(path)
end)

test("armatures draw in a batch node and answer hit tests", function()
  local path = write("sk_b.xml", xmlSkeleton("sk_b"))
  assert(manager:addArmatureFileInfo("", sheet, path))
  local scene = t.newScene()
  local batch = ArmatureBatchNode:create()
  scene:addChild(batch)
  for i = 1, 20 do
    local a = Armature:create("sk_b")
    a:setPosition(10 * i, 40)
    a:getAnimation():play("wave")
    batch:addChild(a)
  end
  frame(5)
  local probe = Armature:create("sk_b")
  probe:setPosition(100, 100)
  assert(probe:getBoneAtPoint(100, 100) == probe:getBone("arm") or probe:getBoneAtPoint(100, 100) == probe:getBone("root"))
  assert(probe:getBoneAtPoint(0, 0) == nil)
  local box = probe:boundingBox()
  assert(box.size.width > 16 and box.size.height >= 16)
  manager:removeArmatureFileInfo(path)
end)
