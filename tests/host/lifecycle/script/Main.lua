-- Records what the entry script sees, and how often it runs.
main_runs = (main_runs or 0) + 1
globals_before_main = {
  readFile = type(readFile),
  readDataFromZip = type(readDataFromZip),
  zipString = type(zipString),
  qvdebug = type(qvdebug),
  stackDepth = type(qvdebug) == "table" and type(qvdebug.StackDepth) or "none",
  XEventCenter = type(XEventCenter),
}
Director:getInstance():runWithScene(Scene:create())
