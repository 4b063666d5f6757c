-- The entry script does not parse.
local x = = 1
