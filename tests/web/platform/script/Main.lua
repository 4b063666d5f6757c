-- What the web build's Lua offers in place of LuaJIT: PUC Lua 5.1 with LuaBitOp as `bit` (a global,
-- as LuaJIT has it, and require-able), no `jit` and no `ffi`; errors reach the log with a traceback.
print("platform: " .. _VERSION)
print(string.format("platform: bit.band(0xff0, 0x0ff) = %d, bit.bxor(5, 3) = %d, bit.lshift(1, 31) = %d",
                    bit.band(0xff0, 0x0ff), bit.bxor(5, 3), bit.lshift(1, 31)))
print("platform: require('bit') is bit: " .. tostring(require("bit") == bit))
print("platform: jit is " .. tostring(jit) .. ", ffi loads: " .. tostring((pcall(require, "ffi"))))
local ok, cjson = pcall(require, "lxyssl")
print("platform: lxyssl loads: " .. tostring(ok))
Director:getInstance():getScheduler():scheduleScriptFunc(function()
  error("platform: a scheduled function fails")
end, 0.5, false)
Director:getInstance():runWithScene(Scene:create())
