-- Sound files made at test time (tests/support is on LUA_PATH): `local sounds = require "soundfiles"`.
local sounds = {}

local function u16(v) return string.char(v % 256, math.floor(v / 256) % 256) end
local function u32(v) return u16(v % 65536) .. u16(math.floor(v / 65536)) end

-- Writes a 16-bit PCM WAV file of a sine tone: `seconds` long, `amplitude` 0 to 1, `channels` 1 or 2,
-- `rate` samples per second. Returns the path.
function sounds.tone(path, seconds, options)
  options = options or {}
  local rate = options.rate or 44100
  local channels = options.channels or 1
  local amplitude = options.amplitude or 0.5
  local hz = options.hz or 440
  local frames = math.floor(seconds * rate)
  local parts = {}
  for i = 0, frames - 1 do
    local v = math.floor(amplitude * 32767 * math.sin(2 * math.pi * hz * i / rate) + 0.5)
    if v < 0 then v = v + 65536 end
    local s = u16(v)
    parts[#parts + 1] = channels == 2 and (s .. s) or s
  end
  local data = table.concat(parts)
  local f = assert(io.open(path, "wb"))
  f:write("RIFF", u32(36 + #data), "WAVEfmt ", u32(16), u16(1), u16(channels), u32(rate),
          u32(rate * channels * 2), u16(channels * 2), u16(16), "data", u32(#data), data)
  f:close()
  return path
end

-- Writes a long 8-bit mono WAV file quickly: `frames` frames at `rate`, a square wave of the given
-- amplitude (0 to 1) with a period of 100 frames. Returns the path.
function sounds.long(path, frames, rate, amplitude)
  local high = string.char(128 + math.floor(127 * amplitude))
  local low = string.char(128 - math.floor(127 * amplitude))
  local period = string.rep(high, 50) .. string.rep(low, 50)
  local data = string.rep(period, math.floor(frames / 100))
  local f = assert(io.open(path, "wb"))
  f:write("RIFF", u32(36 + #data), "WAVEfmt ", u32(16), u16(1), u16(1), u32(rate), u32(rate), u16(1), u16(8),
          "data", u32(#data), data)
  f:close()
  return path
end

-- Writes `bytes` as a file; returns the path.
function sounds.raw(path, bytes)
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
  return path
end

return sounds
