-- Prints the sound switch as this run finds it, then turns it off: a second run on the same data
-- folder must find it off.
print("sound switch at start: " .. tostring(UserDefault:getInstance():getBoolForKey("common_sound", true)))
disableSound()
