-- The form example driven as a user would: a tap on the user box and the host's dialog answer, typing
-- the password, flipping the switch, pressing the button; then its output and a screenshot.
local t = require "testlib"

-- Whether a line printed since the case began holds `text`.
local function printed(text)
  for _, line in ipairs(logs()) do
    if string.find(line, text, 1, true) then return true end
  end
  return string.find(host.stdout(), text, 1, true) ~= nil
end

-- Surface pixels (origin top left) of the widgets the example places in GL points on 960 x 640.
local function tap(x, glY)
  host.touch("began", 0, x, 640 - glY)
  host.touch("ended", 0, x, 640 - glY)
end

test("the example starts with its widgets", function()
  frame(2)
  assert(Director:getInstance():getRunningScene(), "a running scene")
  expectScreenshot("form-start", t.screenshotTolerance)
end)

test("signing in reports the user, the password length and the switch", function()
  tap(600, 420) -- the user box: its handler says yes, the host's dialog opens
  local d = host.lastDialog()
  assert(d and d.title == "your name" and d.maxLength == 24, "the dialog was asked for")
  host.dialogAnswer("Ada 艾达")
  assert(printed("form: user name is now 'Ada 艾达'"))

  tap(600, 340) -- the password field takes the keyboard
  host.type("s3cret")
  host.backspace()
  host.type("t")
  frame(1)
  tap(600, 260) -- remember me
  assert(printed("form: remember me on"))
  tap(480, 170) -- sign in
  assert(printed("form: signed in as Ada 艾达 (password of 6 characters, remember on)"))
  frame(2)
end)
