-- LÖVE's set-up for the start-up benchmark, matched to the player's empty game: a 640x480 window,
-- vsync off (the player runs --unpaced), its buffers (8 stencil bits, no depth), and no audio,
-- sound, joystick, touch or physics modules (the player runs --no-audio; it has none of the others).
function love.conf(t)
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.window.depth = nil
  t.window.stencil = 8
  t.window.title = "startup"
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
