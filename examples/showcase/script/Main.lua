-- Showcase: Star Catcher. Stars fall; the runner catches them. A preloaded sheet and sounds, a menu
-- with an edit box for the player's name and the sound switch, levels on swipeable pages (two ship
-- with the game, more come as a zip from the server and are extracted on the worker pool), the
-- high-score list from the server in a table view, the score posted when a level ends, a walk
-- animation, a skeleton mascot that idles on the menu and cheers for a score, a burst of particles
-- and a coin sound per caught star, music under the sound switch, and the camera pulled back through
-- the screen scale factor while playing.
--
-- The server's address: the global SHOWCASE_SERVER, else $SHOWCASE_SERVER, else
-- http://127.0.0.1:8765 (tests/player/showcase/server.py serves it). Without a server the game says
-- "offline" and plays its own levels. Left alone, the game plays by itself (a demo); a test sets
-- SHOWCASE_NO_DEMO (a global, or in the environment) and drives it through the table `showcase`.
-- luacheck: globals showcase SHOWCASE_SERVER SHOWCASE_NO_DEMO
local director = Director:getInstance()
local size = director:getWinSize()
local files = FileUtils:getInstance()
local scheduler = director:getScheduler()
local defaults = UserDefault:getInstance()
local W, H = size.width, size.height
local FONT = "DejaVu Sans"

local SERVER = SHOWCASE_SERVER or os.getenv("SHOWCASE_SERVER") or "http://127.0.0.1:8765"
local DEMO = not (SHOWCASE_NO_DEMO or os.getenv("SHOWCASE_NO_DEMO"))

local function say(fmt, ...)
  print("showcase: " .. string.format(fmt, ...))
end

-- What tests look at and drive.
showcase = { levels = {}, scores = nil, scoresState = "loading", levelsState = "loading" }

local function label(parent, text, fontSize, x, y, colour)
  local l = LabelTTF:create(text, FONT, fontSize)
  l:setPosition(x, y)
  if colour then l:setColor(colour) end
  parent:addChild(l, 5)
  return l
end

local function soundOn()
  return defaults:getBoolForKey("common_sound", true)
end

local function playerName()
  local name = defaults:getStringForKey("showcase_name", "")
  return name ~= "" and name or "Player"
end

