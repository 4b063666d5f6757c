-- The worker pools' jobs on the web: an archive (the archive example's pictures.zip, put beside
-- this game when its web folder is written) extracted asynchronously, and a picture of it decoded
-- asynchronously by the texture cache. Each result must come on a later frame than its request;
-- the call itself returns at once.
local director = Director:getInstance()
local scene = Scene:create()
local files = FileUtils:getInstance()
local dest = files:getWritablePath() .. "workers/"

director:getScheduler():scheduleScriptFunc(function()
  if director:getTotalFrames() ~= 5 then return end
  local asked = director:getTotalFrames()
  XCompress:getInstance():unCompressFileAsync(files:fullPathForFilename("pictures.zip"), dest, false,
    function(src, to, ok)
      print(string.format("workers: extracted %s, a later frame: %s", tostring(ok), tostring(director:getTotalFrames() > asked)))
      local picture = dest .. "pictures/badge.png"
      local loadAsked = director:getTotalFrames()
      TextureCache:getInstance():addImageAsync(picture, function(texture)
        print(string.format("workers: decoded %dx%d, a later frame: %s", texture:getPixelsWide(), texture:getPixelsHigh(),
                            tostring(director:getTotalFrames() > loadAsked)))
      end)
      print("workers: decoding asked")
    end)
  print("workers: extraction asked")
end, 0, false)
director:runWithScene(scene)
