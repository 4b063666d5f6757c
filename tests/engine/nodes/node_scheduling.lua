-- Lua functions scheduled on a node (per-frame updates with a priority, and timers at an
-- interval), paused and resumed with the node and ended by its cleanup; colour and opacity on
-- nodes; animations read from a property list into the animation cache.
local t = require "testlib"

test("an update handler runs every frame with dt, in priority order, while the node runs", function()
  local scene = t.newScene()
  local a, b = Node:create(), Node:create()
  scene:addChild(a)
  scene:addChild(b)
  local order, dts = {}, {}
  a:scheduleUpdate(function(dt) order[#order + 1] = "a"; dts[#dts + 1] = dt end, 5)
  b:scheduleUpdate(function() order[#order + 1] = "b" end, -5)
  frame(2)
  assert(table.concat(order, ",") == "b,a,b,a", table.concat(order, ","))
  assert(math.abs(dts[1] - 1 / 60) < 1e-6)

  a:pauseSchedulerAndActions()
  frame(3)
  assert(#dts == 2, "paused with the node")
  a:resumeSchedulerAndActions()
  frame(1)
  assert(#dts == 3)
  a:unscheduleUpdate()
  frame(2)
  assert(#dts == 3, "unscheduled")

  b:removeFromParentAndCleanup(true)
  local n = #order
  frame(2)
  assert(#order == n, "cleanup ends it")
  t.expectError("error in function 'scheduleUpdate'.", a.scheduleUpdate, a, 5)
end)

test("interval functions fire at their interval, pause with the node and end with cleanup", function()
  local scene = t.newScene()
  local node = Node:create()
  scene:addChild(node)
  local slow, fast, elapsed = 0, 0, 0
  local id = node:schedule(function(dt) slow = slow + 1; elapsed = elapsed + dt end, 0.5)
  node:schedule(function() fast = fast + 1 end)
  assert(id > 0)
  frame(61) -- a little over 1 s
  assert(slow == 2 and fast == 61, slow .. " " .. fast)
  assert(math.abs(elapsed - 1.0) < 0.02, "each call gets the time since the last")
  node:onExit() -- leaving the stage pauses
  frame(60)
  assert(slow == 2 and fast == 61)
  node:onEnter()
  node:unschedule(id)
  frame(60)
  assert(slow == 2 and fast == 121)

  -- a node not on the stage waits until it enters
  local waiting = Node:create()
  local calls = 0
  waiting:schedule(function() calls = calls + 1 end, 0)
  frame(3)
  assert(calls == 0)
  scene:addChild(waiting)
  frame(3)
  assert(calls == 3)

  local before = fast
  node:removeFromParentAndCleanup(true)
  waiting:removeFromParentAndCleanup(true)
  frame(60)
  assert(fast == before, "cleanup ended them: " .. fast)
  assert(calls == 3, "cleanup ended them: " .. calls)
end)

test("a handler may unschedule and remove its own node", function()
  local scene = t.newScene()
  local node = Node:create()
  scene:addChild(node)
  local calls = 0
  local id
  id = node:schedule(function()
    calls = calls + 1
    node:unschedule(id)
    node:removeFromParentAndCleanup(true)
  end, 0)
  frame(5)
  assert(calls == 1)
end)

test("colour and opacity: every node has them, plain nodes pass them on", function()
  local scene = t.newScene()
  local group = Node:create()
  scene:addChild(group)
  local sprite = Sprite:create()
  group:addChild(sprite)
  group:setOpacity(128)
  group:setColor(Color3B(255, 0, 0))
  assert(group:getOpacity() == 128 and sprite:getOpacity() == 255)
  assert(sprite:getDisplayedOpacity() == 128 and sprite:getDisplayedColor().g == 0)
  group:setCascadeOpacityEnabled(false)
  assert(sprite:getDisplayedOpacity() == 255)
  sprite:runAction(FadeTo:create(0.25, 0))
  frame(20)
  assert(sprite:getOpacity() == 0)
  local layer = LayerColor:create(Color4B(10, 20, 30, 40))
  assert(layer:getOpacity() == 40 and layer:getColor().b == 30 and not layer:isCascadeOpacityEnabled())
end)

test("animations from a property list: both formats, missing frames skipped", function()
  local frames = SpriteFrameCache:getInstance()
  for i = 1, 3 do
    frames:addSpriteFrame(SpriteFrame:create("strip.png", Rect(i * 4, 0, 4, 4)), "strip" .. i .. ".png")
  end
  local path = FileUtils:getInstance():getWritablePath() .. "animations.plist"
  local f = assert(io.open(path, "w"))
  f:write([[<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>animations</key><dict>
    <key>run</key><dict>
      <key>delay</key><real>0.1</real>
      <key>frames</key><array><string>strip1.png</string><string>strip2.png</string><string>nowhere.png</string><string>strip3.png</string></array>
    </dict>
    <key>empty</key><dict>
      <key>delay</key><real>0.1</real>
      <key>frames</key><array><string>nowhere.png</string></array>
    </dict>
  </dict>
</dict></plist>]])
  f:close()
  local cache = AnimationCache:getInstance()
  assert(cache:addAnimationsWithFile(path) == 1)
  local run = cache:animationByName("run")
  assert(run:getFrames():count() == 3 and math.abs(run:getDelayPerUnit() - 0.1) < 1e-6)
  assert(t.logged("animation cache: animation run refers to frame nowhere.png, which is not loaded; skipped"))
  assert(cache:animationByName("empty") == nil)

  f = assert(io.open(path, "w"))
  f:write([[<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>properties</key><dict><key>format</key><integer>2</integer></dict>
  <key>animations</key><dict>
    <key>hop</key><dict>
      <key>delayPerUnit</key><real>0.05</real>
      <key>loops</key><integer>3</integer>
      <key>restoreOriginalFrame</key><true/>
      <key>frames</key><array>
        <dict><key>spriteframe</key><string>strip3.png</string><key>delayUnits</key><real>2</real></dict>
        <dict><key>spriteframe</key><string>strip1.png</string><key>delayUnits</key><real>1</real></dict>
      </array>
    </dict>
  </dict>
</dict></plist>]])
  f:close()
  assert(cache:addAnimationsWithFile(path) == 1)
  local hop = cache:animationByName("hop")
  assert(hop:getLoops() == 3 and hop:getRestoreOriginalFrame() and hop:getTotalDelayUnits() == 3)
  assert(math.abs(hop:getDuration() - 0.15) < 1e-6)

  local scene = t.newScene()
  local sprite = Sprite:create()
  scene:addChild(sprite)
  local animate = Animate:create(hop)
  local shown = 0
  animate:registerScriptHandlerOnFrame(1, function() shown = shown + 1 end)
  sprite:runAction(animate)
  frame(40)
  assert(shown == 3, "the handler of frame 1 runs in each of the 3 loops: " .. shown)
  assert(cache:addAnimationsWithFile("no_such.plist") == 0)
end)
