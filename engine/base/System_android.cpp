// The Android system services: the log goes to the Android log under the tag "quarnel", fonts are
// the system's (/system/fonts), and native Lua modules sit beside this library in the app's native
// library folder (lib<name>.so); Lua source modules come with the game's files.
#include "engine/base/System.h"

#include <android/log.h>
#include <dlfcn.h>
#include <unistd.h>

namespace engine::system {

void writeLogLine(int level, const char* line)
{
    __android_log_print(ANDROID_LOG_DEBUG, "quarnel", "%s", line);
}

int processorCount()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::vector<std::string> fontFolders()
{
    return {"/system/fonts"};
}

LuaModulePaths luaModulePaths()
{
    LuaModulePaths paths;
    // The folder this library was loaded from: the package manager puts every native library of
    // the app there.
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&luaModulePaths), &info) != 0 && info.dli_fname) {
        std::string file = info.dli_fname;
        size_t slash = file.rfind('/');
        if (slash != std::string::npos)
            paths.c = file.substr(0, slash + 1) + "lib?.so";
    }
    return paths;
}

} // namespace engine::system
