-- The Lua modules that scripts can require besides the engine and the Quarnel module.

test("cjson, socket.core, mime.core, msgpack and bit are found", function()
  local cjson = require("cjson")
  assert(cjson.decode('{"a":[1,2]}').a[2] == 2)
  assert(cjson.encode({1, 2, 3}) == "[1,2,3]")
  local socket = require("socket.core")
  assert(type(socket.gettime()) == "number")
  local mime = require("mime.core")
  assert(mime.b64("hi") == "aGk=")
  local msgpack = require("msgpack")
  assert(msgpack.unpack(msgpack.pack({x = 5})).x == 5)
  assert(require("bit").band(0xff, 0x0f) == 0x0f)
end)

test("a script's own module resolves through the file utilities", function()
  local path = FileUtils:getInstance():getWritablePath() .. "helper_module.lua"
  writeFile(path, "return { answer = 42 }", 22)
  FileUtils:getInstance():addSearchPath(FileUtils:getInstance():getWritablePath())
  assert(require("helper_module").answer == 42)
  local ok, message = pcall(require, "no_such_module_anywhere")
  assert(not ok and string.find(message, "engine loader", 1, true), message)
end)
