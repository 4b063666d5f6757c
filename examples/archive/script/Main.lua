-- Archive: the game ships pictures.zip; it is extracted on the worker pool into the writable path,
-- and the pictures it held are shown once the result arrives (on a later frame).
local director = Director:getInstance()
local size = director:getWinSize()
local scene = Scene:create()
local layer = LayerColor:create(Color4B(30, 30, 30, 255))
scene:addChild(layer)

local files = FileUtils:getInstance()
local archive = files:fullPathForFilename("pictures.zip")
local dest = files:getWritablePath() .. "unpacked/"

XCompress:getInstance():unCompressFileAsync(archive, dest, false, function(src, to, ok)
  print(string.format("archive: %s -> %s: %s at frame %d", src, to, ok and "extracted" or "failed",
                      director:getTotalFrames()))
  if not ok then return end
  local badge = Sprite:create(dest .. "pictures/badge.png")
  badge:setPosition(size.width / 3, size.height / 2)
  layer:addChild(badge)
  local sheet = Sprite:create(dest .. "pictures/sheet.png")
  sheet:setPosition(size.width * 2 / 3, size.height / 2)
  layer:addChild(sheet)
end)
print("archive: extraction started")

director:runWithScene(scene)
