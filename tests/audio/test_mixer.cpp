// The desktop player's mixer on sounds written at test time with libsndfile: the ramps of starts,
// stops, pauses and resumes, the limiter on the mix bus, the effect limit, and music that streams
// from its file with bounded memory.
#include "player/Audio.h"

#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using player::Mixer;

namespace {

constexpr size_t kFrame = 735; // a frame of game time (1/60 s) of samples

// Writes `seconds` of a sine of `amplitude` (0 for silence) as a file of `format`; false on failure.
bool writeSound(const std::string& path, int format, double seconds, float amplitude, double hz = 440,
                int channels = 1, int rate = 44100)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t total = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> block(4096 * static_cast<size_t>(channels));
    for (sf_count_t done = 0; done < total; done += 4096) {
        const sf_count_t n = std::min<sf_count_t>(4096, total - done);
        for (sf_count_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                block[static_cast<size_t>(i * channels + c)] =
                    amplitude * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(done + i) / rate));
        sf_writef_float(file, block.data(), n);
    }
    return sf_close(file) == 0;
}

const int kWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
const int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// Mixes `frames` frames in blocks of a game frame, appended to `out`.
void mixInto(Mixer& mixer, std::vector<float>& out, size_t frames)
{
    std::vector<float> block(kFrame * 2);
    for (size_t done = 0; done < frames; done += kFrame) {
        const size_t n = std::min(kFrame, frames - done);
        mixer.mix(block.data(), n);
        out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(n * 2));
    }
}

// The largest step between neighbouring samples of one channel in [from, to) frames.
float largestStep(const std::vector<float>& mix, size_t from, size_t to)
{
    float best = 0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, mix.size() / 2); ++i)
        for (size_t c = 0; c < 2; ++c)
            best = std::max(best, std::fabs(mix[i * 2 + c] - mix[(i - 1) * 2 + c]));
    return best;
}

float peak(const std::vector<float>& mix, size_t from, size_t to)
{
    float best = 0;
    for (size_t i = from * 2; i < std::min(to * 2, mix.size()); ++i)
        best = std::max(best, std::fabs(mix[i]));
    return best;
}

// Resident memory of this process in bytes.
size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * 4096;
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        tone = dir / "tone.wav";
        ASSERT_TRUE(writeSound(tone, kWav, 0.5, 0.5f));
    }
    quarnel_test::ScratchDir dir{"mixer"};
    std::string tone;
};

} // namespace

// A 440 Hz sine at 0.5 moves at most 0.031 from one sample to the next; a cut wave jumps by up to
// 0.5. Every action happens where the wave is far from zero (4500 frames in: -0.29).
TEST_F(MixerTest, StartsStopsPausesAndResumesNeverCutTheWave)
{
    struct Case {
        const char* name;
        std::function<void(Mixer&, int id)> before; // sets up what plays
        std::function<void(Mixer&, int id)> action;
        bool silentAfter; // the action ends the sound
    } cases[] = {
        {"stopEffect", nullptr, [](Mixer& m, int id) { m.stopEffect(id); }, true},
        {"stopAllEffects", nullptr, [](Mixer& m, int) { m.stopAllEffects(); }, true},
        {"pauseEffect", nullptr, [](Mixer& m, int id) { m.pauseEffect(id); }, true},
        {"pauseAllEffects", nullptr, [](Mixer& m, int) { m.pauseAllEffects(); }, true},
        {"resumeEffect", [](Mixer& m, int id) { m.pauseEffect(id); }, [](Mixer& m, int id) { m.resumeEffect(id); },
         false},
        {"playEffect", [](Mixer& m, int id) { m.stopEffect(id); }, nullptr, false},
        {"stopMusic", nullptr, [](Mixer& m, int) { m.stopMusic(false); }, true},
        {"stopMusic with release", nullptr, [](Mixer& m, int) { m.stopMusic(true); }, true},
        {"pauseMusic", nullptr, [](Mixer& m, int) { m.pauseMusic(); }, true},
        {"resumeMusic", [](Mixer& m, int) { m.pauseMusic(); }, [](Mixer& m, int) { m.resumeMusic(); }, false},
        {"rewindMusic", nullptr, [](Mixer& m, int) { m.rewindMusic(); }, false},
        {"playMusic over music", nullptr, nullptr, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool music = std::strstr(c.name, "Music") != nullptr;
        Mixer mixer;
        int id = 0;
        if (music)
            mixer.playMusic(tone, true);
        else
            id = mixer.playEffect(tone, true, 1, 0, 1);
        std::vector<float> mix;
        mixInto(mixer, mix, 2000);
        if (c.before)
            c.before(mixer, id);
        mixInto(mixer, mix, 2500);
        if (std::strcmp(c.name, "playEffect") == 0)
            mixer.playEffect(tone, true, 1, 0, 1);
        else if (std::strcmp(c.name, "playMusic over music") == 0)
            mixer.playMusic(tone, true); // starts again from 0 while the old one is at -0.29
        else
            c.action(mixer, id);
        mixInto(mixer, mix, 2500);
        EXPECT_LT(largestStep(mix, 0, mix.size() / 2), 0.04f);
        if (c.silentAfter)
            EXPECT_EQ(peak(mix, 4500 + player::kRampFrames, 7000), 0.0f);
        else
            EXPECT_GT(peak(mix, 4500 + player::kRampFrames, 7000), 0.45f);
    }
}

TEST_F(MixerTest, TenLoudEffectsAreLimitedBelowFullScale)
{
    Mixer mixer;
    for (int i = 0; i < 10; ++i)
        ASSERT_GT(mixer.playEffect(tone, false, 1, 0, 1), 0); // ten times 0.5 (-6 dBFS) in one frame
    std::vector<float> mix;
    mixInto(mixer, mix, 20000);
    size_t atFullScale = 0;
    for (float v : mix)
        atFullScale += std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f) >= 32767 ||
                       std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f) <= -32767;
    EXPECT_EQ(atFullScale, 0u);
    EXPECT_LE(peak(mix, 0, 20000), player::Limiter::kThreshold + 1e-6f);
    EXPECT_GT(peak(mix, 0, 20000), 0.85f) << "still loud, only limited";
}

