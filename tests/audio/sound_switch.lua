-- The sound switch and the music helpers, heard on what the player's mixer really mixed.
local t = require "testlib"
local sounds = require "soundfiles"

local dir = FileUtils:getInstance():getWritablePath()
local beep = sounds.tone(dir .. "beep.wav", 0.2, {amplitude = 0.5})
local tune = sounds.tone(dir .. "tune.wav", 0.5, {hz = 220, amplitude = 0.3, channels = 2, rate = 22050})

-- The loudest sample mixed during the next n frames.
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

test("on a fresh install the switch is on and playSound plays", function()
  assert(peakOver(3) == 0, "silence before anything plays")
  playSound(beep)
  local p = peakOver(6)
  assert(p > 0.45 and p <= 0.51, "the effect is heard at its level, peak " .. p)
  frame(6)
  assert(peakOver(6) == 0, "a 0.2 s effect has ended after 0.2 s")
end)

test("playBackgroundSound loops the music until stopBackGroundMusic", function()
  playBackgroundSound(tune)
  assert(isBackgroundPlaying())
  assert(peakOver(60) > 0.25, "music plays")
  assert(peakOver(6) > 0.25, "and goes on after its 0.5 s: it loops")
  pauseBackgroundMusic()
  assert(not isBackgroundPlaying())
  assert(quietAfterFade(3), "paused")
  resumeBackgroundMusic()
  assert(isBackgroundPlaying() and peakOver(3) > 0.25, "resumed")
  stopBackGroundMusic()
  assert(not isBackgroundPlaying())
  assert(quietAfterFade(3), "stopped")
end)

test("after disableSound effects and new music are silent, playing music goes on", function()
  playBackgroundSound(tune)
  frame(2)
  disableSound()
  assert(UserDefault:getInstance():getBoolForKey("common_sound", true) == false)
  assert(isBackgroundPlaying(), "music that was playing goes on")
  local withMusic = peakOver(6)
  assert(withMusic > 0.25 and withMusic < 0.35, "only the music is heard, peak " .. withMusic)
  stopBackGroundMusic()
  assert(not isBackgroundPlaying() and quietAfterFade(3), "stopBackGroundMusic still stops it")
  playSound(beep)
  playBackgroundSound(tune)
  assert(not isBackgroundPlaying())
  assert(peakOver(6) == 0, "nothing plays while the switch is off")
  enableSound()
  playSound(beep)
  assert(peakOver(15) > 0.45, "playing again once the switch is on")
end)

test("missing, empty, truncated and non-audio files are logged and silent", function()
  local truncated = io.open(beep, "rb"):read("*a"):sub(1, 30) -- cut inside the header
  local files = {
    dir .. "missing.wav",
    sounds.raw(dir .. "empty.wav", ""),
    sounds.raw(dir .. "truncated.wav", truncated),
    sounds.raw(dir .. "text.ogg", "this is not a sound file at all\n"),
  }
  local engine = AudioEngine:getInstance()
  for _, file in ipairs(files) do
    playSound(file)
    assert(engine:playEffect(file) == 0, file)
    engine:preloadEffect(file)
    playBackgroundSound(file)
    engine:playPathBackgroundMusic(file, "extra", false)
    assert(not isBackgroundPlaying(), file)
    assert(peakOver(2) == 0, file)
    local found = false
    for _, line in ipairs(logs()) do
      if line:find("audio: cannot decode " .. file, 1, true) then found = true end
    end
    assert(found, "a log line names " .. file)
  end
  assert(host.audioVoices() == 0)
  playSound(beep)
  assert(peakOver(3) > 0.45, "the mixer still plays after the bad files")
end)

-- The largest step between neighbouring samples over the next n frames.
local function jumpOver(n)
  local from = host.audioTime()
  frame(n)
  return host.audioJump(from, host.audioTime())
end

test("stopBackGroundMusic and pauseBackgroundMusic fade the wave out instead of cutting it", function()
  local sine = sounds.tone(dir .. "sine.wav", 1, {hz = 440, amplitude = 0.5})
  playBackgroundSound(sine)
  frame(10)
  local natural = jumpOver(5) -- a 440 Hz sine at 0.5 moves at most 0.031 a sample
  assert(natural > 0.02 and natural < 0.035, "the music's own steps, " .. natural)
  -- Stopped and paused where the wave is far from zero: a cut would step by up to 0.5.
  for _, stop in ipairs({stopBackGroundMusic, pauseBackgroundMusic}) do
    frame(3)
    local step = jumpOver(1)
    stop()
    local atStop = jumpOver(3)
    assert(atStop < natural + 0.005, "the step at the stop is " .. atStop .. " against " .. natural)
    assert(quietAfterFade(2), "silent once faded")
    playBackgroundSound(sine)
    assert(jumpOver(3) < natural + 0.005, "and it starts again with a fade in")
    assert(step > 0)
  end
  stopBackGroundMusic()
end)

test("ten effects at -6 dBFS in one frame are limited: no sample at full scale", function()
  local loud = sounds.tone(dir .. "loud.wav", 0.3, {amplitude = 0.5})
  frame(2)
  local from = host.audioTime()
  for _ = 1, 10 do playSound(loud) end
  frame(20)
  local to = host.audioTime()
  assert(host.audioClipped(from, to) == 0, host.audioClipped(from, to) .. " samples at full scale")
  local p = host.audioPeak(from, to)
  assert(p > 0.85 and p < 0.9, "loud, kept just below -1 dBFS: " .. p)
  frame(30) -- the limiter comes back up over about 80 ms
  playSound(loud)
  p = peakOver(10)
  assert(p > 0.49 and p <= 0.5, "a single effect is heard at its own level afterwards, " .. p)
end)

test("an effect longer than the effect limit is refused with a log line; long music streams", function()
  local engine = AudioEngine:getInstance()
  -- Four minutes: 10.6 MB on disk, 85 MB as the mixer's samples (the limit is 32 MiB).
  local long = sounds.long(dir .. "four_minutes.wav", 44100 * 240, 44100, 0.3)
  local before = host.audioDecodedBytes()
  playSound(long)
  assert(engine:playEffect(long) == 0, "refused")
  engine:preloadEffect(long)
  local refused = 0
  for _, line in ipairs(logs()) do
    if line:find("audio: effect " .. long .. " refused: its samples would take 84.7 MB, more than the effect limit of 33.6 MB", 1, true) then
      refused = refused + 1
    end
  end
  assert(refused == 3, "one line per refusal, got " .. refused)
  assert(host.audioDecodedBytes() == before, "nothing was decoded for it")
  playBackgroundSound(long)
  assert(isBackgroundPlaying() and peakOver(30) > 0.25, "as music it plays")
  assert(host.audioDecodedBytes() < before + 1024 * 1024, "read as it plays: " .. host.audioDecodedBytes() - before)
  stopBackGroundMusic()
end)
