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

---Declares a case; cases run in order, each in its own coroutine. `options.timeout`: the seconds
---of wall time the case may take (default 30, or `quarnel test --timeout S`).
---@param name string
---@param options {timeout?: number}|fun()
---@param fn? fun()
function test(name, options, fn) end

---Inside a case: lets `n` frames pass (default 1), then continues. After frame(n) the case sees the
---state after the n-th frame's update (a scene it ran is already running at the first of them).
---@param n? number
function frame(n) end

---Compares the last frame drawn (or its region: x, y, w, h in surface pixels from the top left)
---with `name`.png beside the test file: it fails when more than `maxPixels` (default 0) pixels
---differ by more than `tolerance` (default 0) in red, green or blue, writing `name`.actual.png and
---`name`.diff.png. `quarnel test --update-screenshots` writes the reference instead. Returns the
---count of differing pixels.
---@param name string
---@param options? {tolerance?: integer, maxPixels?: integer, region?: integer[]}
---@return integer
function expectScreenshot(name, options) end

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
---@field errors fun(): string[] the callback errors since the case began (read ones no longer fail it)
host = {}
