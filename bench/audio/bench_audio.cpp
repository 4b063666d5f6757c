// playSound of a preloaded effect: the game thread's time per call (the switch read, the JNI call to
// the host's engine-support class, the desktop backend, the mixer), as the median of single calls,
// against the mixer's own playEffect called directly (no switch, no JNI). Read the medians and their
// ratio.
#include "audio/sound_switch.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/AudioEngine.h"
#include "player/Audio.h"
#include "player/JavaHost.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Starts a Java host and an audio mixer once and times single play calls on one short generated
// WAV. host builds the shared Host on first use and leaves ok false when a step fails, in which
// case timeCalls skips the benchmark. Both benchmarks preload the effect and go through timeCalls,
// so they differ only in the call they pass in.
struct Host {
    player::JavaHost java;
    player::Audio audio;
    std::string effect; // full path of a 0.1 s WAV
    bool ok = false;
};

void writeWav(const std::string& path)
{
    // 44100 / 10 = 4,410 mono samples of 2 bytes, 8,820 bytes of sound. The sine step of 0.06 per
    // sample is a tone of about 421 Hz.
    const int rate = 44100, frames = rate / 10;
    std::vector<short> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = static_cast<short>(10000 * std::sin(i * 0.06));
    FILE* f = std::fopen(path.c_str(), "wb");
    // The numbers are written in the machine's byte order, which fits the little-endian WAV format
    // on a little-endian machine.
    auto u32 = [f](unsigned v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [f](unsigned short v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own 8 bytes: 36 for the rest of the header plus 8,820 of data
    // is 8,856.
    u32(36 + frames * 2);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // The 16-byte format chunk: PCM, one channel, sample rate, bytes per second (88,200), bytes
    // per sample frame, bits per sample.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    std::fwrite("data", 1, 4, f);
    u32(frames * 2);
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
}

Host& host()
{
    static Host* h = [] {
        auto* created = new Host();
        engine::setLogLevel(100);
        char pattern[] = "/tmp/quarnel_bench_audio_XXXXXX";
        std::string dir = mkdtemp(pattern);
        engine::FileUtils::getInstance().setResourceRoot(dir);
        engine::FileUtils::getInstance().setWritablePath(dir);
        created->effect = dir + "/effect.wav";
        writeWav(created->effect);
        std::string error;
        player::AudioOptions options;
        // The order matters: the later steps use the environment of the JVM started first, and &&
        // stops at the first failure.
        created->ok = created->java.start(error) &&
                      player::setDeviceInfo(created->java.env(), "bench", 33, "13") &&
                      created->audio.start(created->java.env(), options, error);
        if (!created->ok)
            std::fprintf(stderr, "bench_audio: %s\n", error.c_str());
        return created;
    }();
    return *h;
}

// Takes its own clock reading around each call, because the library reports averages and a median
// needs the single values.
template <typename Play>
void timeCalls(benchmark::State& state, Play play)
{
    Host& h = host();
    if (!h.ok) {
        state.SkipWithError("no JVM or mixer");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        play(h);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // Every 64 calls the effects are stopped, so playing sounds do not pile up. The call's
        // time is already stored, so the stop does not count.
        if (micros.size() % 64 == 0) {
            state.PauseTiming();
            h.audio.mixer().stopAllEffects();
            state.ResumeTiming();
        }
    }
    h.audio.mixer().stopAllEffects();
    std::sort(micros.begin(), micros.end());
    // With 20,000 sorted times the median is at index 10,000 and the 99th percentile at 19,800.
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_PlaySoundPreloaded(benchmark::State& state)
{
    // Loaded ahead of the loop, so the first timed call does not include it.
    engine::AudioEngine::getInstance()->preloadEffect(host().effect.c_str());
    timeCalls(state, [](Host& h) { playSound(h.effect.c_str()); });
}
// The same fixed count as the mixer benchmark, so both medians rest on equally many calls.
BENCHMARK(BM_PlaySoundPreloaded)->Iterations(20000);

void BM_MixerPlayEffectDirect(benchmark::State& state)
{
    host().audio.mixer().preloadEffect(host().effect);
    timeCalls(state, [](Host& h) { h.audio.mixer().playEffect(h.effect, false, 1, 0, 1); });
}
BENCHMARK(BM_MixerPlayEffectDirect)->Iterations(20000);

} // namespace

BENCHMARK_MAIN();
