-- Runs the form example (its folder is searched first, so its resources resolve).
local files = FileUtils:getInstance()
files:addSearchPath("../../../examples/form")
dofile(files:fullPathForFilename("script/Main.lua"))
