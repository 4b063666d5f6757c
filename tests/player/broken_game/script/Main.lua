-- An entry script that fails half-way: the launch logs the error and the player keeps drawing.
Director:getInstance():runWithScene(Scene:create())
error("the entry script failed on purpose")
