-- Listens to what examples/sound wrote with --audio-out (the file named by $QUARNEL_SOUND_WAV): silence
-- while preloading, the first tap's effect over the music, then the music alone (the tap after
-- disableSound is silent), then silence once the music is stopped (the last tap is silent too).
local path = assert(os.getenv("QUARNEL_SOUND_WAV"), "QUARNEL_SOUND_WAV names the file")

local function u16(s, i) return s:byte(i) + 256 * s:byte(i + 1) end
local function u32(s, i) return u16(s, i) + 65536 * u16(s, i + 2) end

local wav = assert(io.open(path, "rb")):read("*a")
local rate = 44100
local frames = 0
local function sample(i, channel) -- i from 0
  local v = u16(wav, 45 + i * 4 + channel * 2)
  return (v >= 32768 and v - 65536 or v) / 32767
end
-- The largest step between neighbouring samples of a channel in [from, to) seconds.
local function jump(from, to)
  local best = 0
  for i = math.max(1, math.floor(from * rate)), math.min(frames, math.floor(to * rate)) - 1 do
    for c = 0, 1 do best = math.max(best, math.abs(sample(i, c) - sample(i - 1, c))) end
  end
  return best
end
local function peak(from, to)
  local best = 0
  for i = math.max(0, math.floor(from * rate)), math.min(frames, math.floor(to * rate)) - 1 do
    best = math.max(best, math.abs(sample(i, 0)), math.abs(sample(i, 1)))
  end
  return best
end

test("the file is the whole mix as 16-bit stereo WAV at 44.1 kHz", function()
  assert(wav:sub(1, 4) == "RIFF" and wav:sub(9, 16) == "WAVEfmt " and wav:sub(37, 40) == "data")
  assert(u16(wav, 21) == 1 and u16(wav, 23) == 2 and u32(wav, 25) == rate and u16(wav, 35) == 16)
  assert(u32(wav, 41) == #wav - 44 and u32(wav, 5) == #wav - 8, "the header is complete")
  frames = (#wav - 44) / 4
  assert(math.abs(frames / rate - 130 / 60) < 0.002, "130 frames of game time, got " .. frames / rate .. " s")
end)

test("sound where it was played, silence after disableSound and after the music stopped", function()
  local first, last
  for i = 0, frames - 1 do
    if sample(i, 0) ~= 0 or sample(i, 1) ~= 0 then
      first = first or i / rate
      last = i / rate
    end
  end
  assert(first and first > 0.1 and first < 0.5, "silent while preloading, the first tap at " .. tostring(first))
  local both = peak(first, first + 0.2)
  assert(both > 0.55, "the effect over the music, peak " .. both)
  local music = peak(first + 0.35, last)
  assert(music > 0.15 and music <= 0.2 + 1e-3, "the music alone: the tap after disableSound is silent, peak " .. music)
  assert(last - first > 0.95 and last - first < 1.05, "the music stops with stopBackGroundMusic, after " .. (last - first))
  assert(frames / rate - last > 0.8, "silence to the end, the last tap included")
  -- stopBackGroundMusic fades the music out over a few milliseconds: no step at the stop is
  -- larger than the music's own.
  local own = jump(first + 0.35, last - 0.05)
  local atStop = jump(last - 0.05, last + 0.05)
  assert(atStop <= own + 0.005, "the step at the stop is " .. atStop .. ", the music's own " .. own)
end)
