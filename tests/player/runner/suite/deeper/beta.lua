test("beta one", function() end)
