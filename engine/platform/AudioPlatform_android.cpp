// The device side of the audio engine: the debug lines go to the Android log under their own tag.
// The OpenSL ES effect player is not part of this library, so choosing it falls back to the host,
// which plays every effect.
#include "engine/platform/AudioEngine.h"

#include "engine/base/Log.h"

#include <android/log.h>

namespace engine::audio_platform {

void debugLog(const char* tag, const char* text)
{
    __android_log_print(ANDROID_LOG_DEBUG, tag, "%s", text);
}

std::unique_ptr<NativeEffectPlayer> openNativeEffectPlayer()
{
    log(1, "audio: no native effect player in this library; effects go to the host");
    return nullptr;
}

} // namespace engine::audio_platform
