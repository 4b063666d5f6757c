-- Starts a long asynchronous preload (the same sheet two hundred times) and lets the player end
-- after one frame, while the workers are still reading: the process must wait for them and exit
-- cleanly.
local array = Array:create()
array:retain()
for i = 1, 200 do
  array:addObject(makeResource("notes.plist", kXResourceType_Plist, 0))
end
XResourceLoader:sharedResourceLoader():loadResource(array, true, function() print("pending_preload: done") end)
print("pending_preload: started")
