-- Sprite sheets made at test time (tests/support is on LUA_PATH): `local sheets = require "sheets"`.
-- Files go to the writable folder, which is added to the search paths so that short relative names
-- (a resource path holds at most 31 bytes) find them.
local sheets = {}

sheets.dir = FileUtils:getInstance():getWritablePath()
FileUtils:getInstance():addSearchPath(sheets.dir)

function sheets.write(name, text)
  local f = assert(io.open(sheets.dir .. name, "wb"))
  f:write(text)
  f:close()
  return name
end

-- A property list with one frame `frame` covering w x h of the picture `picture`.
function sheets.plist(name, picture, frame, w, h)
  return sheets.write(name, string.format([[<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>frames</key><dict>
    <key>%s</key><dict>
      <key>frame</key><string>{{0,0},{%d,%d}}</string>
      <key>offset</key><string>{0,0}</string>
      <key>rotated</key><false/>
      <key>sourceSize</key><string>{%d,%d}</string>
    </dict>
  </dict>
  <key>metadata</key><dict>
    <key>format</key><integer>2</integer>
    <key>textureFileName</key><string>%s</string>
  </dict>
</dict></plist>
]], frame, w, h, w, h, picture))
end

-- A PNG picture of one colour (channels 0 to 1), rendered and read back.
function sheets.png(name, w, h, r, g, b, a)
  local target = RenderTexture:create(w, h)
  target:clear(r, g, b, a or 1)
  assert(target:saveToFile(sheets.dir .. name), "cannot write " .. name)
  return name
end

-- Picture and list of a sheet `base` (base.png, base.plist, frame "base.frame"); returns the list.
function sheets.sheet(base, w, h)
  sheets.png(base .. ".png", w or 8, h or 8, 0.2, 0.6, 1.0)
  return sheets.plist(base .. ".plist", base .. ".png", base .. ".frame", w or 8, h or 8)
end

-- An engine array of resources made from {path, type[, format]} triples.
function sheets.resources(list)
  local array = Array:create()
  for _, r in ipairs(list) do
    local resource = assert(makeResource(r[1], r[2], r[3] or 0), r[1])
    array:addObject(resource)
  end
  return array
end

return sheets
