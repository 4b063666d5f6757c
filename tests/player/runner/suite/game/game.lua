test("the game's entry script ran first", function() assert(gameStarted) end)
