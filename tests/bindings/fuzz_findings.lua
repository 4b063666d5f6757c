-- Calls that the binding fuzzer (fuzz_bindings.lua) found to crash, hang or reach undefined
-- behaviour, each with what it must do instead. Several were undefined behaviour without a visible
-- effect in a normal build: the sanitizer build (scripts/sanitize.sh) is where those rows bite.

local t = require "testlib"
local director = Director:getInstance()
director:runWithScene(Scene:create())        -- scheduled functions run only while a scene runs

local findings = {
  {"a non-finite content scale is refused (it reached the viewport as NaN pixels)", function()
    local before = director:getContentScaleFactor()
    for _, scale in ipairs({math.huge, -math.huge, 0 / 0, 0, -1}) do
      director:setContentScaleFactor(scale)
      assert(director:getContentScaleFactor() == before, tostring(scale))
    end
  end},
  {"a pixel format outside the enumeration is refused, not loaded as one", function()
    local before = Texture2D:defaultAlphaPixelFormat()
    for _, format in ipairs({2^31, -1, 2147483647, 4294967295}) do
      Texture2D:setDefaultAlphaPixelFormat(format)
      assert(Texture2D:defaultAlphaPixelFormat() == before, tostring(format))
      assert(RenderTexture:create(4, 4, format) == nil, tostring(format))
    end
    assert(RenderTexture:create(4, 4, kTexture2DPixelFormat_RGBA4444) ~= nil)
  end},
  {"an image format outside the enumeration reads the picture as an unknown format does", function()
    local path = FileUtils:getInstance():getWritablePath() .. "red.png"
    local target = RenderTexture:create(2, 2)
    target:beginWithClear(1, 0, 0, 1)
    target["end"](target)
    assert(target:saveToFile(path))
    for _, format in ipairs({2147483647, -5, 2^31}) do
      local image = Image:create()
      assert(image:initWithImageFile(path, format) == true and image:getWidth() == 2, tostring(format))
    end
  end},
  {"a NaN or infinite time scale is ignored (every dt after it was NaN)", function()
    local scheduler = director:getScheduler()
    scheduler:setTimeScale(1.5)
    for _, scale in ipairs({0 / 0, math.huge, -math.huge}) do
      scheduler:setTimeScale(scale)
      assert(scheduler:getTimeScale() == 1.5, tostring(scale))
    end
    scheduler:setTimeScale(1)
  end},
  {"a callback that returns NaN or a huge number gives its caller a defined int", function()
    local scheduler = director:getScheduler()
    local calls = 0
    local entries = {}
    for _, value in ipairs({0 / 0, 1e300, -1e300, math.huge}) do
      entries[#entries + 1] = scheduler:scheduleScriptFunc(function()
        calls = calls + 1
        return value
      end, 0, false)
    end
    frame(2)
    for _, entry in ipairs(entries) do scheduler:unscheduleScriptEntry(entry) end
    assert(calls >= 4, calls)
  end},
  {"a search path added again, or of 1 MB, does not grow every look-up", function()
    local files = FileUtils:getInstance()
    local huge = string.rep("x", 1024 * 1024)
    for _ = 1, 100 do
      files:addSearchPath(huge)
      files:addSearchPath("sub/")
    end
    assert(files:isFileExist("fuzz_findings.lua"))
  end},
  {"a text field never reads past the text whatever count a script gives", function()
    local field = CTextField:create("name", "", 12)
    field:insertText("abc", 2147483647)
    field:insertText(string.rep("x", 4096), 2147483647)
  end},
  {"a scroll view refuses itself as its container, and touch calls without a touch do nothing", function()
    local view = ScrollView:create()
    view:setContainer(view)
    assert(view:getContainer() ~= view)
    local tableView = TableView:create(nil, Size(100, 100))
    assert(tableView:touchBegan(nil) == false)
    tableView:touchMoved(nil)
    tableView:touchEnded(nil)
    tableView:touchCancelled(nil)
    -- Initialising again: with itself as container (refused), or with a child of its own that only
    -- the view held (it was freed by the clearing before it became the container).
    assert(tableView:initWithViewSize(Size(50, 50), tableView) == false)
    tableView:retain()
    local only = Node:create()
    tableView:addChild(only)
    frame()                            -- the pool lets go: the view is all that holds it
    assert(tableView:initWithViewSize(Size(50, 50), only) == true)
    assert(tableView:getContainer() == only and only:getParent() == tableView)
    tableView:release()
  end},
  {"a menu item takes an image whose old parent held its only reference", function()
    local parent = Node:create()
    parent:retain()
    parent:addChild(Sprite:create())
    frame() -- the pool lets go: only the parent holds the sprite now
    local image = parent:getChildren():objectAtIndex(0)
    local item = MenuItemSprite:create(image, nil)
    assert(rawequal(item:getNormalImage(), image) and image:getParent() == item)
    assert(parent:getChildrenCount() == 0)
    parent:release()
  end},
  {"alignments and progress types outside their enumerations are values of the type, kept as the first one", function()
    local label = LabelTTF:create("a", "", 12, Size(40, 20), kTextAlignmentRight, 13)
    assert(label:getHorizontalAlignment() == kTextAlignmentRight and label:getVerticalAlignment() == kVerticalTextAlignmentTop)
    local timer = ProgressTimer:create(Sprite:create())
    timer:setType(kProgressTimerTypeBar)
    for _, value in ipairs({13, -1, 2^53, -1e9, 0 / 0}) do
      label:setHorizontalAlignment(value)
      label:setVerticalAlignment(value)
      assert(label:getHorizontalAlignment() == kTextAlignmentLeft, tostring(value))
      assert(label:getVerticalAlignment() == kVerticalTextAlignmentTop, tostring(value))
      timer:setType(value)
      assert(timer:getType() == kProgressTimerTypeRadial, tostring(value))
    end
    label:setHorizontalAlignment(kTextAlignmentCenter)
    assert(label:getHorizontalAlignment() == kTextAlignmentCenter)
  end},
  {"a toggle refuses itself as a sub item (it held itself and was never freed)", function()
    local toggle = MenuItemToggle:create()
    toggle:addSubItem(toggle)
    assert(toggle:getSubItemCount() == 0 and toggle:selectedItem() == nil)
    local item = MenuItem:create()
    toggle:addSubItem(item)
    assert(toggle:getSubItemCount() == 1 and toggle:selectedItem() == item)
  end},
  {"a node held only by the scheduler or a layer held only by the touch dispatcher lives to the frame's end after letting go", function()
    local node = Node:create()
    node:scheduleUpdate(function() end)
    local layer = Layer:create()
    layer:setTouchEnabled(true)
    layer:onEnter()                    -- registered with the dispatcher, with no parent
    local other = Layer:create()
    other:setTouchEnabled(true)
    other:onEnter()
    local paged = XScrollLayer:create()
    paged:onEnter()                    -- registers itself
    paged:release()                    -- create() gave us a reference: the dispatcher holds it alone
    local particles = ParticleSystemQuad:createWithTotalParticles(4)
    particles:onEnter()                -- schedules its update
    local mover = Node:create()
    mover:runAction(MoveBy:create(10, Point(1, 1)))
    frame(2)                           -- the autorelease pool lets go: the engine holds them alone
    node:unscheduleUpdate()            -- the scheduler's reference goes to the pool
    layer:onExit()
    other:setTouchEnabled(false)
    paged:onExit()
    particles:onExit()                 -- unschedules, then goes on exiting as a node: it must still live
    mover:stopAllActions()
    for _, gone in ipairs({node, layer, other, paged, particles, mover}) do
      assert(gone:getTag() == -1, "alive until the frame ends")
    end
    frame()
    for _, gone in ipairs({node, layer, other, paged, particles, mover}) do
      t.expectError("invalid 'self'", gone.getTag, gone)
    end
  end},
  {"a clipping node held by its stencil, or a button held by its title label, lives to the frame's end after replacing it", function()
    local stencil = Node:create()
    local clip = ClippingNode:create(stencil)
    stencil:addChild(clip)             -- the old stencil is all that holds the clipping node
    local other = Node:create()
    local label = LabelTTF:create("a", "", 12)
    other:addChild(label)              -- parented, so the button does not take it as a child
    local button = ControlButton:create()
    button:setTitleLabelForState(label, 1)
    other:removeChild(label, false)
    label:addChild(button)             -- the old label is all that holds the button
    frame(2)
    local inner = ClippingNode:create()
    inner:setStencil(inner)            -- itself as its stencil: refused (it held itself, never freed)
    assert(inner:getStencil() == nil)
    clip:addChild(inner)
    inner:setStencil(clip)             -- an ancestor as its stencil: refused as well
    assert(inner:getStencil() == nil)
    clip:setStencil(Node:create())
    button:setTitleLabelForState(LabelTTF:create("b", "", 12), 1)
    assert(clip:getTag() == -1 and button:getTag() == -1, "alive until the frame ends")
    frame()
    t.expectError("invalid 'self'", clip.getTag, clip)
    t.expectError("invalid 'self'", button.getTag, button)
  end},
  {"a delegate that is an engine object lives while it serves; the interface of a dead one is refused", function()
    local view = ScrollView:create(Size(50, 50))
    view:retain()
    local served = TableView:create(nil, Size(10, 10))
    local delegate = served.__ScrollViewDelegate__
    view:setDelegate(delegate)
    served = nil
    frame(2)                           -- the pool lets go of the table view: the scroll view holds it
    view:setZoomScale(2)               -- tells the delegate
    assert(view:getDelegate() == delegate)
    view:setDelegate(nil)
    frame(1)                           -- now it dies, and so does its interface
    t.expectError("invalid 'ScrollViewDelegate' in argument #2 of 'setDelegate'", view.setDelegate, view, delegate)
    assert(view:getDelegate() == nil, "the dead table view's interface is still a delegate")

    local other = TableView:create(nil, Size(10, 10))
    other:retain()
    local source = TableView:create(nil, Size(10, 10))
    source:registerScriptHandler(function() return 0 end, kNumberOfCellsInTableView)
    other:setDataSource(source:getDataSource())
    source = nil
    frame(2)                           -- the source's script bridge lives on as the other's data source
    other:reloadData()
    other:release()
    view:release()
  end},
  {"byte counts beyond an integer's range convert as every bound number does", function()
    local path = FileUtils:getInstance():getWritablePath() .. "counts.txt"
    local function written()
      local f = io.open(path, "rb")
      local text = f and f:read("*a")
      if f then f:close() end
      return text
    end
    for _, count in ipairs({2^53, 1e300}) do
      writeFile(path, "abc", count)
      assert(written() == "abc", "a count past the string writes the string: " .. tostring(written()))
    end
    for _, count in ipairs({-2, 0 / 0}) do writeFile(path, "abc", count) end
    local request = XHTTPRequest:createWithUrl(function() end, "http://127.0.0.1:9/", kXHTTPRequestMethodPOST)
    for _, count in ipairs({2^53, -2, 0 / 0}) do
      request:setPOSTData("x.cat", count)
    end
  end},
  {"an action never comes to hold itself through the actions it holds", function()
    -- a spawn, repeat or reversed action inside a sequence, asked to take that sequence: each would hold the
    -- other (never freed, and re-initialising one would free the other in the middle of the call)
    for _, case in ipairs({
      { function() return Spawn:createWithTwoActions(DelayTime:create(1), DelayTime:create(2)) end,
        function(outer, inner) return outer:initWithTwoActions(DelayTime:create(1), inner) end },
      { function() return Repeat:create(DelayTime:create(1), 2) end,
        function(outer, inner) return outer:initWithAction(inner, 3) end },
      { function() return RepeatForever:create(DelayTime:create(1)) end,
        function(outer, inner) return outer:initWithAction(inner) end },
      { function() return ReverseTime:create(DelayTime:create(1)) end,
        function(outer, inner) return outer:initWithAction(inner) end },
    }) do
      local outer = case[1]()
      local sequence = Sequence:createWithTwoActions(DelayTime:create(1), Sequence:createWithTwoActions(outer, DelayTime:create(1)))
      local duration = outer:getDuration()
      assert(case[2](outer, sequence) == false, "took an action that holds it")
      assert(outer:getDuration() == duration)
      assert(case[2](outer, DelayTime:create(4)))   -- any other action it takes
    end
    local sequence = Sequence:createWithTwoActions(DelayTime:create(1), DelayTime:create(2))
    assert(sequence:initWithTwoActions(sequence, DelayTime:create(1)) == false)
    frame()
  end},
  {"every setter that takes a node to hold refuses the holder itself and its ancestors, with a log line", function()
    -- { log line, make the holder, make a node of the kind the setter takes (put above the holder),
    --   whether the holder itself is of that kind, {setter, getter}... }
    local node = function() return Node:create() end
    local sprite = function() return Sprite:create() end
    local nineSlice = function() return NineSliceSprite:create() end
    local normal = kControlStateNormal
    local cases = {
      { "menu: an item's image cannot be the item itself or one of its ancestors",
        function() return MenuItemSprite:create(Sprite:create(), Sprite:create()) end, node, true,
        { "setNormalImage", "getNormalImage" }, { "setSelectedImage", "getSelectedImage" },
        { "setDisabledImage", "getDisabledImage" } },
      { "menu: a toggle cannot hold itself or one of its ancestors",
        function() return MenuItemToggle:create() end, function() return MenuItemToggle:create() end, true,
        { "addSubItem", "getSubItemCount" } },
      { "progress timer: its sprite cannot be one of the timer's ancestors",
        function() return ProgressTimer:create(Sprite:create()) end, sprite, false, { "setSprite", "getSprite" } },
      { "render texture: its sprite cannot be one of the render texture's ancestors",
        function() return RenderTexture:create(4, 4) end, sprite, false, { "setSprite", "getSprite" } },
      { "control button: a title label cannot be the button itself or one of its ancestors",
        function() return ControlButton:create() end, node, true,
        { function(b, n) b:setTitleLabelForState(n, normal) end, function(b) return b:getTitleLabelForState(normal) end } },
      { "control button: a background cannot be the button itself or one of its ancestors",
        function() return ControlButton:create() end, nineSlice, false,
        { function(b, n) b:setBackgroundSpriteForState(n, normal) end,
          function(b) return b:getBackgroundSpriteForState(normal) end } },
      { "edit box: its background cannot be the box itself or one of its ancestors",
        function() return EditBox:create(Size(40, 20)) end, nineSlice, false, { "setBackground", "getBackground" } },
      { "clipping node: its stencil cannot be the clipping node itself or one of its ancestors",
        function() return ClippingNode:create() end, node, true, { "setStencil", "getStencil" } },
      { "menu: a label item cannot show itself or one of its ancestors",
        function() return MenuItemLabel:create(LabelTTF:create("a", "DejaVu Sans", 12)) end, node, true,
        { "setLabel", "getLabel" } },
      { "scroll view: a view cannot contain itself or one of its ancestors",
        function() return ScrollView:create(Size(10, 10)) end, node, true, { "setContainer", "getContainer" } },
    }
    local function call(holder, name, ...)
      if type(name) == "function" then return name(holder, ...) end
      return holder[name](holder, ...)
    end
    for _, case in ipairs(cases) do
      local refusal, make, makeAbove, takesHolder = case[1], case[2], case[3], case[4]
      for i = 5, #case do
        local set, get = case[i][1], case[i][2]
        local holder = make()
        local top, middle = makeAbove(), Node:create()   -- the holder two levels below `top`
        top:addChild(middle)
        middle:addChild(holder)
        local candidates = takesHolder and { top, holder } or { top }
        for _, given in ipairs(candidates) do
          local before = call(holder, get)
          call(holder, set, given)
          assert(t.logged(refusal), refusal .. ": no log line")
          assert(rawequal(call(holder, get), before), refusal .. ": the setter took it")
          assert(holder:getParent() == middle and middle:getParent() == top, refusal .. ": the tree changed")
        end
      end
    end
    frame(2)                           -- everything lets go in the end (the leak check sees the rest)
  end},
}

for _, finding in ipairs(findings) do
  test(finding[1], finding[2])
end
