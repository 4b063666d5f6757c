-- One passing and one failing case: the run goes on after the failure and exits non-zero.
test("passes", function() assert(1 + 1 == 2) end)
test("fails", function() error("deliberate failure") end)
test("runs after the failure", function() frame(2) end)
