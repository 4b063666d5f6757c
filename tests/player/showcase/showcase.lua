-- The showcase played through the host against its server (started by script/Main.lua here): the
-- scores and the extra levels arrive, the name goes in through the host's dialog, the score table and
-- the level pages answer touches, a downloaded level is played by touch with the coin sound in the
-- mix, its score reaches the server and the mascot cheers, and the sound switch silences music and
-- effects.
local director = Director:getInstance()
local W, H = 960, 640

local function touch(phase, x, y)
  local scale = director:getContentScaleFactor()
  host.touch(phase, 0, x * scale, (H - y) * scale)
end

local function tap(x, y)
  touch("began", x, y)
  touch("ended", x, y)
  frame(2) -- a screen that a tap asked for is on show
end

local function tapNode(node)
  local p = node:convertToWorldSpaceAR(Point(0, 0))
  tap(p.x, p.y)
end

local waitFor = require("testlib").waitFor

-- The first line logged since the case began that matches `pattern`, and its captures.
local function logged(pattern)
  for _, line in ipairs(logs()) do
    local found = { line:match(pattern) }
    if #found > 0 then return unpack(found) end
  end
end

-- Plays the level on show by touch: the finger stays above the lowest star (the touch is on the
-- screen, the stars in the scene that the pulled-back camera shows smaller about the centre).
-- Returns the span of mixed audio the level took.
local function playByTouch()
  local state = assert(showcase.play, "a level is on show")
  local from = host.audioTime()
  touch("began", W / 2, 100)
  local deadline, frames = os.time() + 30, 0
  while not state.done do
    assert(os.time() < deadline or frames < 1800, "the level did not end")
    frames = frames + 1
    local star = state.stars[1]
    if star then
      local f = showcase.zoom or 1
      touch("moved", W / 2 + (star:getPositionX() - W / 2) / f, 100)
    end
    frame(1)
  end
  touch("ended", W / 2, 100)
  return from, host.audioTime()
end

