-- Sound: two sheets and two effects preloaded on the worker (a progress line per frame), then a tap
-- plays the music and an effect, as long as the sound switch is on. Left alone for a moment, the
-- game taps for itself: tap, switch the sound off, tap (silent; the music goes on), stop the music,
-- tap (silent), switch the sound back on.
local director = Director:getInstance()
local size = director:getWinSize()
local scene = Scene:create()
local layer = Layer:create()
scene:addChild(LayerColor:create(Color4B(20, 24, 40, 255)))
scene:addChild(layer)
director:runWithScene(scene)

local resources = Array:create()
resources:retain() -- kept until the handler has run
for _, r in ipairs({{"notes.plist", kXResourceType_Plist}, {"speakers.plist", kXResourceType_Plist},
                    {"tap.wav", kXResourceType_Sound}, {"coin.wav", kXResourceType_Sound}}) do
  resources:addObject(makeResource(r[1], r[2], kTexture2DPixelFormat_RGBA8888))
end

local loaded = false
local progress = director:getScheduler():scheduleScriptFunc(function()
  if not loaded then print(string.format("sound: preloading, frame %d", director:getTotalFrames())) end
end, 0, false)

local speaker
local function tap(who)
  local playing = isBackgroundPlaying()
  if not playing then playBackgroundSound("music.wav") end
  playSound(director:getTotalFrames() % 2 == 0 and "tap.wav" or "coin.wav")
  speaker:setDisplayFrame(SpriteFrameCache:getInstance():spriteFrameByName(
    UserDefault:getInstance():getBoolForKey("common_sound", true) and "speaker_on.png" or "speaker_off.png"))
  print(string.format("sound: %s tap at frame %d, music %s", who, director:getTotalFrames(),
                      isBackgroundPlaying() and "playing" or "silent"))
end

-- The game's own taps, in seconds after the preload, until somebody taps for real.
local demo = {
  {0.2, function() tap("demo") end},
  {0.7, function() disableSound(); print("sound: switched off") end},
  {0.8, function() tap("demo") end},
  {1.2, function() stopBackGroundMusic(); print("sound: music stopped") end},
  {1.3, function() tap("demo") end},
  {1.5, function() enableSound(); print("sound: switched on again") end},
}

local function start()
  loaded = true
  director:getScheduler():unscheduleScriptEntry(progress)
  resources:release()
  print(string.format("sound: preloaded 2 sheets and 2 effects by frame %d", director:getTotalFrames()))
  for i, name in ipairs({"note_a.png", "note_b.png"}) do
    local note = Sprite:createWithSpriteFrameName(name)
    note:setPosition(size.width * i / 3, size.height * 0.6)
    layer:addChild(note)
  end
  speaker = Sprite:createWithSpriteFrameName("speaker_on.png")
  speaker:setPosition(size.width / 2, size.height * 0.25)
  layer:addChild(speaker)

  local elapsed, step, tapped = 0, 1, false
  local entry
  entry = director:getScheduler():scheduleScriptFunc(function(dt)
    elapsed = elapsed + dt
    while not tapped and demo[step] and elapsed >= demo[step][1] - 1e-6 do
      demo[step][2]()
      step = step + 1
    end
    if tapped or not demo[step] then director:getScheduler():unscheduleScriptEntry(entry) end
  end, 0, false)
  layer:registerScriptTouchHandler(function(event)
    if event == "began" then
      tapped = true
      tap("player")
    end
    return true
  end, false, 0, true)
  layer:setTouchEnabled(true)
end

XResourceLoader:sharedResourceLoader():loadResource(resources, true, start)
