-- The entry script fails two calls deep.
local function load(level)
  if level == 0 then error("the entry script failed at load") end
  return load(level - 1)
end
load(2)
