gameStarted = true
