-- readFile, readDataFromZip and zipString from a script. Zip archives are assembled here byte by
-- byte; a deflated member made from zipString's output round-trips zipString through the zip reader.
local root = FileUtils:getInstance():getWritablePath()

local function writeAll(path, data)
  local file = assert(io.open(path, "wb"))
  file:write(data)
  file:close()
end

local logged = require("testlib").logged

-- CRC-32 as zip records it.
local crcTable = {}
for i = 0, 255 do
  local c = i
  for _ = 1, 8 do
    if bit.band(c, 1) == 1 then c = bit.bxor(bit.rshift(c, 1), 0xEDB88320) else c = bit.rshift(c, 1) end
  end
  crcTable[i] = c
end
local function crc32(s)
  local c = 0xFFFFFFFF
  for i = 1, #s do
    c = bit.bxor(crcTable[bit.band(bit.bxor(c, s:byte(i)), 0xFF)], bit.rshift(c, 8))
  end
  return bit.bxor(c, 0xFFFFFFFF)
end

local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n)
  n = n % 4294967296
  return u16(n % 65536) .. u16(math.floor(n / 65536))
end

-- members: list of {name=, plain=, method=0 or 8, data= (stored bytes: plain, or raw deflate)}.
local function makeZip(members)
  local body, central = {}, {}
  local offset = 0
  for _, m in ipairs(members) do
    local data = m.data or m.plain
    local common = u16(20) .. u16(0) .. u16(m.method or 0) .. u16(0) .. u16(0x21) ..
      u32(crc32(m.plain)) .. u32(#data) .. u32(#m.plain) .. u16(#m.name) .. u16(0)
    local header = "PK\3\4" .. common .. m.name
    body[#body + 1] = header .. data
    central[#central + 1] = "PK\1\2" .. u16(20) .. common .. u16(0) .. u16(0) .. u16(0) .. u32(0) ..
      u32(offset) .. m.name
    offset = offset + #header + #data
  end
  local dir = table.concat(central)
  return table.concat(body) .. dir .. "PK\5\6" .. u16(0) .. u16(0) .. u16(#members) .. u16(#members) ..
    u32(#dir) .. u32(offset) .. u16(0)
end

test("readFile returns every byte, or an empty string", function()
  local path = root .. "zeros.bin"
  writeAll(path, "a\0b\0\0c")
  local data = readFile(path)
  assert(type(data) == "string" and #data == 6 and data == "a\0b\0\0c")
  assert(readFile(root .. "no-such-file") == "")
  assert(readFile("ignored", path) == data, "the last argument is the path")
  assert(logged("read filepath:" .. path .. ", readed:6"))
end)

test("readDataFromZip reads a member by its exact name", function()
  local zip = root .. "hand.zip"
  writeAll(zip, makeZip({ { name = "Data/Level.txt", plain = "level one" }, { name = "bin", plain = "\0\1\2" } }))
  assert(readDataFromZip(zip, "Data/Level.txt") == "level one")
  assert(logged("read zip:" .. zip .. ", file:Data/Level.txt, readed:9"))
  assert(readDataFromZip(zip, "bin") == "\0\1\2")
  assert(readDataFromZip(zip, "data/level.txt") == "", "names are case-sensitive")
  assert(logged("read zip:" .. zip .. ", file:data/level.txt, readed:0"))
  assert(readDataFromZip(root .. "missing.zip", "bin") == "")
  assert(readDataFromZip("x", zip, "bin") == "\0\1\2", "the last two arguments are used")
end)

test("zipString makes zlib streams that inflate back", function()
  assert(zipString("", 0) == "\120\156\3\0\0\0\0\1", "the minimal stream")
  local function roundTrip(source, count)
    local stream = zipString(source, count)
    assert(stream:byte(1) == 0x78, "a zlib header")
    local plain = source:sub(1, math.max(0, math.min(count, #source)))
    local zip = root .. "deflated.zip"
    -- The deflate data sits between the 2-byte header and the 4-byte Adler-32 trailer.
    writeAll(zip, makeZip({ { name = "m", plain = plain, method = 8, data = stream:sub(3, -5) } }))
    return readDataFromZip(zip, "m")
  end
  assert(roundTrip("abc", 3) == "abc")
  assert(roundTrip("abcdef", 2) == "ab", "only the first count bytes")
  local long = string.rep("frame 12 of run; ", 4000)
  assert(roundTrip(long, #long) == long)
  assert(roundTrip("a\0b", 3) == "a\0b")
  assert(roundTrip("abc", 99) == "abc", "a large count is clamped")
  assert(zipString("abc", -4) == zipString("", 0), "a negative count is clamped to 0")
  -- A count that is not a number counts as 0; it never raises.
  for _, count in ipairs({ true, false, {}, print, "many" }) do
    assert(zipString("abc", count) == zipString("", 0), tostring(count))
  end
  assert(zipString("abc", nil) == zipString("", 0), "nil")
end)

test("missing or wrong arguments raise errors naming the function", function()
  local cases = {
    { readFile, "readFile" },
    { readFile, "readFile", {} },
    { readDataFromZip, "readDataFromZip", "only.zip" },
    { zipString, "zipString", "abc" },
    { zipString, "zipString", {}, 3 },
  }
  for _, c in ipairs(cases) do
    local ok, message = pcall(c[1], select(3, unpack(c)))
    assert(not ok and tostring(message):find(c[2], 1, true), c[2] .. ": " .. tostring(message))
  end
end)
