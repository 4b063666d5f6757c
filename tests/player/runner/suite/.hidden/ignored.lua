test("hidden folders are left out", function() error("this file must not run") end)
