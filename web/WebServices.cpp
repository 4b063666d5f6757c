// The native entry points of the JavaScript host's services (web/host/*.js): reading a file of the
// game (its package or the writable path) for the audio and a form's file part, the text dialog's two
// answers as the Java host's native methods, the environment that scripts read with os.getenv, and a
// Lua chunk run on the game's state (for the page and its tests, as the player's script tests drive
// a game).
#include "web/WebServices.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"
#include "host/HostState.h"
#include "web/WebJni.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <exception>
#include <string>

extern "C" {
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelEngineSupport_nativeDialogResult(JNIEnv* env, jclass,
                                                                                    jbyteArray text);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelEngineSupport_nativeKeyboardHeight(JNIEnv*, jclass, jint height);
}

// The file's bytes go to the JavaScript host as a copy (the block is freed right after).
EM_JS(void, qh_file_bytes, (const void* data, int length), { Module.quarnelHost.fileBytes(data, length); });
// Texts of the JavaScript host: "environment" ("NAME=value" lines for os.getenv), "model",
// "manufacturer".
EM_JS(int, qh_text_length, (const char* name), { return Module.quarnelHost.textLength(UTF8ToString(name)); });
EM_JS(void, qh_text, (const char* name, char* out, int length),
      { Module.quarnelHost.text(UTF8ToString(name), out, length); });

namespace {

std::string hostText(const char* name)
{
    int length = qh_text_length(name);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        qh_text(name, text.data(), length);
    return text;
}

} // namespace

namespace web {

void attachHost()
{
    std::string lines = hostText("environment");
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        std::string entry = lines.substr(at, end - at);
        size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0)
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        at = end + 1;
    }
    loadLibrary();
    // The host state a device's activity sets: the device as the browser describes it; no Android
    // release (SDK level 0).
    setDeviceManufacturer(hostText("manufacturer").c_str());
    setDeviceModel(hostText("model").c_str());
    setSdk(0);
}

} // namespace web

extern "C" {

// Reads a file as the game's file utilities find it (a path in the package, a full path in the
// writable folder) and hands its bytes to the JavaScript host; the length, or -1 when it cannot be read.
EMSCRIPTEN_KEEPALIVE int quarnel_web_read_file(const char* path)
{
    try {
        engine::FileUtils& files = engine::FileUtils::getInstance();
        std::string full = files.fullPathForFilename(path ? path : "");
        unsigned long size = 0;
        unsigned char* data = files.getFileData(full.c_str(), "rb", &size);
        if (!data)
            return -1;
        qh_file_bytes(data, static_cast<int>(size));
        delete[] data;
        return static_cast<int>(size);
    } catch (const std::exception& e) {
        engine::log(1, "web: reading %s: %s", path ? path : "", e.what());
        return -1;
    }
}

// The text dialog's answers, as the Java host gives them: the confirmed text (UTF-8) and the height
// of the keyboard in pixels.
EMSCRIPTEN_KEEPALIVE void quarnel_web_dialog_result(const char* text)
{
    std::string copy = text ? text : "";
    jbyteArray bytes = web::newBytes(copy.data(), copy.size());
    Java_org_quarnel_lib_QuarnelEngineSupport_nativeDialogResult(web::env(), nullptr, bytes);
    web::deleteRef(bytes);
}

EMSCRIPTEN_KEEPALIVE void quarnel_web_keyboard_height(int height)
{
    Java_org_quarnel_lib_QuarnelEngineSupport_nativeKeyboardHeight(web::env(), nullptr, height);
}

// Runs a Lua chunk on the game's state through the engine's protected call; an error reaches the
// log. The chunk's first result as an integer (0 on an error), as the script engine gives it.
EMSCRIPTEN_KEEPALIVE int quarnel_web_run_lua(const char* code)
{
    try {
        engine::LuaStack* stack = engine::currentLuaStack();
        if (!stack || !code)
            return 0;
        return stack->executeString(code);
    } catch (const std::exception& e) {
        engine::log(1, "web: lua: %s", e.what());
        return 0;
    }
}

} // extern "C"
