// Writing a game's web folder (player/WebFolder.h).
#include "player/WebFolder.h"

#include "io/GamePackage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#ifndef QUARNEL_WEB_DIR_DEFAULT
#define QUARNEL_WEB_DIR_DEFAULT "build/web/web"
#endif

namespace player {

namespace {

// The page's own fonts: a family that a game names and does not ship is found among them.
const char* const kPageFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// The page's CJK fallback font, from the web build's fonts/ (scripts/web-build.sh cuts it down from
// WenQuanYi Micro Hei).
const char* const kWebFallbackFont = "WenQuanYiMicroHei-CJK.ttf";

// The files of the web build that every web folder holds.
const char* const kWebFiles[] = {"index.html", "quarnel-loader.js", "quarnel.js", "quarnel.wasm"};
// The build with threads, when the web build has it (the page takes it where it may use threads).
const char* const kWebThreadFiles[] = {"quarnel-mt.js", "quarnel-mt.wasm", "quarnel-mt.worker.js"};

bool isFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder and any missing folders above it, as `mkdir -p` does.
bool makeFolder(const std::string& path, std::string& error)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string above = path.substr(0, slash);
        if (!isFolder(above) && ::mkdir(above.c_str(), 0755) != 0 && errno != EEXIST)
            break; // reported below, for the folder asked for
    }
    if (::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && isFolder(path)))
        return true;
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

// Copies `from` to `to` through a temporary file beside it, so `to` is whole or untouched.
bool copyFile(const std::string& from, const std::string& to, std::string& error)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        error = "cannot read " + from;
        return false;
    }
    const std::string partial = to + ".partial";
    {
        std::ofstream outFile(partial, std::ios::binary | std::ios::trunc);
        outFile << in.rdbuf();
        outFile.close();
        if (!outFile || in.bad()) {
            std::remove(partial.c_str());
            error = "cannot write " + to;
            return false;
        }
    }
    if (std::rename(partial.c_str(), to.c_str()) != 0) {
        error = "cannot write " + to + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool writeWebFolder(const std::string& game, const std::string& out, std::string& error)
{
    const char* dirFromEnv = std::getenv("QUARNEL_WEB_DIR");
    const std::string web = dirFromEnv && *dirFromEnv ? dirFromEnv : QUARNEL_WEB_DIR_DEFAULT;
    for (const char* file : kWebFiles) {
        if (!isFile(web + "/" + file)) {
            error = "no web build in " + web + " (" + file + " is missing): run scripts/web-build.sh";
            return false;
        }
    }
    if (!makeFolder(out, error))
        return false;

    const std::string package = out + "/game.zip";
    if (isFolder(game)) {
        if (!game_package::pack(game, package, error))
            return false;
    } else if (isFile(game)) {
        // Only a package that the library can run goes to the page.
        auto opened = game_package::open(game, error);
        if (!opened)
            return false;
        // The page's Lua is not LuaJIT: it cannot load LuaJIT bytecode.
        std::string compiled = game_package::luajitBytecodeEntry(*opened);
        if (!compiled.empty()) {
            error = game + " holds LuaJIT bytecode (" + compiled +
                    "), which the web build cannot load: give the game folder, or a package made without --bytecode";
            return false;
        }
        if (!copyFile(game, package, error))
            return false;
    } else {
        error = "no game folder or package at " + game;
        return false;
    }

    for (const char* file : kWebFiles) {
        if (!copyFile(web + "/" + file, out + "/" + file, error))
            return false;
    }

    bool threads = true;
    for (const char* file : kWebThreadFiles)
        threads = threads && isFile(web + "/" + file);
    for (const char* file : kWebThreadFiles) {
        const std::string target = out + "/" + file;
        if (!threads)
            std::remove(target.c_str()); // a folder written before keeps no stale build with threads
        else if (!copyFile(web + "/" + file, target, error))
            return false;
    }

    if (!makeFolder(out + "/fonts", error))
        return false;
    std::string list;
    for (const char* font : kPageFonts) {
        if (!isFile(font)) {
            std::fprintf(stderr, "quarnel: web: %s is missing (scripts/deps.sh installs fonts-dejavu-core)\n", font);
            continue;
        }
        if (!copyFile(font, out + "/fonts/" + baseName(font), error))
            return false;
        list += baseName(font) + "\n";
    }
    const std::string fallback = web + "/fonts/" + kWebFallbackFont;
    if (isFile(fallback)) {
        if (!copyFile(fallback, out + "/fonts/" + kWebFallbackFont, error))
            return false;
        list += std::string(kWebFallbackFont) + "\n";
    } else {
        std::fprintf(stderr, "quarnel: web: %s is missing: the page has no CJK fallback font (scripts/web-build.sh makes it)\n",
                     fallback.c_str());
    }
    std::ofstream fonts(out + "/fonts/fonts.txt", std::ios::trunc);
    fonts << list;
    if (!fonts.good()) {
        error = "cannot write " + out + "/fonts/fonts.txt";
        return false;
    }
    return true;
}

} // namespace player
