-- The engine's audio engine as scripts reach it (AudioEngine), heard through the player's mixer.
local sounds = require "soundfiles"

local dir = FileUtils:getInstance():getWritablePath()
local beep = sounds.tone(dir .. "beep.wav", 0.4, {amplitude = 0.5})
local tune = sounds.tone(dir .. "tune.wav", 0.3, {hz = 220, amplitude = 0.3})
local engine = AudioEngine:getInstance()

local function peakOver(n)
  local from = host.audioTime()
  frame(n)
  return host.audioPeak(from, host.audioTime())
end

-- Whether the next n frames are silent once the fade of a stop or pause (5 ms) is over.
local function quietAfterFade(n)
  local from = host.audioTime() + 0.006
  frame(n)
  return host.audioPeak(from, host.audioTime()) == 0
end

-- Frames until the mixer is silent again (at most `limit`).
local function framesUntilSilent(limit)
  for n = 1, limit do
    if peakOver(1) == 0 then return n end
  end
  return limit + 1
end

test("the engine is one object; isUseOpenSL is false and effects go to the host here", function()
  assert(AudioEngine:sharedEngine() == engine)
  assert(engine:isUseOpenSL() == false)
  assert(engine:usesNativeEffectPlayer() == false)
end)

test("effects get distinct ids and stop, pause and resume by id", function()
  local a = engine:playEffect(beep)
  local b = engine:playEffect(beep, true)
  assert(a > 0 and b > a, "ids " .. a .. ", " .. b)
  assert(host.audioVoices() == 2)
  engine:stopEffect(a)
  assert(host.audioVoices() == 1)
  engine:pauseEffect(b)
  assert(quietAfterFade(3), "paused")
  engine:resumeEffect(b)
  assert(peakOver(3) > 0.45, "resumed")
  frame(30)
  assert(peakOver(3) > 0.45, "a looping effect goes on past its length")
  engine:pauseAllEffects()
  assert(quietAfterFade(2))
  engine:resumeAllEffects()
  assert(peakOver(2) > 0.45)
  engine:stopAllEffects()
  assert(host.audioVoices() == 0 and quietAfterFade(2))
end)

test("pitch, gain and the effects volume", function()
  engine:playEffect(beep, false, 2.0, 0.0, 1.0)
  local n = framesUntilSilent(40)
  assert(n >= 11 and n <= 14, "0.4 s at double pitch lasts 0.2 s, silent after " .. n .. " frames")
  engine:playEffect(beep, false, 1.0, 0.0, 0.5)
  local p = peakOver(3)
  assert(p > 0.22 and p < 0.26, "half the gain, peak " .. p)
  engine:stopAllEffects()
  engine:setEffectsVolume(0.25)
  assert(math.abs(engine:getEffectsVolume() - 0.25) < 1e-6)
  engine:playEffect(beep)
  p = peakOver(3)
  assert(p > 0.11 and p < 0.13, "a quarter of the volume, peak " .. p)
  engine:stopAllEffects()
  engine:setEffectsVolume(1)
end)

test("preload and unload", function()
  engine:preloadEffect(beep)
  engine:unloadEffect(beep)
  assert(engine:playEffect(beep) > 0, "an unloaded effect loads again when played")
  engine:stopAllEffects()
end)

test("background music: play once, rewind, volume, stop with release", function()
  engine:playBackgroundMusic(tune, false)
  assert(engine:isBackgroundMusicPlaying())
  frame(24)
  assert(not engine:isBackgroundMusicPlaying(), "0.3 s without loop has ended")
  engine:rewindBackgroundMusic()
  assert(engine:isBackgroundMusicPlaying())
  engine:setBackgroundMusicVolume(0.5)
  assert(math.abs(engine:getBackgroundMusicVolume() - 0.5) < 1e-6)
  local p = peakOver(3)
  assert(p > 0.13 and p < 0.16, "half volume, peak " .. p)
  engine:stopBackgroundMusic(true)
  assert(not engine:isBackgroundMusicPlaying())
  engine:rewindBackgroundMusic()
  assert(not engine:isBackgroundMusicPlaying(), "released music cannot be rewound")
  engine:setBackgroundMusicVolume(1)
  engine:playPathBackgroundMusic(tune, "anything", true)
  assert(engine:isBackgroundMusicPlaying() and peakOver(3) > 0.25, "the path-based call plays")
  engine:stopBackgroundMusic()
end)

test("WAV, FLAC, OGG Vorbis and MP3 files all play", function()
  local data = FileUtils:getInstance():getResourceRoot() .. "/../data/audio/"
  for _, name in ipairs({"tone.wav", "tone.flac", "tone.ogg", "tone.mp3"}) do
    local id = engine:playEffect(data .. name)
    assert(id > 0, name)
    local p = peakOver(10)
    assert(p > 0.35 and p < 0.6, name .. " peak " .. p)
    frame(5)
  end
  assert(host.audioVoices() == 0)
end)

test("long music streams from its file: it plays, loops past its end, and a single play ends", function()
  local long = sounds.long(dir .. "long.wav", 1100000, 44100, 0.5) -- 25 s: read as it plays
  engine:playBackgroundMusic(long, true)
  local p = peakOver(3)
  assert(p > 0.45 and p < 0.55, "peak " .. p)
  frame(1520)
  assert(engine:isBackgroundMusicPlaying() and peakOver(3) > 0.45, "looped past the end of the file")
  engine:pauseBackgroundMusic()
  assert(quietAfterFade(2))
  engine:rewindBackgroundMusic()
  assert(engine:isBackgroundMusicPlaying() and peakOver(2) > 0.45)
  engine:stopBackgroundMusic()
  engine:playBackgroundMusic(long, false)
  frame(1520)
  assert(not engine:isBackgroundMusicPlaying(), "played once, it ends")
  assert(peakOver(2) == 0)
end)
