-- Cases whose names and failures hold what the reports must escape. Run by runner_check.py.
test("passes # with a hash", function() end)
test("fails <with> & \"quotes\"", function()
  error("bad <xml> & \1 control, invalid \255 UTF-8, and more\nthan one line", 0)
end)
test("passes, unicode: café ✓", function() end)
