-- The page's host services, driven by the browser test: HTTP against the test's server (a download
-- with progress, a 404, a timeout, a cancel, a form, a multipart upload with a file, the body limit,
-- a redirect), the text dialog of an edit box, and tones played as effects and music. The server's
-- address comes from the environment (SERVICES_SERVER); every outcome is a log line.
local director = Director:getInstance()
local size = director:getWinSize()
local files = FileUtils:getInstance()
local scene = Scene:create()
scene:addChild(LayerColor:create(Color4B(16, 20, 30, 255)))
director:runWithScene(scene)

local SERVER = os.getenv("SERVICES_SERVER") or "http://127.0.0.1:1"
local function say(fmt, ...)
  print("services: " .. string.format(fmt, ...))
end
services = {}

-- HTTP: the cases run one after the other, each line saying what came, then "http done".
local late = 0 -- events after a request's final one (there must be none)
local function fetch(name, path, method, setup, after)
  local progress, total, rising, seen, final = 0, 0, true, 0, false
  local r = XHTTPRequest:createWithUrl(function(e)
    if final then
      late = late + 1
      return
    end
    if e.name == "progress" then
      if e.dltotal > 0 then
        progress = progress + 1
        rising = rising and e.dltotal >= seen
        seen, total = e.dltotal, e.total
      end
      return
    end
    final = true
    local q = e.request
    local body = q:getResponseString()
    say("%s: %s, status %d, error %d, %d bytes, body %s", name, e.name, q:getResponseStatusCode(), q:getErrorCode(),
        q:getResponseDataLength(), #body <= 100 and (body:gsub("\r?\n", "|")) or body:sub(1, 12) .. "…")
    if progress > 1 then
      say("%s: progress on several frames, announced %d, %s", name, total, rising and "rising" or "not rising")
    end
    if after then after(q) end
  end, SERVER .. path, method or kXHTTPRequestMethodGET)
  if setup then setup(r) end
  r:start()
  return r
end

local upload = files:getWritablePath() .. "upload.txt"
local f = assert(io.open(upload, "wb"))
f:write("line one\nline two\n")
f:close()

local cases
cases = {
  function(next) fetch("download", "/svc/data?size=200000&chunks=5", nil, nil, next) end,
  function(next) fetch("missing", "/svc/missing", nil, nil, next) end,
  function(next) fetch("timeout", "/svc/hang", nil, function(r) r:setTimeout(1) end, next) end,
  function(next) fetch("read-timeout", "/svc/hang", nil, function(r) r:setNetWorkTimeout(1, 1) end, next) end,
  function(next)
    local r = fetch("cancel", "/svc/hang", nil, nil, nil)
    local frames = 0
    local entry
    entry = director:getScheduler():scheduleScriptFunc(function()
      frames = frames + 1
      if frames == 3 then r:cancel() end
      if frames == 40 then
        director:getScheduler():unscheduleScriptEntry(entry)
        next()
      end
    end, 0, false)
  end,
  function(next)
    fetch("form", "/svc/echo", kXHTTPRequestMethodPOST, function(r)
      r:addPOSTValue("b", "x y")
      r:addPOSTValue("a", "1&2")
    end, next)
  end,
  function(next)
    fetch("upload", "/svc/echo", kXHTTPRequestMethodPOST, function(r)
      r:addFormContents("note", "hello")
      r:addFormFile("file", upload, "text/plain")
    end, next)
  end,
  function(next) fetch("limit", "/svc/data?size=5000", nil, function(r) r:setMaxBodySize(1000) end, next) end,
  function(next)
    fetch("limit-chunked", "/svc/data?size=5000&chunks=5&chunked=1", nil, function(r) r:setMaxBodySize(1000) end, next)
  end,
  function(next) fetch("redirect", "/svc/redirect", nil, nil, next) end,
  function(next) fetch("network", "", nil, function(r) r:setRequestUrl("http://127.0.0.1:1/") end, next) end,
}
local function run(i)
  if i > #cases then
    say("http done, %d late events", late)
    return
  end
  cases[i](function() run(i + 1) end)
end
run(1)

-- The text dialog: an edit box in the top left quarter, its settings passed on to the dialog.
local box = EditBox:create(Size(200, 40), nil)
box:setPosition(Point(size.width / 4, size.height * 3 / 4))
box:setPlaceHolder("your name")
box:setText("Bob")
box:setMaxLength(16)
box:setInputMode(kEditBoxInputModeSingleLine)
box:setInputFlag(kEditBoxInputFlagInitialCapsWord)
box:setReturnType(kKeyboardReturnTypeDone)
box:setInputPosType(kIputPosBottomChange)
box:registerScriptEditBoxHandler(function(event, b)
  if event == "imeheight" then
    say("dialog: imeheight %d", b:getImeHeight())
    return
  end
  say("dialog: %s %s", event, b:getText())
  return event == "began"
end)
scene:addChild(box)
local p = box:convertToWorldSpace(Point(0, 0))
say("edit box at %d %d size %d %d of %d %d", p.x, p.y, 200, 40, size.width, size.height)

-- Tones: a sine of `hz` for a second as a 16-bit mono WAV in the writable path.
local function tone(hz)
  local path = files:getWritablePath() .. "tone" .. hz .. ".wav"
  local rate, n = 22050, 22050
  local function u32(v) return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216) % 256) end
  local function u16(v) return string.char(v % 256, math.floor(v / 256) % 256) end
  local samples = {}
  for i = 0, n - 1 do
    local s = math.floor(math.sin(2 * math.pi * hz * i / rate) * 16000 + 0.5)
    if s < 0 then s = s + 65536 end
    samples[#samples + 1] = u16(s)
  end
  local data = table.concat(samples)
  local out = assert(io.open(path, "wb"))
  out:write("RIFF", u32(36 + #data), "WAVEfmt ", u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16),
            "data", u32(#data), data)
  out:close()
  return path
end

local audio = AudioEngine:getInstance()
function services.effect(hz, pitch, pan, gain)
  local id = audio:playEffect(tone(hz), true, pitch, pan, gain)
  say("effect %d: %d Hz, pitch %.2f, pan %.2f, gain %.2f", id, hz, pitch, pan, gain)
  return id
end
function services.stopEffects()
  audio:stopAllEffects()
  say("effects stopped")
end
function services.pauseEffects(on)
  if on then audio:pauseAllEffects() else audio:resumeAllEffects() end
  say("effects %s", on and "paused" or "resumed")
end
function services.music(hz)
  playBackgroundSound(tone(hz))
  say("music: %s", isBackgroundPlaying() and "playing" or "silent")
end
function services.stopMusic()
  stopBackGroundMusic()
  say("music stopped: %s", isBackgroundPlaying() and "playing" or "silent")
end
function services.sound(on)
  if on then enableSound() else disableSound() end
  playSound(tone(550))
  say("sound %s", on and "on" or "off")
end
say("device model %s, manufacturer %s, sdk %d", getDeviceModel(), getDeviceManufacturer(), getSdk())
