-- A game script with a misspelt engine global, which the generated configuration must report,
-- beside correct uses of bound classes, constants and host globals, which it must not.
local director = Directr:getInstance()
local scene = Scene:create()
Director:getInstance():runWithScene(scene)
local label = LabelTTF:create("hi", "Arial", 20)
label:setHorizontalAlignment(kTextAlignmentCenter)
print(readFile("script/Main.lua"), director, qvdebug.StackDepth(3))
