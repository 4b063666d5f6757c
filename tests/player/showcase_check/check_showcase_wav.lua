-- Listens to what the showcase wrote with --audio-out while it played against its server (the file
-- is $QUARNEL_SHOWCASE_WAV; $QUARNEL_SHOWCASE_CATCHES is how many stars the run's output says were
-- caught): the music from the menu on, never above its own level between the effects, and one coin
-- (well above the music) per caught star.
local path = assert(os.getenv("QUARNEL_SHOWCASE_WAV"), "QUARNEL_SHOWCASE_WAV names the file")
local catches = assert(tonumber(os.getenv("QUARNEL_SHOWCASE_CATCHES")), "QUARNEL_SHOWCASE_CATCHES")

local function u16(s, i) return s:byte(i) + 256 * s:byte(i + 1) end
local function u32(s, i) return u16(s, i) + 65536 * u16(s, i + 2) end

local wav = assert(io.open(path, "rb")):read("*a")
local rate = 44100
local frames = (#wav - 44) / 4

-- The loudest sample of each 10 ms block.
local blocks = {}
local function sample(i)
  local v = u16(wav, 45 + i * 4)
  return math.abs((v >= 32768 and v - 65536 or v) / 32767)
end
for b = 0, math.floor(frames / 441) - 1 do
  local best = 0
  for i = b * 441, b * 441 + 440 do best = math.max(best, sample(i)) end
  blocks[b + 1] = best
end

test("the whole mix as 16-bit stereo WAV at 44.1 kHz", function()
  assert(wav:sub(1, 4) == "RIFF" and wav:sub(37, 40) == "data" and u32(wav, 25) == rate and u16(wav, 23) == 2)
  assert(u32(wav, 41) == #wav - 44, "the header is complete")
  assert(catches > 0, "the run caught stars")
end)

test("music from the menu on, and a coin above it for every caught star", function()
  local music = 0
  for b = 11, 30 do music = math.max(music, blocks[b]) end -- 0.1 to 0.3 s: the menu, before any coin
  assert(music > 0.05 and music < 0.2, "the music alone, peak " .. music)
  -- Coins: where the mix rises through 0.7, far above the music and the mascot's clap (a tap of
  -- 0.5); a coin (0.75) fades out in 0.25 s.
  local coins = 0
  for b = 2, #blocks do
    if blocks[b] >= 0.7 and blocks[b - 1] < 0.7 then coins = coins + 1 end
  end
  assert(coins == catches, string.format("%d coins heard, %d stars caught", coins, catches))
  local quiet = 0
  for _, peak in ipairs(blocks) do
    if peak < 0.01 then quiet = quiet + 1 end
  end
  assert(quiet < 20, "the music goes on throughout: " .. quiet .. " silent blocks")
end)
