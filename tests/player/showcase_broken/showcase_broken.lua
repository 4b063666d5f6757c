-- The showcase against a server that fails every score request and serves a damaged levels zip: the
-- game says so, keeps its own levels, writes nothing of the zip, and still plays; a score that cannot
-- be posted is reported, and the score screen says "offline".
local W, H = 960, 640

local function tapNode(node)
  local p = node:convertToWorldSpaceAR(Point(0, 0))
  host.touch("began", 0, p.x, H - p.y)
  host.touch("ended", 0, p.x, H - p.y)
  frame(2)
end

local function waitFor(what, done)
  local deadline = os.time() + 30
  while not done() do
    assert(os.time() < deadline, "waited in vain for " .. what)
    frame(1)
  end
end

local function logged(pattern)
  for _, line in ipairs(logs()) do
    if line:match(pattern) then return true end
  end
end

test("errors from the server leave the game offline with its own levels", function()
  waitFor("the scores and the levels", function()
    return showcase.scoresState ~= "loading" and showcase.levelsState ~= "loading"
  end)
  assert(showcase.scoresState == "offline" and showcase.scores == nil, showcase.scoresState)
  assert(showcase.levelsState == "broken" and #showcase.levels == 2, showcase.levelsState)
  assert(logged("^showcase: levels: extraction failed, 0 downloaded, 2 in all$"))
  local files = FileUtils:getInstance()
  assert(not files:isFileExist(files:getWritablePath() .. "extra/levels/3.txt"))
end)

test("a level still plays; its score is not posted and the score screen says offline", function()
  tapNode(showcase.menu.items.Play)
  assert(showcase.screen == "play")
  waitFor("the level's end", function() return showcase.play.done end)
  waitFor("the post's answer", function() return logged("^showcase: score %d+ for Player not posted %(failed%)$") end)
  frame(70)
  assert(showcase.screen == "scores" and showcase.scoreList.table:cellAtIndex(0) == nil, "no rows")
  assert(showcase.scoresState == "offline")
end)
