-- The showcase against a server that answers with errors and a damaged zip (showcase_broken.lua).
SHOWCASE_SERVER_ARGS = "--broken"
dofile(FileUtils:getInstance():fullPathForFilename("../showcase/start.lua"))
