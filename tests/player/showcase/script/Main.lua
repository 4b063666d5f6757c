-- The showcase against its server, driven by showcase.lua.
dofile(FileUtils:getInstance():fullPathForFilename("start.lua"))
