-- Plays a 2 s and a 4 s effect (0.7 MB and 1.4 MB of the mixer's samples) under the effect limit
-- given on the command line, and prints what the engine answered.
local dir = FileUtils:getInstance():getWritablePath()
local function silence(name, seconds) -- an 8-bit mono WAV of silence
  local function u32(v) return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, 0) end
  local data = string.rep(string.char(128), 44100 * seconds)
  local f = assert(io.open(dir .. name, "wb"))
  f:write("RIFF", u32(36 + #data), "WAVEfmt ", u32(16), "\1\0\1\0", u32(44100), u32(44100), "\1\0\8\0", "data",
          u32(#data), data)
  f:close()
  return dir .. name
end
local engine = AudioEngine:getInstance()
print("short effect: " .. (engine:playEffect(silence("short.wav", 2)) > 0 and "plays" or "refused"))
print("long effect: " .. (engine:playEffect(silence("long.wav", 4)) > 0 and "plays" or "refused"))
