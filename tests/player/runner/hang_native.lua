-- A case blocked in a native call is ended by its own timeout, with the Lua line of the call.
test("blocks in a native call", {timeout = 1}, function()
  local x = 0
  for i = 1, 1e6 do x = x + i end
  os.execute("sleep 4") -- the line reported
end)
