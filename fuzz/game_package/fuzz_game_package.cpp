// Fuzzes the game package on arbitrary zip bytes: opening it (the checks a package must pass), then,
// when it opens, reading its entry script directly and through the file utilities with "." and
// ".." parts. A package that opens holds a readable script/Main.lua; every read is null or holds
// size bytes and a zero after them.
#include "engine/base/FileUtils.h"
#include "io/GamePackage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void checkRead(unsigned char* data, unsigned long size)
{
    if (!data)
        return;
    volatile unsigned char sum = 0;
    for (unsigned long i = 0; i < size; ++i)
        sum = sum + data[i];
    if (data[size] != 0)
        std::abort();
    delete[] data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The package is a file (it is read in place): one scratch file per process, in TMPDIR.
    static const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                    "/quarnel-fuzz-package-" + std::to_string(getpid()) + ".zip";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::string error;
    auto package = game_package::open(path, error);
    if (!package) {
        if (error.empty())
            std::abort();
        return 0;
    }
    unsigned long length = 0;
    unsigned char* main = package->read("script/Main.lua", &length);
    if (!main)
        std::abort(); // open checked that it reads
    checkRead(main, length);
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourcePackage(path, package);
    for (const char* name : {"script/Main.lua", "script/../script/Main.lua", "./script//Main.lua", "a.txt"}) {
        std::string full = files.fullPathForFilename(name);
        length = 0;
        checkRead(engine::FileUtils::getFileDataThreadSafe(full.c_str(), "rb", &length), length);
        (void)files.isFileExist(full);
        (void)files.isDirectoryExist(full);
    }
    files.setResourceRoot("/tmp");
    return 0;
}