-- Levels: text files of "name", "colour r g b", "speed" (points per second) and "star x time" lines.
local function parseLevel(text, source)
  local level = { stars = {}, source = source, colour = { 40, 40, 40 }, speed = 200 }
  for line in text:gmatch("[^\r\n]+") do
    local key, rest = line:match("^(%a+)%s+(.-)%s*$")
    if key == "name" then
      level.name = rest
    elseif key == "colour" then
      local r, g, b = rest:match("^(%d+)%s+(%d+)%s+(%d+)$")
      if r then level.colour = { tonumber(r), tonumber(g), tonumber(b) } end
    elseif key == "speed" then
      level.speed = tonumber(rest) or level.speed
    elseif key == "star" then
      local x, t = rest:match("^([%d.]+)%s+([%d.]+)$")
      if x then level.stars[#level.stars + 1] = { x = tonumber(x), t = tonumber(t) } end
    end
  end
  if not level.name or #level.stars == 0 then return nil end
  return level
end

-- Reads levels N.txt from a folder (given as a full path prefix), from `first` on while they exist.
local function readLevels(prefix, first, source)
  local n = first
  while true do
    local text = readFile(prefix .. n .. ".txt")
    local level = text ~= "" and parseLevel(text, source)
    if not level then break end
    showcase.levels[#showcase.levels + 1] = level
    n = n + 1
  end
  return n - first
end

----------------------------------------------------------------------------------------------------
-- The server: the score list, posting a score, the extra levels.

local function parseScores(text)
  local list = {}
  for name, score in text:gmatch("([^\n]-)%s+(%d+)\n") do
    list[#list + 1] = { name = name, score = tonumber(score) }
  end
  return list
end

local screens = {} -- filled below; the score screen refreshes when a list arrives
local current -- the name of the screen on show

local function fetched(list, how)
  showcase.scores = list
  showcase.scoresState = "online"
  say("scores: %d entries %s, best %s %d", #list, how, list[1] and list[1].name or "-", list[1] and list[1].score or 0)
  if current == "scores" then screens.scores() end
end

local function fetchScores()
  local request = XHTTPRequest:createWithUrl(function(e)
    if e.name == "progress" then return end
    local r = e.request
    if e.name == "completed" and r:getResponseStatusCode() == 200 then
      fetched(parseScores(r:getResponseString()), "fetched")
    else
      showcase.scoresState = "offline"
      say("scores: offline (%s)", e.name)
      if current == "scores" then screens.scores() end
    end
  end, SERVER .. "/scores")
  request:setNetWorkTimeout(3, 3)
  request:start()
end

local function postScore(name, score)
  local request = XHTTPRequest:createWithUrl(function(e)
    if e.name == "progress" then return end
    local r = e.request
    if e.name == "completed" and r:getResponseStatusCode() == 200 then
      say("score %d for %s posted", score, name)
      fetched(parseScores(r:getResponseString()), "after posting")
    else
      say("score %d for %s not posted (%s)", score, name, e.name)
    end
  end, SERVER .. "/scores", kXHTTPRequestMethodPOST)
  request:addPOSTValue("name", name)
  request:addPOSTValue("score", tostring(score))
  request:setNetWorkTimeout(3, 3)
  request:start()
end

-- The extra levels continue the numbering of the game's own: levels/3.txt, 4.txt, ... in the zip.
local BUILT_IN = 0
local function fetchLevels()
  local zip = files:getWritablePath() .. "levels.zip"
  local dest = files:getWritablePath() .. "extra/"
  local request = XHTTPRequest:createWithUrl(function(e)
    if e.name == "progress" then return end
    local r = e.request
    if e.name ~= "completed" or r:getResponseStatusCode() ~= 200 or r:saveResponseData(zip) <= 0 then
      showcase.levelsState = "offline"
      say("levels: download failed (%s), %d built-in", e.name, BUILT_IN)
      return
    end
    say("levels: levels.zip downloaded, %d bytes; extracting", r:getResponseDataLength())
    XCompress:getInstance():unCompressFileAsync(zip, dest, true, function(_, _, ok)
      local added = ok and readLevels(dest .. "levels/", BUILT_IN + 1, "downloaded") or 0
      showcase.levelsState = ok and "extracted" or "broken"
      say("levels: %s, %d downloaded, %d in all", ok and "extracted" or "extraction failed", added,
          #showcase.levels)
      if current == "levels" then screens.levels() end
    end)
  end, SERVER .. "/levels.zip")
  request:setNetWorkTimeout(3, 5)
  request:start()
end

----------------------------------------------------------------------------------------------------
-- Sound: music while the switch is on, effects through the switch (playSound honours it).

local function startMusic()
  if soundOn() and not isBackgroundPlaying() then playBackgroundSound("music.wav") end
end

local function setSound(on)
  if on then
    enableSound()
    startMusic()
  else
    disableSound()
    stopBackGroundMusic()
  end
  say("sound %s", on and "on" or "off")
end

-- The device going to the background pauses the music; back in the foreground it goes on.
local events = XEventCenter:sharedEventCenter()
events:registerGoToBackgroundEvent(function()
  pauseBackgroundMusic()
  say("paused")
end)
events:registerGoToForegroundEvent(function()
  resumeBackgroundMusic()
  say("resumed")
end)

----------------------------------------------------------------------------------------------------
-- Screens. Each builds a fresh scene and replaces the running one.

local zoom = XScaleDirectorDelegate:create()
director:setDelegate(zoom)

local function setZoom(f)
  showcase.zoom = f
  if f == 1 then
    director:setProjection(kDirectorProjectionDefault)
  else
    director:setProjection(kDirectorProjectionCustom)
  end
  updateDirectorScaleFactor(f)
end

local function show(name, scene)
  current = name
  showcase.screen = name
  showcase.scene = scene
  if director:getRunningScene() then
    director:replaceScene(scene)
  else
    director:runWithScene(scene)
  end
  say("screen %s", name)
end

-- A menu of text items; items[i] = {text, fn}. Returns the menu and its items (for tests: their
-- positions on the screen).
local function textMenu(parent, items, x, y, gap)
  local menu = Menu:create()
  local made = {}
  for i, item in ipairs(items) do
    local text = LabelTTF:create(item[1], FONT, 34)
    local entry = MenuItemLabel:create(text)
    entry:registerScriptTapHandler(function()
      playSound("tap.wav")
      item[2](entry)
    end)
    entry:setPosition(x - W / 2, y - H / 2 - (i - 1) * gap)
    menu:addChild(entry)
    made[item[1]] = entry
  end
  parent:addChild(menu, 10)
  return menu, made
end

-- The runner: the walk animation of the preloaded sheet.
local function runner()
  local hero = XAnimationSprite:create()
  hero:setAnimation("walk", true, true, 0, 0)
  hero:setScale(2)
  return hero
end

-- The mascot: a skeleton (body, head, two wings) that idles, and cheers (with a clap of its wings)
-- on the score screen after a level.
local function mascot(cheer)
  local m = Armature:create("mascot")
  m:setScale(2)
  m:connectMovementEventSignal(function(armature, kind, movement, event)
    if kind == 3 and event == "clap" then
      playSound("tap.wav")
      say("mascot claps")
    elseif kind == COMPLETE and movement == "cheer" then
      armature:getAnimation():play("idle")
    elseif kind == START then
      say("mascot %s", movement)
    end
  end)
  m:getAnimation():play(cheer and "cheer" or "idle")
  return m
end

local play -- play(level), below

function screens.menu()
  setZoom(1)
  local scene = Scene:create()
  scene:addChild(LayerGradient:create(Color4B(30, 40, 90, 255), Color4B(10, 12, 30, 255)))
  label(scene, "Star Catcher", 56, W / 2, H - 80, Color3B(255, 220, 80))
  local hero = runner()
  hero:setPosition(W / 2 - 300, H / 2)
  scene:addChild(hero)
  local star = Sprite:createWithSpriteFrameName("star.png")
  star:setPosition(W / 2 - 220, H / 2 + 40)
  star:runAction(RepeatForever:create(RotateBy:create(2, 360)))
  scene:addChild(star)
  local friend = mascot(false)
  friend:setPosition(W / 2 - 300, 110)
  scene:addChild(friend)
  showcase.mascot = friend

  label(scene, "Your name", 24, W / 2 + 200, H - 170)
  local box = EditBox:create(Size(300, 48), NineSliceSprite:create("panel.png"))
  box:setPosition(Point(W / 2 + 200, H - 220))
  box:setPlaceHolder("your name")
  box:setFontColor(Color3B(20, 20, 40))
  box:setMaxLength(16)
  box:setText(defaults:getStringForKey("showcase_name", ""))
  box:registerScriptEditBoxHandler(function(event, b)
    if event == "began" then return true end
    if event == "changed" then
      defaults:setStringForKey("showcase_name", b:getText())
      defaults:flush()
      say("name is now %s", playerName())
    end
  end)
  scene:addChild(box, 10)

  local _, items = textMenu(scene, {
    { "Play", function() play(showcase.levels[1]) end },
    { "Levels", function() screens.levels() end },
    { "High scores", function() screens.scores() end },
  }, W / 2 + 200, H / 2 - 20, 64)
  local toggle = MenuItemToggle:create()
  toggle:addSubItem(MenuItemLabel:create(LabelTTF:create("Sound: on", FONT, 30)))
  toggle:addSubItem(MenuItemLabel:create(LabelTTF:create("Sound: off", FONT, 30)))
  toggle:setSelectedIndex(soundOn() and 0 or 1)
  toggle:registerScriptTapHandler(function() setSound(toggle:getSelectedIndex() == 0) end)
  toggle:setPosition(200, -H / 2 + 60)
  local switch = Menu:create()
  switch:addChild(toggle)
  scene:addChild(switch, 10)
  items.sound = toggle

  local status = label(scene, "", 20, W / 2, 24, Color3B(170, 180, 210))
  local function refresh()
    status:setString(string.format("scores %s, levels %s, %d levels", showcase.scoresState,
                                   showcase.levelsState, #showcase.levels))
  end
  refresh()
  scene:schedule(refresh, 0.25)

  showcase.menu = { items = items, box = box }
  show("menu", scene)
end

function screens.scores()
  setZoom(1)
  local scene = Scene:create()
  scene:addChild(LayerColor:create(Color4B(25, 25, 45, 255)))
  label(scene, "High scores", 44, W / 2, H - 60, Color3B(255, 220, 80))
  local rows = showcase.scores or {}
  local note = showcase.scores and "" or (showcase.scoresState == "offline" and "offline: no scores" or "loading…")
  label(scene, note, 28, W / 2, H / 2)

  local ROW = 52
  local tv = TableView:create(nil, Size(560, 420))
  tv:setPosition(Point(W / 2 - 280, 110))
  tv:registerScriptHandler(function() return #rows end, kNumberOfCellsInTableView)
  tv:registerScriptHandler(function() return 560, ROW end, kTableCellSizeForIndex)
  tv:registerScriptHandler(function(t, idx)
    local cell = t:dequeueCell()
    if not cell then
      cell = TableViewCell:create()
      cell:setContentSize(Size(560, ROW)) -- a tap counts inside the cell's box
      cell:addChild(LayerColor:create(Color4B(50, 56, 90, 255), 560, ROW - 4), 0, 1)
      local cup = Sprite:createWithSpriteFrameName("trophy.png")
      cup:setPosition(Point(30, ROW / 2))
      cell:addChild(cup, 1, 2)
      for tag, x in pairs({ [3] = 70, [4] = 420 }) do
        local l = LabelTTF:create("", FONT, 24)
        l:setAnchorPoint(Point(0, 0.5))
        l:setPosition(Point(x, ROW / 2))
        cell:addChild(l, 1, tag)
      end
    end
    local row = rows[idx + 1]
    cell:getChildByTag(2):setVisible(idx < 3)
    cell:getChildByTag(3):setString(string.format("%d. %s", idx + 1, row.name))
    cell:getChildByTag(4):setString(tostring(row.score))
    return cell
  end, kTableCellAtIndex)
  tv:registerScriptHandler(function(_, cell)
    local row = rows[cell:getIdx() + 1]
    say("row %d: %s %d", cell:getIdx() + 1, row.name, row.score)
  end, kTableCellTouched)
  tv:reloadData()
  scene:addChild(tv, 2)

  local friend = mascot(showcase.cheer)
  showcase.cheer = false
  friend:setPosition(100, 120)
  scene:addChild(friend, 3)
  showcase.mascot = friend

  local _, items = textMenu(scene, { { "Back", function() screens.menu() end } }, W / 2, 60, 0)
  showcase.scoreList = { table = tv, rows = rows, items = items }
  show("scores", scene)
end

function screens.levels()
  setZoom(1)
  local scene = Scene:create()
  local paged = XScrollLayer:create() -- made with one reference for its maker
  scene:addChild(paged)
  paged:release() -- the scene holds it from here on
  local pages, shown = Array:create(), {}
  for i, level in ipairs(showcase.levels) do
    local page = Node:create()
    page:setContentSize(size)
    local c = level.colour
    page:addChild(LayerColor:create(Color4B(c[1], c[2], c[3], 255), W, H))
    label(page, string.format("Level %d", i), 30, W / 2, H - 140, Color3B(200, 200, 220))
    label(page, level.name, 48, W / 2, H / 2 + 40)
    label(page, string.format("%d stars, %s", #level.stars, level.source), 26, W / 2, H / 2 - 30)
    for k = 1, #level.stars do
      local star = Sprite:createWithSpriteFrameName("star.png")
      star:setPosition(W / 2 + (k - (#level.stars + 1) / 2) * 44, H / 2 - 100)
      page:addChild(star)
    end
    pages:addObject(page)
    shown[i] = page -- the paged layer keeps it
  end
  paged:initWithLayers(pages, 0)
  paged:registerScriptMoveCompleteCallback(function()
    say("levels: page %d of %d, %s", paged:getCurrentPage(), paged:getTotalPages(),
        showcase.levels[paged:getCurrentPage()].name)
  end)
  label(scene, "swipe for more levels", 22, W / 2, H - 40, Color3B(220, 220, 230))
  local _, items = textMenu(scene, {
    { "Play this level", function() play(showcase.levels[paged:getCurrentPage()]) end },
    { "Back", function() screens.menu() end },
  }, W / 2, 130, 60)
  -- A page move by action does not recompute which pages show (only a drag does): show them all first.
  local function moveTo(n)
    for _, page in ipairs(shown) do page:setVisible(true) end
    paged:moveToPage(n)
  end
  showcase.pages = { layer = paged, items = items, moveTo = moveTo }
  show("levels", scene)
end

-- Playing a level. The hero runs towards the finger (or, in the demo, towards the lowest star);
-- a star that reaches the hero is caught (a burst, the coin sound, 100 points), one that falls past
-- is lost. When every star is caught or lost, the score is posted and the scores come up.
local HERO_Y, HERO_SPEED = 90, 800
play = function(level)
  local scene = Scene:create()
  local c = level.colour
  -- Larger than the window: the pulled-back camera shows more of it.
  local layer = LayerColor:create(Color4B(c[1], c[2], c[3], 255), W * 1.6, H * 1.6)
  layer:setPosition(-W * 0.3, -H * 0.3)
  scene:addChild(layer)
  label(scene, level.name, 30, W / 2, H - 30, Color3B(230, 230, 240))
  local scoreLabel = label(scene, "0", 30, 80, H - 30, Color3B(255, 220, 80))
  local ground = DrawNode:create()
  ground:drawSegment(Point(-200, HERO_Y - 50), Point(W + 200, HERO_Y - 50), 4, Color4F(0.9, 0.9, 0.8, 1))
  scene:addChild(ground)

  local hero = runner()
  hero:setPosition(W / 2, HERO_Y)
  scene:addChild(hero, 3)

  local state = { level = level, time = 0, caught = 0, lost = 0, score = 0, stars = {}, next = 1,
                  target = nil, hero = hero, bursts = 0 }
  showcase.play = state

  -- The camera pulls back over the first half second: the screen scale factor goes from 1 to 1.2.
  -- Touches are on the screen; the hero lives in the scene, which the factor scales about the centre.
  local touchLayer = Layer:create()
  touchLayer:registerScriptTouchHandler(function(event, x)
    if event == "began" or event == "moved" then
      state.target = W / 2 + (x - W / 2) * (showcase.zoom or 1)
    end
    return true
  end, false, 0, true)
  touchLayer:setTouchEnabled(true)
  scene:addChild(touchLayer)

  local finished = false
  scene:scheduleUpdate(function(dt)
    if finished then return end
    state.time = state.time + dt
    setZoom(1 + 0.2 * math.min(1, state.time / 0.5))
    -- Stars enter at their times, above the top edge.
    while level.stars[state.next] and level.stars[state.next].t <= state.time + 1e-6 do
      local star = Sprite:createWithSpriteFrameName("star.png")
      star:setPosition(level.stars[state.next].x, H + 20)
      star:setScale(1.5)
      scene:addChild(star, 2)
      state.stars[#state.stars + 1] = star
      state.next = state.next + 1
    end
    -- The demo steers to the lowest star.
    if DEMO and state.stars[1] then state.target = state.stars[1]:getPositionX() end
    if state.target then
      local x = hero:getPositionX()
      local step = math.max(-HERO_SPEED * dt, math.min(HERO_SPEED * dt, state.target - x))
      hero:setPositionX(x + step)
      hero:setScaleX(step < 0 and -2 or 2)
    end
    -- Stars fall; caught or lost.
    local i = 1
    while state.stars[i] do
      local star = state.stars[i]
      local y = star:getPositionY() - level.speed * dt
      star:setPositionY(y)
      if y < HERO_Y + 40 and y > HERO_Y - 30 and math.abs(star:getPositionX() - hero:getPositionX()) < 44 then
        state.caught = state.caught + 1
        state.score = state.score + 100
        scoreLabel:setString(tostring(state.score))
        local burst = ParticleSystemQuad:create("burst.plist")
        burst:setPosition(star:getPosition())
        burst:setAutoRemoveOnFinish(true)
        scene:addChild(burst, 4)
        state.bursts = state.bursts + 1
        playSound("coin.wav")
        say("caught star %d at %.2f s", state.caught + state.lost, state.time)
        star:removeFromParentAndCleanup(true)
        table.remove(state.stars, i)
      elseif y < -20 then
        state.lost = state.lost + 1
        say("lost star %d at %.2f s", state.caught + state.lost, state.time)
        star:removeFromParentAndCleanup(true)
        table.remove(state.stars, i)
      else
        i = i + 1
      end
    end
    if state.caught + state.lost == #level.stars then
      finished = true
      state.done = true
      say("level %s done: %d of %d stars, score %d", level.name, state.caught, #level.stars, state.score)
      postScore(playerName(), state.score)
      showcase.cheer = state.caught > 0
      scene:runAction(Sequence:createWithTwoActions(DelayTime:create(1), CallFunc:create(function()
        screens.scores()
      end)))
    end
  end)

  show("play", scene)
  say("level %s started at frame %d: %d stars", level.name, director:getTotalFrames(), #level.stars)
end

----------------------------------------------------------------------------------------------------
-- Start: a loading screen while the sheet and the effects are preloaded, then the menu.

local loading = Scene:create()
loading:addChild(LayerColor:create(Color4B(10, 12, 30, 255)))
label(loading, "Loading…", 40, W / 2, H / 2)
show("loading", loading)

local resources = Array:create()
resources:retain() -- kept until the handler has run
for _, r in ipairs({ { "sheet.plist", kXResourceType_Plist }, { "coin.wav", kXResourceType_Sound },
                     { "tap.wav", kXResourceType_Sound } }) do
  resources:addObject(makeResource(r[1], r[2], kTexture2DPixelFormat_RGBA8888))
end

-- The demo: what the game does when nobody plays, in seconds after the menu first shows; each step
-- waits for the one before (a level ends by itself).
local demo = {
  { 0.3, function() play(showcase.levels[1]) end },
  { 1.5, function() return current == "scores" end },
  { 1.5, function() screens.levels() end },
  -- On the level pages: once the download has settled, go to the last page and play it.
  { 0.2, function() return showcase.levelsState ~= "loading" end },
  { 0.1, function()
      if #showcase.levels ~= showcase.pages.layer:getTotalPages() then screens.levels() end
      showcase.pages.moveTo(#showcase.levels)
    end },
  { 0.8, function() play(showcase.levels[#showcase.levels]) end },
}

local function runDemo()
  local step, waited = 1, 0
  local entry
  entry = scheduler:scheduleScriptFunc(function(dt)
    waited = waited + dt
    local s = demo[step]
    if not s then
      scheduler:unscheduleScriptEntry(entry)
      return
    end
    if waited >= s[1] - 1e-6 then
      if s[2]() ~= false then
        step = step + 1
        waited = 0
      end
    end
  end, 0, false)
end

XResourceLoader:sharedResourceLoader():loadResource(resources, false, function()
  resources:release()
  XAnimateLoader:sharedAnimateLoader():load("anim/hero.json")
  assert(ArmatureDataManager:sharedArmatureDataManager():addArmatureFileInfo("mascot.json"), "mascot.json")
  BUILT_IN = readLevels(files:fullPathForFilename("levels/1.txt"):gsub("1%.txt$", ""), 1, "built in")
  say("loaded at frame %d: sheet, 2 effects, %d levels", director:getTotalFrames(), BUILT_IN)
  startMusic()
  screens.menu()
  fetchScores()
  fetchLevels()
  if DEMO then runDemo() end
end)
