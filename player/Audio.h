// The desktop player's sound: a mixer of background music and sound effects behind the host's audio
// backend (org.quarnel.player.DesktopAudio, whose native methods land here), and where the mix goes:
// the sound device (SDL2), a WAV file that receives exactly what was mixed, or nowhere. Files are
// decoded with libsndfile (WAV, OGG Vorbis, FLAC, MP3) into 44.1 kHz stereo: effects whole, on a
// worker thread, when first played or preloaded (an effect whose decoded samples would pass the
// effect limit is refused); music as it plays, a chunk at a time, so a long song costs no wait and
// no memory. Every start, stop, pause and resume is a short ramp (kRampFrames), and a limiter on the
// mix keeps a loud mix below full scale; a mix below its threshold passes unchanged.
//
// Threads: the game thread calls in through JNI; with a sound device, SDL's audio thread pulls the
// mix; the decoding worker hands each decoded effect back to the mixer. One mutex guards the mixer.
// In file mode (and headless) the game thread mixes the frame's share of samples after every frame,
// so the written sound follows game time exactly: there the mix waits for an effect still being
// decoded, which a device's mix never does (the effect starts once it is ready).
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include "util/Worker.h"

namespace player {

// A decoded sound: 44.1 kHz stereo frames, interleaved floats.
struct Pcm {
    std::vector<float> samples;
    size_t frames() const { return samples.size() / 2; }
};

// Frames over which a sound fades in or out when it starts, stops, pauses or resumes (5 ms): short
// enough not to be heard as a fade, long enough that the wave is never cut in one sample.
constexpr int kRampFrames = 220;

// A gain that moves in a straight line to its target over kRampFrames frames, reaching it exactly.
struct Ramp {
    float level = 1;
    float target = 1;
    float from = 1;
    int step = 0; // frames of the move so far
    // Starts a move from the current level.
    void to(float goal)
    {
        from = level;
        target = goal;
        step = 0;
    }
    // Starts from silence towards full level.
    void fadeIn()
    {
        level = 0;
        to(1);
    }
    // The gain of the next frame.
    float next()
    {
        const float now = level;
        if (level != target) {
            ++step;
            level = step >= kRampFrames ? target : from + (target - from) * static_cast<float>(step) / kRampFrames;
        }
        return now;
    }
    bool silent() const { return level == 0 && target == 0; }
};

// The mix bus limiter: a mix whose louder channel stays at or below kThreshold passes bit for bit;
// a louder one is turned down at once, by just enough to reach kThreshold, and comes back up over
// about kReleaseSeconds, so no sample reaches full scale.
class Limiter {
public:
    static constexpr float kThreshold = 0.891251f; // -1 dBFS
    static constexpr double kReleaseSeconds = 0.08;
    void process(float* samples, size_t frames);

private:
    float gain_ = 1;
};

// Background music, resampled to the mixer's rate: a long file is read as it is mixed, a short one
// (up to kWholeBytes of samples, about 12 s of stereo) is held whole once it first plays.
class MusicStream {
public:
    MusicStream() = default;
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;
    // False (with a log line) when the file is missing or not a sound.
    bool open(const std::string& path);
    void rewind();
    // Adds `frames` frames times `volume` and the ramp into out; false once a stream that does not
    // loop ended.
    bool render(float* out, size_t frames, float volume, bool loop, Ramp& ramp);
    // Bytes of decoded samples held now.
    size_t heldBytes() const { return window_.capacity() * sizeof(float); }

private:
    // Makes source frame `index` (and the one after it, when there is one) readable; false past
    // the end.
    bool reach(int64_t index, bool loop);
    bool renderWhole(float* out, size_t frames, float volume, bool loop, Ramp& ramp);
    // Reads the rest of a short file (open() read its first block only).
    void readWhole();

    void* file_ = nullptr;      // SNDFILE
    std::shared_ptr<void> memory_; // the bytes a packaged sound is decoded from
    int channels_ = 0;
    double step_ = 1;           // source frames per mixed frame
    double position_ = 0;       // in source frames since the start (or the last rewind)
    int64_t base_ = 0;          // source frame of window_[0]
    std::vector<float> window_; // source frames, interleaved, channels_ each
    bool ended_ = false;        // the file has no more frames (a looping stream reads it again)
    bool whole_ = false;        // a short file, held whole in window_ (loops wrap in memory)
    bool wholeRead_ = false;    // all of a short file is in window_
};

class Mixer {
public:
    static constexpr int kRate = 44100;
    // The default effect limit: 32 MiB of decoded samples, about 3 minutes of stereo.
    static constexpr size_t kDefaultMaxEffectBytes = size_t{32} << 20;

    // A sound file opened for decoding (Audio.cpp).
    struct OpenFile;

    Mixer() = default;
    // Waits for the decodes still running.
    ~Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Decodes a file on the calling thread; null (with a log line) when it is missing, empty, not a
    // sound, or when its samples would take more than `maxBytes`.
    static std::shared_ptr<const Pcm> decode(const std::string& path, size_t maxBytes = kDefaultMaxEffectBytes);

    // The most bytes of decoded samples one effect may take (44.1 kHz stereo floats, 352,800 bytes a
    // second). A longer effect is refused when played or preloaded, with the log line "audio: effect
    // PATH refused: ..."; effects decoded before keep playing. 0 restores the default.
    void setMaxEffectBytes(size_t bytes);
    size_t maxEffectBytes();
    // A sound device pulls the mix in real time: it never waits for a decode (an effect starts when
    // its samples are ready). Off (the default), the mix waits, so the same calls always give the
    // same samples.
    void setRealtime(bool realtime);