test("the menu comes up after the preload with the server's scores and the extra levels", function()
  waitFor("the scores and the levels", function()
    return showcase.scoresState ~= "loading" and showcase.levelsState ~= "loading"
  end)
  assert(showcase.screen == "menu", showcase.screen)
  assert(showcase.scoresState == "online" and #showcase.scores == 5, showcase.scoresState)
  assert(showcase.scores[1].name == "Mira" and showcase.scores[1].score == 900)
  assert(showcase.levelsState == "extracted" and #showcase.levels == 4, showcase.levelsState)
  assert(showcase.levels[3].name == "Violet Dusk" and showcase.levels[3].source == "downloaded")
  assert(#showcase.levels[4].stars == 7 and showcase.levels[4].speed == 460)
  local files = FileUtils:getInstance()
  assert(files:isFileExist(files:getWritablePath() .. "extra/levels/4.txt"), "extracted into the writable path")
  assert(not files:isFileExist(files:getWritablePath() .. "levels.zip"), "the downloaded zip is deleted once extracted")
  assert(isBackgroundPlaying(), "the music plays")
  assert(host.audioPeak(host.audioTime() - 0.3, host.audioTime()) > 0.05, "the music is in the mix")
end)

test("the name goes in through the host's dialog and is kept", function()
  tapNode(showcase.menu.box)
  local d = host.lastDialog()
  assert(d and d.title == "your name" and d.maxLength == 16, "the dialog was asked for")
  host.dialogAnswer("Ada")
  assert(logged("^showcase: name is now Ada$"))
  assert(UserDefault:getInstance():getStringForKey("showcase_name", "") == "Ada")
end)

test("the score table shows the server's list; a tapped row is named", function()
  tapNode(showcase.menu.items["High scores"])
  assert(showcase.screen == "scores")
  local tv = showcase.scoreList.table
  assert(tv:cellAtIndex(0):getChildByTag(3):getString() == "1. Mira")
  assert(tv:cellAtIndex(4):getChildByTag(4):getString() == "100")
  assert(tv:cellAtIndex(0):getChildByTag(2):isVisible() and not tv:cellAtIndex(3):getChildByTag(2):isVisible(),
         "trophies for the first three")
  tap(400, 530 - 52 - 26) -- the second row: the table's top is at 530, rows 52 high
  assert(logged("^showcase: row 2: Oskar 700$"), "the tapped row")
  tapNode(showcase.scoreList.items.Back)
  assert(showcase.screen == "menu")
end)

test("swiping to a downloaded level and playing it by touch: caught stars, coin sounds, the score posted", function()
  tapNode(showcase.menu.items.Levels)
  assert(showcase.screen == "levels" and showcase.pages.layer:getTotalPages() == 4)
  for _ = 1, 2 do
    touch("began", 700, 320)
    for x = 650, 300, -50 do touch("moved", x, 320) end
    touch("ended", 300, 320)
    frame(25) -- the 0.3 s page move
  end
  assert(logged("^showcase: levels: page 2 of 4, Night Sky$") and logged("^showcase: levels: page 3 of 4, Violet Dusk$"))
  tapNode(showcase.pages.items["Play this level"])
  assert(showcase.screen == "play" and showcase.play.level.name == "Violet Dusk")
  frame(40)
  assert(math.abs(showcase.zoom - 1.2) < 1e-6 and director:getProjection() == kDirectorProjectionCustom,
         "the camera pulled back")
  local from, to = playByTouch()
  assert(showcase.play.caught == 6, "caught " .. showcase.play.caught .. " of 6")
  assert(showcase.play.bursts == 6, "a burst per star")
  -- The coin (0.75) stands far above the music (at most about 0.13).
  assert(host.audioPeak(from, to) > 0.6, "coin sounds in the mix: " .. host.audioPeak(from, to))
  assert(logged("^showcase: level Violet Dusk done: 6 of 6 stars, score 600$"))
  waitFor("the posted score", function() return logged("^showcase: score 600 for Ada posted$") end)
  local best = showcase.scores
  assert(#best == 6 and best[3].name == "Ada" and best[3].score == 600, "the server's list holds the score")
  frame(70) -- a second later the scores come up, and the mascot cheers
  assert(showcase.screen == "scores" and showcase.zoom == 1 and director:getProjection() == kDirectorProjectionDefault)
  assert(showcase.scoreList.table:cellAtIndex(2):getChildByTag(3):getString() == "3. Ada")
  local animation = showcase.mascot:getAnimation()
  assert(animation:getCurrentMovementID() == "cheer", animation:getCurrentMovementID())
  waitFor("the mascot's clap", function() return logged("^showcase: mascot claps$") end)
  waitFor("the mascot idling again", function() return animation:getCurrentMovementID() == "idle" end)
  tapNode(showcase.scoreList.items.Back)
end)

test("the sound switch off stops the music and silences the coins; on again starts the music", function()
  assert(showcase.screen == "menu")
  tapNode(showcase.menu.items.sound)
  assert(logged("^showcase: sound off$") and not UserDefault:getInstance():getBoolForKey("common_sound", true))
  assert(not isBackgroundPlaying())
  frame(10) -- the tail of the Back button's tap sound
  tapNode(showcase.menu.items.Play)
  assert(showcase.play.level.name == "Green Meadow")
  local from, to = playByTouch()
  assert(showcase.play.caught == 5)
  assert(host.audioPeak(from, to) == 0, "silence while the sound is off: " .. host.audioPeak(from, to))
  frame(70)
  tapNode(showcase.scoreList.items.Back)
  tapNode(showcase.menu.items.sound)
  assert(logged("^showcase: sound on$") and isBackgroundPlaying())
  local now = host.audioTime()
  frame(20)
  assert(host.audioPeak(now, host.audioTime()) > 0.05, "the music again")
end)

test("going to the background pauses the music, the foreground resumes it", function()
  host.pause()
  assert(logged("^showcase: paused$"))
  host.resume()
  frame(2)
  assert(logged("^showcase: resumed$") and isBackgroundPlaying())
end)
