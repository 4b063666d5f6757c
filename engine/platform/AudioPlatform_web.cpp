// The web side of the audio engine: the device log becomes the engine log (the browser's console), and
// there is no native effect player, so choosing it falls back to the host, which plays every effect.
#include "engine/platform/AudioEngine.h"

#include "engine/base/Log.h"

namespace engine::audio_platform {

void debugLog(const char* tag, const char* text)
{
    log(1, "%s: %s", tag, text);
}

std::unique_ptr<NativeEffectPlayer> openNativeEffectPlayer()
{
    log(1, "audio: no native effect player on this platform; effects go to the host");
    return nullptr;
}

} // namespace engine::audio_platform