    void playMusic(const std::string& path, bool loop);
    void stopMusic(bool release);
    void pauseMusic();
    void resumeMusic();
    void rewindMusic();
    bool isMusicPlaying();
    float musicVolume();
    void setMusicVolume(float volume);

    // 0 when the file cannot be played.
    int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain);
    void pauseEffect(int id);
    void pauseAllEffects();
    void resumeEffect(int id);
    void resumeAllEffects();
    void stopEffect(int id);
    void stopAllEffects();
    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);
    float effectsVolume();
    void setEffectsVolume(float volume);

    // Mixes `frames` stereo frames into `out` (interleaved floats, overwritten).
    void mix(float* out, size_t frames);
    // The number of effects playing or paused (for tests); a stopped effect fading out is not one.
    size_t voiceCount();
    // Bytes of decoded samples the mixer holds now: effects, music, fading tails.
    size_t decodedBytes();

private:
    // An effect's samples, decoded on the worker; the fields are guarded by mutex_.
    struct Sound {
        std::shared_ptr<const Pcm> pcm;
        bool done = false; // decoded, or failed (pcm stays null)
    };
    struct Voice {
        int id = 0;
        std::shared_ptr<Sound> sound;
        double position = 0;
        double step = 1;
        bool loop = false;
        bool paused = false;
        bool stopping = false; // fading out after a stop; removed once silent
        float left = 1, right = 1;
        Ramp ramp;
    };
    // Adds the voice into out; false once it has ended (or faded out after a stop).
    static bool render(Voice& voice, float* out, size_t frames, float volume);
    // The effect under `path`, decoded or being decoded; null (logged) when it cannot be played.
    // Called without the lock.
    std::shared_ptr<Sound> soundFor(const std::string& path);
    // The worker's job: decodes and hands the samples to the mixer.
    void finishDecode(const std::shared_ptr<Sound>& sound, const std::shared_ptr<OpenFile>& file, size_t maxBytes);
    // Renders the next kRampFrames of the music, fading to silence, into tail_ (the music is about
    // to jump: stop, rewind, other music). Under the lock.
    void fadeMusicIntoTail();
    // Whether the music is heard in the next mix (playing, or still fading after a pause).
    bool musicAudible() const;

    std::mutex mutex_;
    std::condition_variable decoded_; // a decode finished
    std::map<std::string, std::shared_ptr<Sound>> effects_; // preloaded and played effects
    std::vector<Voice> voices_;
    size_t maxEffectBytes_ = kDefaultMaxEffectBytes;
    bool realtime_ = false;
    bool workerStarted_ = false;
    std::vector<float> tail_; // what still sounds of music that was stopped or replaced
    Ramp musicRamp_;
    Limiter limiter_;
    int nextId_ = 1;
    float effectsVolume_ = 1;
    std::unique_ptr<MusicStream> music_;
    bool musicLoop_ = false;
    bool musicPaused_ = false;
    bool musicPlaying_ = false; // started and not stopped, paused or ended
    std::string musicPath_;
    float musicVolume_ = 1;
    // Declared last, so it is joined before the rest goes: its jobs publish into the mixer.
    util::Worker worker_;
};

struct AudioOptions {
    bool enabled = true;       // false: --no-audio, every call is a silent success
    std::string outFile;       // --audio-out: the WAV file written
    bool device = false;       // play to the sound device (when no file is given)
    bool record = false;       // keep the mix in memory (the script tests listen to it)
    size_t maxEffectBytes = 0; // --max-effect-mb: the effect limit (0: the mixer's default)
};

// The player's audio: the mixer, its output, and the Java backend that leads to it.
class Audio {
public:
    ~Audio();
    // Registers the backend's native methods and installs it in the host's engine-support class.
    // False with a message when the Java side or the output cannot be set up.
    bool start(JNIEnv* env, const AudioOptions& options, std::string& error);
    // After a frame of `dt` seconds of game time: mixes that share (file and memory outputs).
    void advance(double dt);
    // Holds the sound device's mix while the game is stopped in the debugger (true), or lets it on.
    void setDevicePaused(bool paused);

    Mixer& mixer() { return mixer_; }
    // Seconds mixed so far, and the largest sample magnitude (0 to 1) in [from, to) seconds of the
    // recorded mix.
    double mixedSeconds() const { return static_cast<double>(mixedFrames_) / Mixer::kRate; }
    double peak(double from, double to) const;
    // The largest difference between two neighbouring samples of one channel (0 to 2), the step
    // into the first one included, and the number of samples at full scale (+-32767 or -32768), in
    // [from, to) seconds of the recorded mix.
    double jump(double from, double to) const;
    size_t clipped(double from, double to) const;

private:
    void write(const float* samples, size_t frames);
    void finishFile();

    Mixer mixer_;
    AudioOptions options_;
    std::FILE* file_ = nullptr;
    uint32_t fileFrames_ = 0;
    unsigned device_ = 0;
    double time_ = 0;
    uint64_t mixedFrames_ = 0;
    std::vector<float> buffer_;
    std::vector<int16_t> recorded_;
};

// Sets the stand-in for the device's build information (android.os.Build) before the library
// reads it. False when the classes are missing.
bool setDeviceInfo(JNIEnv* env, const std::string& model, int sdk, const std::string& release);

} // namespace player
