// libFuzzer target: the desktop player's sound decoding (libsndfile, then the conversion to 44.1 kHz
// stereo) on outside bytes, written to a file as the mixer reads them. A decoded sound is whole
// stereo frames of finite samples, and the mixer plays it to its end without reading past it, as an
// effect and streamed as music (once, and looping).
#include "engine/base/Log.h"
#include "player/Audio.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace {
std::string scratch;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::setLogLevel(100);
    const char* tmp = std::getenv("TMPDIR");
    scratch = std::string(tmp ? tmp : "/tmp") + "/fuzz_sound." + std::to_string(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto pcm = player::Mixer::decode(scratch);
    if (!pcm)
        return 0;
    if (pcm->samples.size() % 2 != 0 || pcm->frames() == 0)
        __builtin_trap();
    for (float v : pcm->samples)
        if (!std::isfinite(v))
            __builtin_trap();
    // Played through the mixer at an odd pitch, past its end.
    player::Mixer mixer;
    mixer.preloadEffect(scratch);
    mixer.playEffect(scratch, false, 1.7f, -0.3f, 1.0f);
    std::vector<float> out(2 * 4096);
    for (size_t done = 0; done < pcm->frames() + 8192; done += 4096)
        mixer.mix(out.data(), 4096);
    if (mixer.voiceCount() != 0)
        __builtin_trap(); // a sound that is not looped ends
    // The same bytes streamed as music, once and then looping for a while.
    mixer.playMusic(scratch, false);
    for (size_t done = 0; done < pcm->frames() + 8192 && mixer.isMusicPlaying(); done += 4096)
        mixer.mix(out.data(), 4096);
    for (size_t i = 0; i < 2 * 4096; ++i)
        if (!std::isfinite(out[i]))
            __builtin_trap();
    mixer.playMusic(scratch, true);
    for (int i = 0; i < 4; ++i)
        mixer.mix(out.data(), 4096);
    return 0;
}
