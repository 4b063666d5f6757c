-- Lua globals that are not bound from .pkg files, for the Lua language server: the host's globals
-- and debugging module, and the globals of `quarnel test` script files. Appended to the generated
-- annotations (lua-api/quarnel.lua beside the player).

---The bytes of the file at `path` (a resource path or an absolute one); "" when it cannot be read.
---@param path string
---@return string
function readFile(path) end

---The bytes of the member `member` of the zip archive `zip`; "" when either cannot be read.
---@param zip string
---@param member string
---@return string
function readDataFromZip(zip, member) end

---The zlib stream of the first `count` bytes of `source`.
---@param source string
---@param count number
---@return string
function zipString(source, count) end

---The debugging module.
qvdebug = {}

---What the debug interface knows of the function `level` levels up the stack; nothing when there
---is no such level.
---@param level number
---@return string name
---@return string source
---@return string namewhat
---@return string what
---@return string short_src
---@return number currentline
---@return number linedefined
function qvdebug.GetStackSource(level) end

---The number of active stack levels, at most `limit` + 1.
---@param limit number
---@return number
function qvdebug.StackDepth(limit) end

---Whether a caller close above is the debugger.
---@return boolean
function qvdebug.InDebugger() end

-- Script tests (`quarnel test FILE.lua`).

---Declares a case; cases run in order, each in its own coroutine.
---@param name string
---@param fn fun()
function test(name, fn) end

---Inside a case: lets `n` frames pass (default 1), then continues.
---@param n? number
function frame(n) end

---The engine log lines written since the case began.
---@return string[]
function logs() end

---The device side, driven as the Java host would.
---@class QuarnelTestHost
---@field pause fun()
---@field resume fun()
---@field stop fun()
---@field destroy fun()
---@field restoreContext fun()
---@field setADHeight fun(h: number)
---@field touch fun(phase: "began"|"moved"|"ended"|"cancelled", id: number, x: number, y: number)
---@field stdout fun(): string
---@field dialogAnswer fun(text: string)
---@field keyboardHeight fun(h: number)
---@field lastDialog fun(): table|nil
---@field type fun(text: string)
---@field backspace fun()
---@field audioTime fun(): number
---@field audioPeak fun(from: number, to: number): number
---@field audioVoices fun(): number
---@field audioJump fun(from: number, to: number): number
---@field audioClipped fun(from: number, to: number): number
---@field audioDecodedBytes fun(): number
host = {}
