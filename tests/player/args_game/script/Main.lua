-- Prints the game's arguments, one per line, so a test can compare them with the command line.
print("arg[0]=" .. tostring(arg[0]))
for i = 1, #arg do
    print("arg[" .. i .. "]=" .. arg[i])
end
print("args=" .. #arg)
