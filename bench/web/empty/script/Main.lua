-- The empty game of the web benchmark's time to the first frame: one empty scene.
Director:getInstance():runWithScene(Scene:create())
