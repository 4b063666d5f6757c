-- A test file with a syntax error: the runner reports it and fails.
test("never declared", function()
  assert(true)
end
