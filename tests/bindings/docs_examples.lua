-- docs/api/examples.md: every bound class has an example, and every example runs (in a scene of its
-- own, with the resources of the example games, for a few frames) without a Lua error.

local t = require "testlib"
local here = string.match(debug.getinfo(1, "S").source, "^@(.*/)") or "./"
local root = here .. "../../"
local registry = debug.getregistry()

local files = FileUtils:getInstance()
for _, game in ipairs({ "animation", "hello", "lists", "effects", "sound", "skeleton" }) do
  files:addSearchPath(root .. "examples/" .. game .. "/")
end

local function examples()
  local file = assert(io.open(root .. "docs/api/examples.md", "r"))
  local text = file:read("*a")
  file:close()
  local blocks = {}
  for heading, code in string.gmatch(text, "\n## ([^\n]*)\n\n```lua\n(.-)\n```") do
    blocks[#blocks + 1] = { heading = heading, code = code }
  end
  return blocks
end

test("every bound class has an example", function()
  local blocks = examples()
  assert(#blocks > 10, "no examples found")
  local all = {}
  for _, block in ipairs(blocks) do all[#all + 1] = block.code end
  all = table.concat(all, "\n")
  local missing = {}
  for name, value in pairs(_G) do
    if type(value) == "table" and type(registry[value]) == "string"
       and not string.find(all, "%f[%w_]" .. name .. "%f[^%w_]") then
      missing[#missing + 1] = name
    end
  end
  table.sort(missing)
  assert(#missing == 0, "classes without an example: " .. table.concat(missing, ", "))
end)

for _, block in ipairs(examples()) do
  test("example: " .. block.heading, function()
    local chunk = assert(loadstring(block.code, "=" .. block.heading))
    local scene = t.newScene()
    chunk(scene)
    frame(5)
    Director:getInstance():setDelegate(nil)
  end)
end
