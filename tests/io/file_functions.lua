-- The module's bound file functions and getNumberLength, as scripts call them.
local root = FileUtils:getInstance():getWritablePath()

test("writeFile writes at most the bytes of the string, readFile gets them back", function()
  local path = root .. "out.bin"
  writeFile(path, "ab\0cd", 5)
  assert(readFile(path) == "ab\0cd")
  writeFile(path, "xyz", 2)
  assert(readFile(path) == "xy")
  writeFile(path, "short", 1000)          -- a longer count is clamped to the string
  assert(readFile(path) == "short")
  writeFile(root .. "no/such/folder/f", "data", 4) -- cannot open: nothing happens, no error
  assert(readFile(root .. "no/such/folder/f") == "")
end)

test("createDirectory makes one level and isPathExists sees it", function()
  local dir = root .. "a/b"
  assert(isPathExists(dir) == false)
  assert(createDirectory(dir) == false)     -- the parent is missing
  assert(createDirectory(root .. "a") == true)
  assert(createDirectory(dir) == true)
  assert(isPathExists(dir) == true)
  assert(createDirectory(dir) == true)      -- already there
  writeFile(dir .. "/f.txt", "1", 1)
  assert(isPathExists(dir .. "/f.txt") == true)
end)

test("getNumberLength counts the characters of the decimal text", function()
  local cases = {{0, 1}, {9, 1}, {10, 2}, {-1, 2}, {123456, 6}, {2147483647, 10}, {-2147483648, 11}}
  for _, case in ipairs(cases) do
    assert(getNumberLength(case[1]) == case[2], tostring(case[1]))
  end
end)

test("the bound file functions check their arguments", function()
  for _, call in ipairs({
    {writeFile, {"p", "d"}, "writeFile"},
    {writeFile, {"p", {}, 1}, "writeFile"},
    {createDirectory, {}, "createDirectory"},
    {isPathExists, {1, 2}, "isPathExists"},
    {getNumberLength, {"x"}, "getNumberLength"},
  }) do
    local ok, message = pcall(call[1], unpack(call[2]))
    assert(not ok and string.find(message, "error in function '" .. call[3] .. "'.", 1, true), message)
  end
end)
