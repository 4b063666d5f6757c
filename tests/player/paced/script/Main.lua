-- A game for the stop-and-resume test: it logs every frame's delta, which the test reads after
-- stopping the process for a while (SIGSTOP) and letting it go on (SIGCONT).
local director = Director:getInstance()
director:runWithScene(Scene:create())
local frame = 0
director:getScheduler():scheduleScriptFunc(function(dt)
  frame = frame + 1
  print(string.format("paced: frame %d dt %.4f", frame, dt))
end, 0, false)
