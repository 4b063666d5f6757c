-- XHTTPRequest from a script: events, the bound names and their argument checks, against the test
-- server run as a process of its own (its jar comes in QUARNEL_NET_TEST_JAR).

-- The frame loop runs the scheduler only while a scene runs.
Director:getInstance():runWithScene(Scene:create())
local jar = assert(os.getenv("QUARNEL_NET_TEST_JAR"), "QUARNEL_NET_TEST_JAR is not set")
local portFile = os.tmpname()
os.remove(portFile)
os.execute(string.format("java -cp '%s' org.quarnel.test.TestHttpServer '%s' >/dev/null 2>&1 &", jar, portFile))

local base
local function server()
  if base then return base end
  local deadline = os.time() + 30
  while os.time() < deadline do
    local file = io.open(portFile, "r")
    if file then
      base = "http://127.0.0.1:" .. file:read("*a")
      file:close()
      return base
    end
    frame()
  end
  error("the test server did not start")
end

-- Runs a request to its final event; returns the list of event names, the events themselves and
-- the request, which the caller keeps (retained: a finished request is released by the engine
-- once nothing holds it) and releases when done.
local function run(build)
  local names, events = {}, {}
  local request
  request = build(function(e)
    names[#names + 1] = e.name
    events[#events + 1] = e
  end)
  request:retain()
  assert(request:start() == true)
  local deadline = os.time() + 30
  while names[#names] == nil or names[#names] == "progress" do
    assert(os.time() < deadline, "no final event")
    frame()
  end
  return names, events, request
end

local function finals(names)
  local out = {}
  for _, n in ipairs(names) do
    if n ~= "progress" then out[#out + 1] = n end
  end
  return table.concat(out, ",")
end

test("constants", function()
  assert(kXHTTPRequestMethodGET == 0 and kXHTTPRequestMethodPOST == 1)
  assert(kXHTTPRequestAcceptEncodingIdentity == 0 and kXHTTPRequestAcceptEncodingDeflate == 2)
  assert(kXHTTPRequestStateIdle == 0 and kXHTTPRequestStateCleared == 1 and kXHTTPRequestStateInProgress == 2)
  assert(kXHTTPRequestStateCompleted == 3 and kXHTTPRequestStateCancelled == 4 and kXHTTPRequestStateFailed == 5)
end)

test("a GET delivers progress, one completed event and the whole body", function()
  local names, events, request = run(function(listener)
    return XHTTPRequest:createWithUrl(listener, server() .. "/zero")
  end)
  assert(finals(names) == "completed", finals(names))
  assert(events[#events].request == request, "the event carries the same userdata")
  assert(request:getState() == kXHTTPRequestStateCompleted)
  assert(request:getResponseStatusCode() == 200)
  assert(request:getResponseString() == "ab")
  local data = request:getResponseData()
  assert(#data == 5 and data == "ab\0cd" and request:getResponseDataLength() == 5)
  local ok, message = pcall(request.getResponseData, request, 1)
  assert(not ok and message:find("error in function 'getResponseData'.", 1, true), message)
  request:release()
end)

test("a POST sends its values in key order, then the raw body, never past the string", function()
  local names, _, request = run(function(listener)
    local r = XHTTPRequest:createWithUrl(listener, server() .. "/mirror", kXHTTPRequestMethodPOST)
    r:setPOSTData("raw", 100)
    r:addPOSTValue("b", "2")
    r:addPOSTValue("a", "1")
    r:addPOSTValue("c", nil)           -- a nil value is sent as empty
    r:setTimeout(5)
    return r
  end)
  assert(finals(names) == "completed", finals(names))
  assert(request:getResponseData() == "a=1&b=2&c=raw", request:getResponseData())
  request:release()
end)

test("a 404 fails and keeps its body; saveResponseData writes it", function()
  local names, _, request = run(function(listener)
    return XHTTPRequest:createWithUrl(listener, server() .. "/status/404", 7)
  end)
  assert(finals(names) == "failed", finals(names))
  assert(request:getErrorCode() == 404 and request:getErrorMessage() == "http server return error")
  local path = os.tmpname()
  assert(request:saveResponseData(path) == #"status 404")
  local file = io.open(path, "rb")
  assert(file:read("*a") == "status 404")
  file:close()
  os.remove(path)
  request:release()
end)

test("cancel gives one cancelled event and nothing after it", function()
  local names = {}
  local request = XHTTPRequest:createWithUrl(function(e) names[#names + 1] = e.name end,
                                             server() .. "/slow/20/30")
  request:start()
  frame(3)
  request:cancel()
  assert(request:getState() == kXHTTPRequestStateCancelled)
  frame(90)
  assert(finals(names) == "cancelled", finals(names))
end)

test("stop the server", function()
  local request = XHTTPRequest:createWithUrl(function() end, server() .. "/quit")
  request:start()
  frame(30)
  os.remove(portFile)
end)
