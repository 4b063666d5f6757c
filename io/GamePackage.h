// Games as packages: a zip holding script/Main.lua and the game's resources, read in place through
// the engine's file utilities (engine::ResourcePackage), and the packer that makes one from a game
// folder.
#pragma once

#include "engine/base/FileUtils.h"

#include <memory>
#include <string>

namespace game_package {

// Opens the zip at `path` and indexes its members. Null with a message for the user when the file
// cannot be read, is no zip or a damaged one, holds nothing, holds a member with an absolute name
// or a ".." part, or has no script/Main.lua. Nothing is written anywhere.
//
// With `assets`, a zip without script/Main.lua of its own that holds assets/script/Main.lua is the
// game inside an application package (an APK): the package then holds the entries under "assets/",
// named without that part, and *assets is set to true (false for a game package).
std::shared_ptr<engine::ResourcePackage> open(const std::string& path, std::string& error, bool* assets = nullptr);

// The folder of an application package's game files, and the resource root of such a package in
// the file utilities (engine::FileUtils::setAssetsPackage).
constexpr const char kAssetsFolder[] = "assets/";

// Writes every file under `folder` (which must hold script/Main.lua) to the zip `zipPath`, names
// relative to the folder, in name order. A symbolic link to a file inside the folder is stored as
// that file; any other link (to a folder, outside the folder, or nowhere) is refused, as are
// special files. Pictures, sounds and archives that are compressed already are stored as they are,
// the rest deflated. The zip appears whole or not at all. False with a message on failure.
bool pack(const std::string& folder, const std::string& zipPath, std::string& error);

} // namespace game_package
