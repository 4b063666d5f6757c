-- A case spinning in a Lua loop (compiled by the JIT) is ended by its own timeout.
test("spins", {timeout = 1}, function()
  local n = 0
  while n >= 0 do
    n = n + 1 -- the line reported
  end
end)
