-- Starts an extraction on the worker pool and lets the player end before it is delivered: the
-- process must still exit cleanly.
Director:getInstance():runWithScene(Scene:create())
local dir = FileUtils:getInstance():getWritablePath()
writeFile(dir .. "not-an-archive.bin", "plain bytes", 11)
for i = 1, 4 do
  XCompress:getInstance():unCompressFileAsync(dir .. "not-an-archive.bin", dir .. "out" .. i .. "/", false,
                                              function() end)
end
