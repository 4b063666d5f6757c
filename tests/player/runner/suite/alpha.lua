test("alpha one", function() frame(1) end)
test("alpha two", function() frame(1) end)
