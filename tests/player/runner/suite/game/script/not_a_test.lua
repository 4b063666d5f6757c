-- Inside a game's script folder: never taken for a test file, whatever it calls.
test("game scripts are no test files", function() error("this file must not run") end)
