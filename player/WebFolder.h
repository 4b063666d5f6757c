// `quarnel web GAME OUT/`: a game's folder for a web browser, from the web build (web/) and the game.
#pragma once

#include <string>

namespace player {

// Writes into `out` (made when missing) the web build's page, loader and WebAssembly library, the
// game's package game.zip (`game` packed when it is a folder, copied when it is a package that
// opens) and the page's fonts (fonts/ with fonts.txt). The web build is read from
// $QUARNEL_WEB_DIR, else from the folder that scripts/web-build.sh fills. False with a message for
// the user when something is missing or cannot be written.
bool writeWebFolder(const std::string& game, const std::string& out, std::string& error);

} // namespace player
