-- A game that touches itself and then fails in a scheduled function. It passes on its own; the
-- debugger's test (dap_session.js) stops in it through a real debug client. Lines marked "-- @name"
-- are the places the client expects; keep the markers when editing.
local director = Director:getInstance()
local scheduler = director:getScheduler()

local function addPoints(score, points)
  local sum = score + points -- @addPoints
  return sum
end

gameScore = 0
-- A large table: the client reads it in pages.
bigList = { name = "squares" }
for i = 1, 1000 do bigList[i] = i * i end
local hero, released

-- A coroutine left suspended: a stop lists it as a thread of its own.
local waiter = coroutine.create(function(label)
  local waiting = label .. " is waiting"
  coroutine.yield(waiting) -- @yield
end)
coroutine.resume(waiter, "the courier")

local function onTouch(event, x, y) -- @onTouch
  if event ~= "began" then return true end
  local who, old = hero, released -- @touch
  local total = addPoints(gameScore, 10) -- @call
  print("touched at " .. x .. "," .. y)
  gameScore = total -- @after
  return true
end

test("a touch reaches the handler", function()
  local scene = Scene:create()
  director:runWithScene(scene)
  frame(1)
  hero = Sprite:create()
  scene:addChild(hero)
  released = Sprite:create() -- nothing keeps it: it is released when the frame ends

  local layer = Layer:create()
  layer:registerScriptTouchHandler(onTouch)
  layer:setTouchEnabled(true)
  scene:addChild(layer)
  frame(2)
  host.touch("began", 0, 100, 100)
  host.touch("ended", 0, 100, 100)
  assert(gameScore > 0, "the handler ran")
end)

test("a scheduled function fails", function()
  local entry
  entry = scheduler:scheduleScriptFunc(function()
    scheduler:unscheduleScriptEntry(entry)
    local reason = "out of fuel"
    error("the engine stalled: " .. reason) -- @error
  end, 0, false)
  frame(3)
  -- The error is this case's purpose: read, it does not fail the case.
  local errors = host.errors()
  assert(#errors == 1 and errors[1]:find("out of fuel", 1, true), "the scheduled function's error was reported")
end)

test("the game goes on", function()
  frame(5)
  assert(gameScore > 0)
end)
