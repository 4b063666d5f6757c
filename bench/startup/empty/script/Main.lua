-- The empty game of the start-up benchmark: one empty scene.
Director:getInstance():runWithScene(Scene:create())
