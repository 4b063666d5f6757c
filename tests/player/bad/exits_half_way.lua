-- A file whose second case exits the process: the first case still counts, the exit is a failure.
test("one", function() end)
test("two exits", function() os.exit(0) end)
test("three", function() end)
