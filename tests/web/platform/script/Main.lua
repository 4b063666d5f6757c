-- What the web build's Lua offers in place of LuaJIT: PUC Lua 5.1 with LuaBitOp as `bit` (a global,
-- as LuaJIT has it, and require-able), no `jit` and no `ffi`; errors reach the log with a traceback.
print("platform: " .. _VERSION)
print(string.format("platform: bit.band(0xff0, 0x0ff) = %d, bit.bxor(5, 3) = %d, bit.lshift(1, 31) = %d",
                    bit.band(0xff0, 0x0ff), bit.bxor(5, 3), bit.lshift(1, 31)))
print("platform: require('bit') is bit: " .. tostring(require("bit") == bit))
print("platform: jit is " .. tostring(jit) .. ", ffi loads: " .. tostring((pcall(require, "ffi"))))
local ok, cjson = pcall(require, "lxyssl")
print("platform: lxyssl loads: " .. tostring(ok))

-- The modules the desktop has from Debian's packages: cjson, msgpack, LuaSocket's core and mime.
local cjson = require("cjson")
local value = {name = "caf\195\169 \"quoted\"\n", list = {1, 2.5, -3e20, true, false}, nested = {deep = {}}}
local text = cjson.encode(value)
local back = cjson.decode(text)
print("platform: cjson round trip: " .. tostring(back.name == value.name and back.list[2] == 2.5 and
  back.list[3] == -3e20 and back.list[4] == true and back.list[5] == false and #back.list == 5 and
  type(back.nested.deep) == "table") .. ", null is " .. tostring(cjson.decode("[null]")[1] == cjson.null))
print("platform: cjson refuses bad text: " .. tostring(not pcall(cjson.decode, "{\"a\":")))
local msgpack = require("msgpack")
local packed = msgpack.pack({1, "two", {three = 3}})
local unpacked = msgpack.unpack(packed)
print("platform: msgpack round trip: " .. tostring(unpacked[1] == 1 and unpacked[2] == "two" and unpacked[3].three == 3))
local mime = require("mime")
print("platform: mime.b64('hello') = " .. mime.b64("hello") .. ", unb64 back: " .. tostring(mime.unb64("aGVsbG8=") == "hello"))
local socket = require("socket")
local url = require("socket.url")
print("platform: socket " .. tostring(socket._VERSION) .. ", gettime is a number: " .. tostring(type(socket.gettime()) == "number") ..
  ", url host: " .. tostring(url.parse("http://example.test:8080/a?b").host))
local tcp = socket.tcp()
tcp:settimeout(0)
local ok, err = tcp:connect("127.0.0.1", 9)
print("platform: tcp connect: " .. tostring(ok) .. " " .. tostring(err))
tcp:close()

Director:getInstance():getScheduler():scheduleScriptFunc(function()
  error("platform: a scheduled function fails")
end, 0.5, false)
Director:getInstance():runWithScene(Scene:create())
