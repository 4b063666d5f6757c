// The desktop player's sound: a mixer of background music and sound effects behind the host's audio
// backend (org.quarnel.player.DesktopAudio, whose native methods land here), and where the mix goes:
// the sound device (SDL2), a WAV file that receives exactly what was mixed, or nowhere. Files are
// decoded with libsndfile (WAV, OGG Vorbis, FLAC, MP3) into 44.1 kHz stereo: effects whole, when
// first played or preloaded; music as it plays, a chunk at a time, so a long song costs no wait.
//
// Threads: the game thread calls in through JNI; with a sound device, SDL's audio thread pulls the
// mix. One mutex guards the mixer. In file mode (and headless) the game thread mixes the frame's
// share of samples after every frame, so the written sound follows game time exactly.
#pragma once

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player {

// A decoded sound: 44.1 kHz stereo frames, interleaved floats.
struct Pcm {
    std::vector<float> samples;
    size_t frames() const { return samples.size() / 2; }
};

// Background music, resampled to the mixer's rate: a long file is read as it is mixed, a short one
// (up to about 24 s) is held whole.
class MusicStream {
public:
    MusicStream() = default;
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;
    // False (with a log line) when the file is missing or not a sound.
    bool open(const std::string& path);
    void rewind();
    // Adds `frames` frames times `volume` into out; false once a stream that does not loop ended.
    bool render(float* out, size_t frames, float volume, bool loop);

private:
    // Makes source frame `index` (and the one after it, when there is one) readable; false past
    // the end.
    bool reach(int64_t index, bool loop);
    bool renderWhole(float* out, size_t frames, float volume, bool loop);

    void* file_ = nullptr;      // SNDFILE
    std::shared_ptr<void> memory_; // the bytes a packaged sound is decoded from
    int channels_ = 0;
    double step_ = 1;           // source frames per mixed frame
    double position_ = 0;       // in source frames since the start (or the last rewind)
    int64_t base_ = 0;          // source frame of window_[0]
    std::vector<float> window_; // source frames, interleaved, channels_ each
    bool ended_ = false;        // the file has no more frames (a looping stream reads it again)
    bool whole_ = false;        // a short file, held whole in window_ (loops wrap in memory)
};

class Mixer {
public:
    static constexpr int kRate = 44100;

    // Decodes a file; null (with a log line) when it is missing, empty or not a sound.
    static std::shared_ptr<const Pcm> decode(const std::string& path);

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
    // The number of effects playing or paused (for tests).
    size_t voiceCount();

private:
    struct Voice {
        int id = 0;
        std::shared_ptr<const Pcm> pcm;
        double position = 0;
        double step = 1;
        bool loop = false;
        bool paused = false;
        float left = 1, right = 1;
    };
    // Adds the voice into out; false once it has ended.
    static bool render(Voice& voice, float* out, size_t frames, float volume);
    std::shared_ptr<const Pcm> effectPcm(const std::string& path);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Pcm>> effects_; // preloaded and played effects
    std::vector<Voice> voices_;
    int nextId_ = 1;
    float effectsVolume_ = 1;
    std::unique_ptr<MusicStream> music_;
    bool musicLoop_ = false;
    bool musicPaused_ = false;
    bool musicPlaying_ = false; // started and not stopped, paused or ended
    std::string musicPath_;
    float musicVolume_ = 1;
};

struct AudioOptions {
    bool enabled = true;       // false: --no-audio, every call is a silent success
    std::string outFile;       // --audio-out: the WAV file written
    bool device = false;       // play to the sound device (when no file is given)
    bool record = false;       // keep the mix in memory (the script tests listen to it)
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

    Mixer& mixer() { return mixer_; }
    // Seconds mixed so far, and the largest sample magnitude (0 to 1) in [from, to) seconds of the
    // recorded mix.
    double mixedSeconds() const { return static_cast<double>(mixedFrames_) / Mixer::kRate; }
    double peak(double from, double to) const;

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
