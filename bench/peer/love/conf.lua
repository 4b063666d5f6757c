-- The window of the peer benchmark: the size the driver gives (PEER_SIZE, WxH), vsync off, the
-- player's buffers (8 stencil bits, no depth buffer), no audio, joystick or physics modules.
function love.conf(t)
  local w, h = (os.getenv("PEER_SIZE") or "800x600"):match("^(%d+)x(%d+)$")
  t.window.width = tonumber(w) or 800
  t.window.height = tonumber(h) or 600
  t.window.vsync = 0
  t.window.depth = nil
  t.window.stencil = 8
  t.window.title = "peer"
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
