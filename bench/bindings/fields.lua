-- Field and peer access from Lua, per access: a field read `point.x`, a field write `point.x = v`
-- and a name read from a sprite's peer, each the best of five loops of a million. Run by hand:
-- build/player/quarnel test bench/bindings/fields.lua (prints "fields: ..." lines).
local now = require("socket.core").gettime

local function best(loop)
  local calls, fastest = 1000000, math.huge
  for _ = 1, 5 do
    local start = now()
    loop(calls)
    fastest = math.min(fastest, now() - start)
  end
  return fastest / calls * 1e9
end

test("field and peer access, ns each", function()
  local point = Point(1, 2)
  local sum = 0
  local empty = best(function(n) for i = 1, n do sum = sum + i end end)
  local read = best(function(n) for _ = 1, n do sum = sum + point.x end end)
  local write = best(function(n) for i = 1, n do point.x = i end end)
  local sprite = Sprite:create()
  sprite.score = 1 -- a name the class does not have: kept in the sprite's peer
  local peer = best(function(n) for _ = 1, n do sum = sum + sprite.score end end)
  print(string.format("fields: read %.1f ns, write %.1f ns, peer name read %.1f ns (empty loop %.1f ns)",
    read - empty, write - empty, peer - empty, empty))
  assert(sum > 0)
end)
