-- A case that never returns is ended by its timeout, with the Lua line it was at. Run by
-- runner_check.py with --timeout 2: the first case takes longer than that but has its own limit.
test("a slow case within its own limit", {timeout = 30}, function()
  os.execute("sleep 3")
end)

test("waits for a frame that never comes", function()
  local done = false
  repeat
    frame(1) -- the line reported
  until done
end)

test("never runs", function() end)