TEST_F(MixerTest, AMixBelowTheThresholdPassesBitForBit)
{
    auto pcm = Mixer::decode(tone);
    ASSERT_TRUE(pcm);
    struct Case {
        int voices;
        float gain;
    } cases[] = {{1, 1.0f}, {2, 0.89f}, {1, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voices);
        Mixer mixer;
        for (int i = 0; i < c.voices; ++i)
            mixer.playEffect(tone, false, 1, 0, c.gain);
        std::vector<float> mix;
        mixInto(mixer, mix, pcm->frames());
        // After the fade-in, every sample is the sound's own times the gain, summed exactly.
        size_t differ = 0;
        for (size_t i = player::kRampFrames * 2; i < pcm->samples.size(); ++i) {
            float expect = 0;
            for (int v = 0; v < c.voices; ++v)
                expect += pcm->samples[i] * c.gain * 1.0f;
            differ += mix[i] != expect;
        }
        EXPECT_EQ(differ, 0u);
    }
}

// A long silent OGG: a small file that decodes to hundreds of megabytes.
TEST_F(MixerTest, ALongEffectIsRefusedAndLongMusicStreamsInBoundedMemory)
{
    const std::string silence = dir / "silence.ogg";
    ASSERT_TRUE(writeSound(silence, kOgg, 600, 0.0f, 440, 2)); // 10 minutes: 212 MB decoded
    const size_t before = residentBytes();
    Mixer mixer;
    {
        quarnel_test::LogCapture log;
        EXPECT_EQ(mixer.playEffect(silence, false, 1, 0, 1), 0);
        mixer.preloadEffect(silence);
        EXPECT_TRUE(log.has("audio: effect " + silence + " refused: its samples would take 211.7 MB, more than the "
                            "effect limit of 33.6 MB"))
            << (log.lines().empty() ? "" : log.lines().front());
    }
    mixer.playMusic(silence, false);
    EXPECT_TRUE(mixer.isMusicPlaying());
    std::vector<float> block(kFrame * 2);
    size_t most = 0;
    for (int i = 0; i < 600; ++i) { // ten seconds
        mixer.mix(block.data(), kFrame);
        most = std::max(most, mixer.decodedBytes());
    }
    EXPECT_TRUE(mixer.isMusicPlaying());
    EXPECT_LT(most, size_t{1} << 20) << "the music is read as it plays";
    EXPECT_LT(residentBytes(), before + (size_t{64} << 20));
}

TEST_F(MixerTest, TheEffectLimitCanBeSetAndAppliesToNewEffectsOnly)
{
    const std::string other = dir / "other.wav";
    ASSERT_TRUE(writeSound(other, kWav, 0.5, 0.5f));
    Mixer mixer;
    EXPECT_EQ(mixer.maxEffectBytes(), Mixer::kDefaultMaxEffectBytes);
    const int early = mixer.playEffect(tone, true, 1, 0, 1); // 0.5 s: 176,400 bytes
    ASSERT_GT(early, 0);
    mixer.setMaxEffectBytes(100000);
    quarnel_test::LogCapture log;
    EXPECT_EQ(mixer.playEffect(other, false, 1, 0, 1), 0);
    EXPECT_TRUE(log.has("audio: effect " + other + " refused"));
    EXPECT_GT(mixer.playEffect(tone, false, 1, 0, 1), 0) << "decoded before the limit changed";
    std::vector<float> mix;
    mixInto(mixer, mix, 4410);
    EXPECT_GT(peak(mix, 0, 4410), 0.45f);
    mixer.setMaxEffectBytes(0);
    EXPECT_EQ(mixer.maxEffectBytes(), Mixer::kDefaultMaxEffectBytes);
    EXPECT_GT(mixer.playEffect(other, false, 1, 0, 1), 0);
}

// With a sound device the mix never waits for a decode: the effect starts, from its beginning, in
// the first mix after its samples are ready.
TEST_F(MixerTest, ARealtimeMixStartsAnEffectOnceItIsDecoded)
{
    const std::string longer = dir / "longer.ogg";
    ASSERT_TRUE(writeSound(longer, kOgg, 20, 0.5f, 440, 2));
    auto pcm = Mixer::decode(longer);
    ASSERT_TRUE(pcm);
    Mixer mixer;
    mixer.setRealtime(true);
    ASSERT_GT(mixer.playEffect(longer, false, 1, 0, 1), 0);
    std::vector<float> block(kFrame * 2);
    bool heard = false;
    for (int tries = 0; tries < 10000 && !heard; ++tries) {
        mixer.mix(block.data(), kFrame);
        heard = peak(block, 0, kFrame) > 0;
        if (!heard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(heard);
    for (size_t i = player::kRampFrames * 2; i < block.size(); ++i)
        ASSERT_EQ(block[i], pcm->samples[i]) << i;
}
