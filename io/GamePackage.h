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
// or a ".." part, or has no script/Main.lua, or holds a manifest (kManifestName) that an entry does
// not match: a file it does not list, one whose SHA-256 differs, or a listed one missing. Nothing
// is written anywhere.
//
// With `assets`, a zip without script/Main.lua of its own that holds assets/script/Main.lua is the
// game inside an application package (an APK): the package then holds the entries under "assets/",
// named without that part, and *assets is set to true (false for a game package).
std::shared_ptr<engine::ResourcePackage> open(const std::string& path, std::string& error, bool* assets = nullptr);

// The folder of an application package's game files, and the resource root of such a package in
// the file utilities (engine::FileUtils::setAssetsPackage).
constexpr const char kAssetsFolder[] = "assets/";

// The entry of a package that lists every other entry as "SHA-256 (64 hex digits), two spaces,
// name" lines (the format of sha256sum), written last by pack().
constexpr const char kManifestName[] = "quarnel-manifest.txt";

// Writes every file under `folder` (which must hold script/Main.lua) to the zip `zipPath`, names
// relative to the folder, in name order. A symbolic link to a file inside the folder is stored as
// that file; any other link (to a folder, outside the folder, or nowhere) is refused, as are
// special files. Pictures, sounds and archives that are compressed already are stored as they are,
// the rest deflated. Files the folder's ignore file leaves out are not stored (io/GamePackageIgnore.h;
// the ignore file and a manifest in the folder never are). With `bytecode`, every .lua file is
// stored as LuaJIT bytecode under the same name (with line information). The manifest comes last.
// The zip appears whole or not at all. False with a message on failure.
bool pack(const std::string& folder, const std::string& zipPath, std::string& error, bool bytecode = false);

// The first .lua entry of a package opened by open() that holds LuaJIT bytecode (pack's --bytecode),
// or "" when none does. The web build's Lua cannot load such scripts.
std::string luajitBytecodeEntry(const engine::ResourcePackage& package);

} // namespace game_package
