// The player's mixer, its outputs and the native side of org.quarnel.player.DesktopAudio.
#include "player/Audio.h"

#include "engine/base/FileUtils.h"
#include "io/GamePackage.h"
#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"
#include "util/Trace.h"

#include <SDL2/SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

namespace {

// Music whose samples take up to this many bytes is held whole; longer music streams from its file.
constexpr double kWholeBytes = 4 << 20;
// Frames read from a file at a time while an effect is decoded.
constexpr sf_count_t kDecodeChunk = 4096;
// Sample rates outside this range are refused: no real file has them, and a huge one would make
// the mixer read hundreds of frames for each one it plays.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;

// Both limits are themselves accepted. Refusing zero and negative rates here is also what keeps
// decodedSize from dividing by them.
bool usableRate(int rate)
{
    return rate >= kMinRate && rate <= kMaxRate;
}

// Works as a balance control: the side panned away from gets quieter while the other keeps the
// full gain. A pan of 0.25 with gain 0.8 gives left 0.6 and right 0.8.
void leftRight(float pan, float gain, float& left, float& right)
{
    // std::clamp lets a NaN through, so a pan that is not finite is centred first.
    pan = std::clamp(std::isfinite(pan) ? pan : 0.0f, -1.0f, 1.0f);
    // A negative gain means silence, not an inverted wave. There is no upper bound: whatever gets
    // too loud is left to the limiter at the end of the mix.
    gain = std::isfinite(gain) ? std::max(gain, 0.0f) : 1.0f;
    left = gain * (pan > 0 ? 1 - pan : 1);
    right = gain * (pan < 0 ? 1 + pan : 1);
}

// A sound read whole through the file utilities (a packaged game's sound): libsndfile decodes it
// from memory.
struct MemorySound {
    // Freed with delete[] when the sound goes, so the buffer put here has to be an array from
    // new[].
    std::unique_ptr<unsigned char[]> bytes;
    sf_count_t size = 0;
    // Stays between 0 and `size`: memorySeek refuses targets outside that range and memoryRead
    // moves on by no more than what is left.
    sf_count_t position = 0;
};

// libsndfile calls this and the four functions below instead of reading a file. `user` is the
// MemorySound that openSound passed to sf_open_virtual.
sf_count_t memoryLength(void* user)
{
    return static_cast<MemorySound*>(user)->size;
}

// A target outside the data is refused and leaves the position alone: at 200 of 1000 bytes, moving
// by -300 from the current place gives -100, so the result is -1. The end itself, 1000, is a valid
// target.
sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* sound = static_cast<MemorySound*>(user);
    sf_count_t base = whence == SEEK_CUR ? sound->position : whence == SEEK_END ? sound->size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > sound->size)
        return -1;
    sound->position = target;
    return target;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user)
{
    auto* sound = static_cast<MemorySound*>(user);
    // A read near the end comes back short: with 100 bytes left, asking for 256 gives 100, and the
    // next call gives 0, which marks the end.
    sf_count_t n = std::min(count, sound->size - sound->position);
    if (n <= 0)
        return 0;
    std::memcpy(out, sound->bytes.get() + sound->position, static_cast<size_t>(n));
    sound->position += n;
    return n;
}

// The sounds are opened with SFM_READ; this fills the write slot of the table and reports that
// nothing was written.
sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t memoryTell(void* user)
{
    return static_cast<MemorySound*>(user)->position;
}

// Opens a sound file, or the sound a packaged game holds under that path; `memory` then keeps its
// bytes and must outlive the handle.
SNDFILE* openSound(const std::string& soundPath, SF_INFO& info, std::shared_ptr<void>& memory)
{
    std::string member;
    // With an application package's game files, a relative path names a file inside the package's
    // assets/ folder, as a device's asset manager takes it (the library drops "assets/").
    std::string path = soundPath;
    // Only the yes or no of packageMember matters here; the name it puts in `member` is not used.
    // Absolute paths are left as they are.
    if (!path.empty() && path[0] != '/' && engine::FileUtils::packageMember(game_package::kAssetsFolder, member))
        path = game_package::kAssetsFolder + path;
    // A path that is no package member is an ordinary file; libsndfile reads it itself and
    // `memory` stays as it was.
    if (!engine::FileUtils::packageMember(path, member))
        return sf_open(path.c_str(), SFM_READ, &info);
    unsigned long size = 0;
    unsigned char* bytes = engine::FileUtils::getFileDataThreadSafe(path.c_str(), "rb", &size);
    if (!bytes)
        return nullptr;
    auto sound = std::make_shared<MemorySound>();
    // The sound owns the bytes from here on, so they are also freed when libsndfile cannot open
    // them.
    sound->bytes.reset(bytes);
    sound->size = static_cast<sf_count_t>(size);
    // One table serves every sound, as it holds just functions; what differs between sounds
    // travels in the user pointer.
    static SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, sound.get());
    // The caller's shared pointer keeps the MemorySound alive, and still destroys it as its real
    // type despite being a pointer to void. After a failed open, the sound is freed on return.
    if (file)
        memory = sound;
    return file;
}

} // namespace

// A sound file opened for decoding, its header read; closes the file when it goes.
struct Mixer::OpenFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::shared_ptr<void> memory; // the bytes of a packaged sound
    std::string path;
    // The body runs before the members are destroyed, so the handle is closed while `memory` still
    // holds the bytes it reads from.
    ~OpenFile()
    {
        if (file)
            sf_close(file);
    }
};

namespace {

// Bytes of 44.1 kHz stereo floats that `frames` frames at `rate` become.
double decodedSize(double frames, int rate)
{
    // Computed in double, so a huge announced length cannot overflow. 22050 frames at 22050 Hz
    // become 44100 frames of 8 bytes, 352800 in all; even the shortest sound counts as one frame.
    return std::max(1.0, std::floor(frames * Mixer::kRate / rate)) * 2 * sizeof(float);
}

void logRefused(const std::string& path, double bytes, size_t maxBytes)
{
    engine::log(1, "audio: effect %s refused: its samples would take %.1f MB, more than the effect limit of %.1f MB",
                path.c_str(), bytes / 1e6, static_cast<double>(maxBytes) / 1e6);
}

// Opens `path` and checks its header: null (with a log line) when it is not a sound the mixer plays,
// or when its announced length decodes to more than `maxBytes`.
std::shared_ptr<Mixer::OpenFile> probe(const std::string& path, size_t maxBytes)
{
    // Each early return below drops the only reference, and OpenFile's destructor then closes the
    // file.
    auto open = std::make_shared<Mixer::OpenFile>();
    open->path = path;
    open->file = openSound(path, open->info, open->memory);
    if (!open->file) {
        // There is no handle after a failed open; with a null one, sf_strerror describes the error
        // of the last open.
        engine::log(1, "audio: cannot decode %s: %s", path.c_str(), sf_strerror(nullptr));
        return nullptr;
    }
    const SF_INFO& info = open->info;
    // decodeOpened relies on these checks: it computes `channels - 1` unsigned and divides by a
    // ratio made from the rate.
    if (info.channels <= 0 || !usableRate(info.samplerate) || info.frames <= 0) {
        engine::log(1, "audio: cannot decode %s: no sound in it, or a sample rate out of range", path.c_str());
        return nullptr;
    }
    const double bytes = decodedSize(static_cast<double>(info.frames), info.samplerate);
    // Goes by the header alone, which can announce too little; decodeOpened therefore measures
    // again while it decodes.
    if (bytes > static_cast<double>(maxBytes)) {
        logRefused(path, bytes, maxBytes);
        return nullptr;
    }
    return open;
}

// Decodes an opened file into 44.1 kHz stereo (linear interpolation), a chunk at a time, so that
// only the samples made are held; null (logged) when nothing can be read or when the file holds more
// than its header said and passes `maxBytes`.
std::shared_ptr<const Pcm> decodeOpened(Mixer::OpenFile& open, size_t maxBytes)
{
    const size_t channels = static_cast<size_t>(open.info.channels);
    // Source frames per output frame: 0.5 for a 22050 Hz file, about 1.088 for 48000 Hz.
    const double ratio = static_cast<double>(open.info.samplerate) / Mixer::kRate;
    auto pcm = std::make_shared<Pcm>();
    // Source frames as stereo, from source frame `base` on; the interpolation needs two at a time.
    std::vector<float> window;
    size_t base = 0;
    std::vector<float> chunk(static_cast<size_t>(kDecodeChunk) * channels);
    size_t i = 0; // the next output frame
    // `a` and `b` count source frames from the start of the file, and both must still be in the
    // window; `t` is how far the output frame lies from `a` towards `b`. A value that is not
    // finite becomes silence, so it cannot spread through the mix.
    auto emit = [&](size_t a, size_t b, float t) {
        for (size_t c = 0; c < 2; ++c) {
            const float va = window[(a - base) * 2 + c], vb = window[(b - base) * 2 + c];
            const float v = va + (vb - va) * t;
            pcm->samples.push_back(std::isfinite(v) ? v : 0.0f);
        }
    };
    for (;;) {
        const sf_count_t got = sf_readf_float(open.file, chunk.data(), kDecodeChunk);
        if (got <= 0)
            break;
        // A mono file's only channel goes to both sides; of a file with more than two channels,
        // the first two are kept.
        for (sf_count_t f = 0; f < got; ++f)
            for (size_t c = 0; c < 2; ++c)
                window.push_back(chunk[static_cast<size_t>(f) * channels + std::min(c, channels - 1)]);
        // One past the last source frame read so far, counted from the start of the file.
        const size_t held = base + window.size() / 2;
        // Every output frame whose two source frames are in: the same values as a whole decode.
        for (;; ++i) {
            // Computed from the index each time and not summed up, so rounding errors do not grow
            // over a long sound.
            const double at = i * ratio;
            const size_t a = static_cast<size_t>(at);
            // The frame after `a` has to be there for the blend. At ratio 0.5 with 4096 frames
            // read, output 8189 blends frames 4094 and 4095 halfway, while output 8190 needs frame
            // 4096 and waits for the next chunk.
            if (a + 1 >= held)
                break;
            emit(a, a + 1, static_cast<float>(at - a));
        }
        // Tested after each chunk, so a file longer than its header says passes the limit by at
        // most one chunk's output before it is dropped.
        if (pcm->samples.size() * sizeof(float) > maxBytes) {
            logRefused(open.path, static_cast<double>(pcm->samples.size() * sizeof(float)), maxBytes);
            return nullptr;
        }
        // Drop the source frames no output frame needs any more.
        const size_t keep = std::min(static_cast<size_t>(i * ratio), held - 1);
        window.erase(window.begin(), window.begin() + static_cast<long>((keep - base) * 2));
        base = keep;
    }
    // Read what is there: a truncated file gives fewer frames than announced.
    const size_t frames = base + window.size() / 2;
    // Happens when the header announces frames but none can be read.
    if (frames == 0) {
        engine::log(1, "audio: cannot decode %s: no sound in it", open.path.c_str());
        return nullptr;
    }
    const size_t outFrames = std::max<size_t>(1, static_cast<size_t>(frames / ratio));
    // Finishes the frames the loop above left waiting for a following source frame, by holding the
    // last one. With 4096 source frames at ratio 0.5, outputs 8190 and 8191 are made here, both
    // from frame 4095.
    for (; i < outFrames; ++i) {
        const double at = i * ratio;
        const size_t a = std::min(static_cast<size_t>(at), frames - 1);
        const size_t b = std::min(a + 1, frames - 1);
        emit(a, b, static_cast<float>(at - a));
    }
    // At ratio 3, five source frames stand for one output frame, yet the loop has made two, from
    // source frames 0 and 3; the second is cut off here.
    pcm->samples.resize(outFrames * 2); // output frames past the last source frame, when ratio > 1
    // Growing by push_back leaves spare room that would stay allocated as long as the sound is
    // cached; decodedBytes counts capacity.
    pcm->samples.shrink_to_fit();
    return pcm;
}

} // namespace

// Does both steps on the calling thread, without the effect cache, the worker or the mixer's lock.
std::shared_ptr<const Pcm> Mixer::decode(const std::string& path, size_t maxBytes)
{
    auto open = probe(path, maxBytes);
    return open ? decodeOpened(*open, maxBytes) : nullptr;
}

// Turns down at once and recovers slowly. `gain_` carries over from one call to the next, so
// splitting the sound into blocks of another size does not change the result.
void Limiter::process(float* samples, size_t frames)
{
    // The share of the missing gain won back per frame: after kReleaseSeconds without a loud
    // frame, about 37% of the reduction is left.
    static const float release = static_cast<float>(1 - std::exp(-1.0 / (kReleaseSeconds * Mixer::kRate)));
    for (size_t i = 0; i < frames; ++i) {
        float* frame = samples + i * 2;
        // The louder side sets one gain for both, so the sound does not shift sideways while it is
        // limited.
        const float peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        const float need = peak > kThreshold ? kThreshold / peak : 1.0f;
        if (gain_ < 1) {
            gain_ += (1 - gain_) * release;
            // The recovery only ever approaches 1. Ending it here lets later quiet frames through
            // untouched.
            if (gain_ > 0.9999f)
                gain_ = 1;
        }
        // Has to follow the recovery step: a frame at twice the threshold gets at most 0.5,
        // however far the gain had recovered just before.
        gain_ = std::min(gain_, need);
        if (gain_ < 1) {
            frame[0] *= gain_;
            frame[1] *= gain_;
        }
    }
}

// Closes the file before `memory_` goes, since a packaged sound is read from those bytes. This
// also covers an `open` that failed after the file was opened.
MusicStream::~MusicStream()
{
    if (file_)
        sf_close(static_cast<SNDFILE*>(file_));
}

// Call it once, on a new stream, as playMusic does. A stream for which it returned false must not
// be rendered.
bool MusicStream::open(const std::string& path)
{
    SF_INFO info;
    // sf_open requires the format field to be zero when a file is opened for reading.
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = openSound(path, info, memory_);
    if (!file) {
        engine::log(1, "audio: cannot decode %s: %s", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // Stored before the checks, so the destructor closes the file when one of them fails.
    file_ = file;
    channels_ = info.channels;
    if (info.channels <= 0 || !usableRate(info.samplerate) || info.frames <= 0) {
        engine::log(1, "audio: cannot decode %s: no sound in it, or a sample rate out of range", path.c_str());
        return false;
    }
    // How far playback moves in the source per output frame; 0.5 for 22050 Hz. Music is resampled
    // while it plays, unlike effects, which are converted when decoded.
    step_ = static_cast<double>(info.samplerate) / Mixer::kRate;
    // Measured in the file's own rate and channel count: 4 MiB are 524288 stereo frames, just
    // under 12 seconds at 44.1 kHz.
    if (static_cast<double>(info.frames) * info.channels * sizeof(float) <= kWholeBytes) {
        // Only the first block now: the rest is read when the music first plays, so starting it
        // costs the game thread no decoding.
        const size_t c = static_cast<size_t>(channels_);
        window_.resize(4096 * c);
        sf_count_t got = sf_readf_float(file, window_.data(), 4096);
        window_.resize(static_cast<size_t>(got > 0 ? got : 0) * c);
        whole_ = ended_ = true;
        // A short first block means the file is already in whole. Otherwise readWhole carries on
        // from frame 4096, where the file handle now stands.
        wholeRead_ = got < 4096;
    }
    // Whether anything can be read at all (a file cut inside its first block cannot).
    if (whole_ ? window_.empty() : !reach(0, false)) {
        engine::log(1, "audio: cannot decode %s: no sound in it", path.c_str());
        return false;
    }
    return true;
}

// Appends the rest of the file to the block that `open` read. It runs on the first render, and
// thus while the mixer's lock is held, which is why kWholeBytes bounds the work.
void MusicStream::readWhole()
{
    // Read what is there (a truncated file has fewer frames than it announces).
    const size_t c = static_cast<size_t>(channels_);
    for (;;) {
        const size_t before = window_.size();
        // Reads straight into the new end of the window, then cuts off what was not filled; an
        // error result counts as nothing read.
        window_.resize(before + 4096 * c);
        sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(file_), window_.data() + before, 4096);
        window_.resize(before + static_cast<size_t>(got > 0 ? got : 0) * c);
        if (got <= 0)
            break;
    }
    window_.shrink_to_fit();
    wholeRead_ = true;
}

// Whole music only needs its position reset, as its samples stay. A stream must reset file, base,
// window and end mark together, because `base_` numbers the first frame of the window.
void MusicStream::rewind()
{
    position_ = 0;
    if (whole_)
        return;
    sf_seek(static_cast<SNDFILE*>(file_), 0, SEEK_SET);
    base_ = 0;
    window_.clear();
    ended_ = false;
}

// Gets source frames `index` and `index + 1` into the window, and returns false when `index` lies
// past the end of the music. Frame numbers go on rising through a loop: with a file of 1000
// frames, frame 1000 is the file's frame 0 on the second pass.
bool MusicStream::reach(int64_t index, bool loop)
{
    const size_t c = static_cast<size_t>(channels_);
    // Chunks of about 16K samples, whatever the channel count.
    const sf_count_t chunk = std::max<sf_count_t>(1, 16384 / static_cast<sf_count_t>(c));
    auto held = [&] { return static_cast<int64_t>(window_.size() / c); };
    bool wrapped = false;
    while (index + 1 >= base_ + held()) {
        if (index < base_ + held() && ended_ && !loop)
            return true; // the last frame: nothing after it to blend with
        // Keep the last frame (the blend needs it), read the next chunk after it.
        if (held() > 1) {
            // The base moves by as many frames as are dropped, so the end of the window keeps its
            // number. With frames 0 to 8191 held, frame 8191 stays, and the next stereo chunk
            // extends the window to frame 16383.
            base_ += held() - 1;
            window_.erase(window_.begin(), window_.end() - static_cast<long>(c));
        }
        if (ended_) {
            // `wrapped` still set means the file was started again and gave nothing; going on
            // would loop forever. Without a loop, the last frame held can still be played.
            if (!loop || wrapped)
                return index < base_ + held();
            // A loop reads the file again, seamlessly; a file that gives nothing after the wrap ends.
            if (sf_seek(static_cast<SNDFILE*>(file_), 0, SEEK_SET) < 0)
                return index < base_ + held();
            ended_ = false;
            wrapped = true;
        }
        const size_t before = window_.size();
        window_.resize(before + static_cast<size_t>(chunk) * c);
        sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(file_), window_.data() + before, chunk);
        window_.resize(before + static_cast<size_t>(got > 0 ? got : 0) * c);
        // A short read already shows the end, so the wrap can follow without another, empty read.
        if (got < chunk)
            ended_ = true;
        // Cleared after every successful read, so a file shorter than one chunk may be started
        // again several times within one call.
        if (got > 0)
            wrapped = false;
        else if (!loop)
            return index < base_ + held();
    }
    return true;
}

// Adds to what is already in `out`. On false the music has ended, and the frames before its end
// are already mixed in.
bool MusicStream::render(float* out, size_t frames, float volume, bool loop, Ramp& ramp)
{
    const size_t c = static_cast<size_t>(channels_);
    if (whole_)
        return renderWhole(out, frames, volume, loop, ramp);
    for (size_t i = 0; i < frames; ++i) {
        const int64_t a = static_cast<int64_t>(position_);
        if (!reach(a, loop))
            return false;
        const size_t ia = static_cast<size_t>(a - base_);
        // Without a loop, the last frame has no successor in the window and is blended with
        // itself.
        const size_t ib = std::min(ia + 1, window_.size() / c - 1);
        const float t = static_cast<float>(position_ - static_cast<double>(a));
        // Advanced once per output frame, outside the channel loop, so both sides fade alike.
        const float gain = volume * ramp.next();
        for (size_t ch = 0; ch < 2; ++ch) {
            const size_t source = std::min(ch, c - 1);
            const float va = window_[ia * c + source], vb = window_[ib * c + source];
            const float v = va + (vb - va) * t;
            out[i * 2 + ch] += std::isfinite(v) ? v * gain : 0.0f;
        }
        position_ += step_;
    }
    return true;
}

// Unlike a stream, the position itself wraps at the end and stays within the length of the music.
bool MusicStream::renderWhole(float* out, size_t frames, float volume, bool loop, Ramp& ramp)
{
    if (!wholeRead_)
        readWhole();
    const size_t c = static_cast<size_t>(channels_);
    // At least 1, since `open` refuses music whose first block is empty; the fmod below relies on
    // it.
    const size_t length = window_.size() / c;
    for (size_t i = 0; i < frames; ++i) {
        if (position_ >= static_cast<double>(length)) {
            if (!loop)
                return false;
            // Keeps the part past the end, so the loop stays in time: position 1000.4 in 1000
            // frames continues at 0.4.
            position_ = std::fmod(position_, static_cast<double>(length));
        }
        const size_t a = static_cast<size_t>(position_);
        // A loop blends the last frame into the first so the seam does not click: at 999.5 of 1000
        // frames, half of frame 999 and half of frame 0. Without a loop the last frame is held.
        const size_t b = a + 1 < length ? a + 1 : (loop ? 0 : a);
        const float t = static_cast<float>(position_ - static_cast<double>(a));
        const float gain = volume * ramp.next();
        for (size_t ch = 0; ch < 2; ++ch) {
            const size_t source = std::min(ch, c - 1);
            const float va = window_[a * c + source], vb = window_[b * c + source];
            const float v = va + (vb - va) * t;
            out[i * 2 + ch] += std::isfinite(v) ? v * gain : 0.0f;
        }
        position_ += step_;
    }
    return true;
}

// Call with the lock held. Paused music stays audible until its ramp is silent, so that mix can
// still play the fade-out.
bool Mixer::musicAudible() const
{
    return music_ && musicPlaying_ && !(musicPaused_ && musicRamp_.silent());
}

// Renders the next kRampFrames of the current music, fading out, into `tail_`, which mix plays
// later. The caller can then rewind or replace the music at once without a click. The lock must be
// held, and the call has to come before the music changes.
void Mixer::fadeMusicIntoTail()
{
    if (!musicAudible())
        return;
    std::vector<float> fade(kRampFrames * 2, 0.0f);
    musicRamp_.to(0);
    // The result does not matter: when the music ends during the fade, the rest of the buffer is
    // silence anyway.
    music_->render(fade.data(), kRampFrames, musicVolume_, musicLoop_, musicRamp_);
    // An earlier fade may still be waiting here; the new one is added on top, as both start with
    // the next frame mixed.
    if (tail_.size() < fade.size())
        tail_.resize(fade.size(), 0.0f);
    for (size_t i = 0; i < fade.size(); ++i)
        tail_[i] += fade[i];
}

void Mixer::playMusic(const std::string& path, bool loop)
{
    // Opened outside the lock: the device keeps playing meanwhile.
    auto stream = std::make_unique<MusicStream>();
    const bool opened = stream->open(path);
    std::lock_guard<std::mutex> lock(mutex_);
    fadeMusicIntoTail();
    musicPlaying_ = false; // what played before stops: new music was asked for
    // The stream that played before stays in `music_`, stopped, so rewindMusic can still start it
    // again.
    if (!opened)
        return;
    // Destroys the previous stream; its fade-out is already in `tail_` and no longer needs it.
    music_ = std::move(stream);
    musicLoop_ = loop;
    musicPaused_ = false;
    musicPath_ = path;
    musicPlaying_ = true;
    musicRamp_.fadeIn();
}

// Without `release`, the music is kept at its start for rewindMusic; with it, the file and samples
// are freed and rewindMusic does nothing.
void Mixer::stopMusic(bool release)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fadeMusicIntoTail();
    musicPlaying_ = false;
    if (music_)
        music_->rewind();
    if (release) {
        music_.reset();
        musicPath_.clear();
    }
}

// Only sets the goal; mix renders the fade-out and then leaves the position where the fade ended.
void Mixer::pauseMusic()
{
    std::lock_guard<std::mutex> lock(mutex_);
    musicPaused_ = true;
    musicRamp_.to(0);
}

// Does not start music that was stopped or has ended, because `musicPlaying_` is left as it is.
void Mixer::resumeMusic()
{
    std::lock_guard<std::mutex> lock(mutex_);
    musicPaused_ = false;
    musicRamp_.to(1);
}

void Mixer::rewindMusic()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!music_)
        return;
    // Comes before the rewind, because the fade-out has to carry on from the position heard last.
    fadeMusicIntoTail();
    music_->rewind();
    musicPaused_ = false;
    musicPlaying_ = true;
    musicRamp_.fadeIn();
}

// Paused music counts as not playing. Music that does not loop turns false once mix has reached
// its end.
bool Mixer::isMusicPlaying()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return musicPlaying_ && !musicPaused_;
}

float Mixer::musicVolume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return musicVolume_;
}

void Mixer::setMusicVolume(float volume)
{
    std::lock_guard<std::mutex> lock(mutex_);
    musicVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : musicVolume_;
}

// Zero selects the default limit. Sounds already decoded or being decoded keep the limit they
// started with.
void Mixer::setMaxEffectBytes(size_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    maxEffectBytes_ = bytes ? bytes : kDefaultMaxEffectBytes;
}

size_t Mixer::maxEffectBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return maxEffectBytes_;
}

// Decides what mix does with an effect still being decoded: skip it for now when true, wait for it
// when false.
void Mixer::setRealtime(bool realtime)
{
    std::lock_guard<std::mutex> lock(mutex_);
    realtime_ = realtime;
}

// Returns the cached sound or starts a decode; null means the header was refused. The sound may
// not be decoded yet, and `done` and `pcm` are to be read under the lock. Call it without the
// lock, which it takes itself.
std::shared_ptr<Mixer::Sound> Mixer::soundFor(const std::string& path)
{
    size_t maxBytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = effects_.find(path);
        // A decode that failed is tried again: the file may have been written since.
        if (found != effects_.end() && !(found->second->done && !found->second->pcm))
            return found->second;
        // Copied under the lock, so the header check and the decode use the same limit.
        maxBytes = maxEffectBytes_;
    }
    // The header is read here, so a file that is missing, not a sound or too long is refused at
    // once; the samples are decoded on the worker.
    auto file = probe(path, maxBytes);
    if (!file)
        return nullptr;
    auto sound = std::make_shared<Sound>();
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces a failed entry, or one another thread added while the header was being read;
        // voices on the replaced sound keep it alive.
        effects_[path] = sound;
        // The thread starts with the first effect decoded. The flag is set even if starting fails,
        // so it is tried only once.
        if (!workerStarted_) {
            workerStarted_ = true;
            worker_.setName("sound decoder");
            if (worker_.start(1) == 0)
                engine::log(1, "audio: cannot start the decoding thread; effects decode on the calling thread");
        }
        post = worker_.threadCount() > 0;
    }
    // Outside the lock, because finishDecode takes it and would deadlock when run right here as
    // the fallback. The job shares ownership of sound and file, so unloading the effect meanwhile
    // does no harm to it.
    if (!post || !worker_.post([this, sound, file, maxBytes] {
            QUARNEL_TRACE_SCOPE("sound decode");
            finishDecode(sound, file, maxBytes);
        }))
        finishDecode(sound, file, maxBytes);
    return sound;
}

// The long decode runs without the lock; the result is then published under it in one step. `done`
// with a null `pcm` marks a failed decode. The notification wakes a mix that waits for the
// samples.
void Mixer::finishDecode(const std::shared_ptr<Sound>& sound, const std::shared_ptr<OpenFile>& file, size_t maxBytes)
{
    auto pcm = decodeOpened(*file, maxBytes);
    std::lock_guard<std::mutex> lock(mutex_);
    sound->pcm = std::move(pcm);
    sound->done = true;
    decoded_.notify_all();
}

// Returns the voice's id, or 0 when the file is refused. A decode that fails later still had an
// id; mix then drops the voice.
int Mixer::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain)
{
    auto sound = soundFor(path);
    if (!sound)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    Voice voice;
    voice.id = nextId_++;
    // Keeps ids positive, as 0 tells the caller that nothing plays.
    if (nextId_ <= 0)
        nextId_ = 1;
    voice.sound = std::move(sound);
    voice.loop = loop;
    // Limits the speed to three octaves down or up; a pitch of 2 plays twice as fast. Zero,
    // negative and non-finite values play at normal speed.
    voice.step = std::isfinite(pitch) && pitch > 0 ? std::clamp(pitch, 0.125f, 8.0f) : 1.0f;
    leftRight(pan, gain, voice.left, voice.right);
    // The ramp moves only while the voice is rendered, so an effect that waits for its samples
    // still fades in from its first frame.
    voice.ramp.fadeIn();
    voices_.push_back(voice);
    return voice.id;
}

// An unknown id does nothing. A stopping voice is left alone so its fade-out can finish, and one
// already paused does not get its ramp set again.
void Mixer::pauseEffect(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (v.id == id && !v.stopping && !v.paused) {
            v.paused = true;
            v.ramp.to(0);
        }
}

void Mixer::pauseAllEffects()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (!v.stopping && !v.paused) {
            v.paused = true;
            v.ramp.to(0);
        }
}

void Mixer::resumeEffect(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (v.id == id && !v.stopping && v.paused) {
            v.paused = false;
            v.ramp.to(1);
        }
}

void Mixer::resumeAllEffects()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (!v.stopping && v.paused) {
            v.paused = false;
            v.ramp.to(1);
        }
}

// The voice stays in the list until mix has played its fade-out. From now on pausing, resuming and
// stopping ignore it, and voiceCount no longer counts it.
void Mixer::stopEffect(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (v.id == id && !v.stopping) {
            v.stopping = true;
            v.ramp.to(0);
        }
}

void Mixer::stopAllEffects()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Voice& v : voices_)
        if (!v.stopping) {
            v.stopping = true;
            v.ramp.to(0);
        }
}

// The result can be dropped, because the cache keeps the sound.
void Mixer::preloadEffect(const std::string& path)
{
    soundFor(path);
}

void Mixer::unloadEffect(const std::string& path)
{
    // Voices that play it keep their own reference to the samples.
    std::lock_guard<std::mutex> lock(mutex_);
    // A decode still running completes into its own reference; the next play of this path reads
    // the file again.
    effects_.erase(path);
}

float Mixer::effectsVolume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return effectsVolume_;
}

void Mixer::setEffectsVolume(float volume)
{
    std::lock_guard<std::mutex> lock(mutex_);
    effectsVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : effectsVolume_;
}

size_t Mixer::voiceCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.stopping; }));
}

// Counts each block of samples once, however many voices share it, including those of unloaded
// effects that still play. Effects still being decoded have no samples here yet.
size_t Mixer::decodedBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const Pcm*> counted;
    size_t bytes = tail_.capacity() * sizeof(float);
    auto add = [&](const std::shared_ptr<Sound>& sound) {
        const Pcm* pcm = sound->pcm.get();
        if (pcm && std::find(counted.begin(), counted.end(), pcm) == counted.end()) {
            counted.push_back(pcm);
            bytes += pcm->samples.capacity() * sizeof(float);
        }
    };
    for (const auto& effect : effects_)
        add(effect.second);
    for (const Voice& v : voices_)
        add(v.sound);
    if (music_)
        bytes += music_->heldBytes();
    return bytes;
}

// Needs the lock, and a sound that is done and has samples. False tells mix to remove the voice.
bool Mixer::render(Voice& voice, float* out, size_t frames, float volume)
{
    const Pcm& pcm = *voice.sound->pcm;
    const size_t length = pcm.frames();
    const float* s = pcm.samples.data();
    for (size_t i = 0; i < frames; ++i) {
        if (voice.position >= length) {
            if (!voice.loop)
                return false;
            // The length is at least 1, because decodeOpened makes at least one frame.
            voice.position = std::fmod(voice.position, static_cast<double>(length));
        }
        if (voice.ramp.silent())
            return !voice.stopping; // faded out: a paused voice waits, a stopped one ends
        size_t a = static_cast<size_t>(voice.position);
        size_t b = a + 1 < length ? a + 1 : (voice.loop ? 0 : a);
        float t = static_cast<float>(voice.position - a);
        float l = s[a * 2] + (s[b * 2] - s[a * 2]) * t;
        float r = s[a * 2 + 1] + (s[b * 2 + 1] - s[a * 2 + 1]) * t;
        const float gain = volume * voice.ramp.next();
        out[i * 2] += l * voice.left * gain;
        out[i * 2 + 1] += r * voice.right * gain;
        voice.position += voice.step;
    }
    // The ramp may reach silence on the very last frame of the block; without this test, a stopped
    // voice would linger until the next call.
    return !(voice.stopping && voice.ramp.silent());
}

// Overwrites `out` with the sum of the leftover fade, the music and the voices, in stereo frames.
// This is where fades advance and finished voices are removed; the other methods mostly set goals
// for it.
void Mixer::mix(float* out, size_t frames)
{
    std::fill(out, out + frames * 2, 0.0f);
    // A unique_lock, since the wait for a decode below has to release it for finishDecode.
    std::unique_lock<std::mutex> lock(mutex_);
    // What still sounds of music that was stopped or replaced.
    const size_t tailSamples = std::min(tail_.size(), frames * 2);
    for (size_t i = 0; i < tailSamples; ++i)
        out[i] += tail_[i];
    // A block shorter than the fade plays only its beginning; the rest moves to the front for the
    // next call.
    tail_.erase(tail_.begin(), tail_.begin() + static_cast<long>(tailSamples));
    // False means the end was reached. Going back to the start leaves the music ready for
    // rewindMusic.
    if (musicAudible() && !music_->render(out, frames, musicVolume_, musicLoop_, musicRamp_)) {
        musicPlaying_ = false;
        music_->rewind();
    }
    for (size_t i = 0; i < voices_.size();) {
        // A voice faded out (paused, or stopped before it was heard) needs no samples yet.
        if (!voices_[i].sound->done && !realtime_ && !voices_[i].ramp.silent()) {
            // A reference of its own: the lock is released during the wait, and playEffect may
            // then append a voice and move the whole list.
            auto sound = voices_[i].sound;
            decoded_.wait(lock, [&sound] { return sound->done; }); // the same samples on every run
        }
        // Taken after the wait for the same reason; a reference from before it could point to
        // freed memory.
        Voice& v = voices_[i];
        bool keep = true;
        if (!v.sound->done)
            keep = !v.stopping; // still decoding: it starts when its samples are there
        else if (!v.sound->pcm)
            keep = false; // the decode failed (logged)
        else if (!(v.paused && v.ramp.silent()))
            keep = render(v, out, frames, effectsVolume_);
        if (keep)
            ++i;
        else
            voices_.erase(voices_.begin() + static_cast<long>(i));
    }
    // Runs last, because only the complete sum shows how loud a frame is.
    limiter_.process(out, frames);
}

// ---- Outputs ----

namespace {

// Not owned. Set by Audio::start before the native methods are registered, as they use it without
// a check.
Mixer* activeMixer = nullptr;

// SDL calls this on its audio thread and gives the length in bytes; a stereo frame takes 8, so
// 8192 bytes are 1024 frames. The mixer's lock keeps it apart from the game's calls.
void SDLCALL deviceCallback(void* user, Uint8* stream, int length)
{
    static_cast<Mixer*>(user)->mix(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / (2 * sizeof(float)));
}

// Writes the lowest byte first, as WAV requires, whatever the byte order of the machine.
void putU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A 16-bit stereo PCM WAV header for `frames` frames.
void wavHeader(unsigned char header[44], uint32_t frames)
{
    const uint32_t bytes = frames * 4;
    // Sizes and rates are zero in the template and filled in below. The fixed length matters,
    // since the text contains zero bytes that would end a string copy.
    std::memcpy(header, "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\0\0\0\0\0\0\0\0\x04\0\x10\0data\0\0\0\0", 44);
    // The RIFF size leaves out its own 8 bytes at the front: 44 - 8 = 36, plus the samples.
    putU32(header + 4, 36 + bytes);
    putU32(header + 24, Mixer::kRate);
    putU32(header + 28, Mixer::kRate * 4);
    putU32(header + 40, bytes);
}

// The scale is the same for both signs, so -1 becomes -32767 and -32768 does not occur; `clipped`
// tests for exactly these two ends.
int16_t toInt16(float v)
{
    v = std::clamp(v, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lrint(v * 32767.0f));
}

// ---- DesktopAudio's native methods ----

std::string text(JNIEnv* env, jstring s)
{
    return engine::JniHelper::toStdString(env, s);
}

// Each native method runs its body through the engine's native-entry guard.
template <typename Body>
void entry(const char* name, Body body)
{
    engine::guardNativeEntry(name, body);
}

// Callers spell out the JNI type of the fallback, such as jint(0), because the result type is
// deduced from it.
template <typename Result, typename Body>
Result entry(const char* name, Result fallback, Body body)
{
    return engine::guardNativeEntry(name, fallback, body);
}

void JNICALL nPlayBackgroundMusic(JNIEnv* env, jobject, jstring path, jboolean loop)
{
    entry("playBackgroundMusic", [&] { activeMixer->playMusic(text(env, path), loop); });
}

// The second string is part of the Java signature but is ignored, so this plays exactly as
// playBackgroundMusic does.
void JNICALL nPlayPathBackgroundMusic(JNIEnv* env, jobject, jstring path, jstring, jboolean loop)
{
    entry("playPathBackgroundMusic", [&] { activeMixer->playMusic(text(env, path), loop); });
}

void JNICALL nStopBackgroundMusic(JNIEnv*, jobject, jboolean release)
{
    entry("stopBackgroundMusic", [&] { activeMixer->stopMusic(release); });
}
void JNICALL nPauseBackgroundMusic(JNIEnv*, jobject) { entry("pauseBackgroundMusic", [] { activeMixer->pauseMusic(); }); }
void JNICALL nResumeBackgroundMusic(JNIEnv*, jobject) { entry("resumeBackgroundMusic", [] { activeMixer->resumeMusic(); }); }
void JNICALL nRewindBackgroundMusic(JNIEnv*, jobject) { entry("rewindBackgroundMusic", [] { activeMixer->rewindMusic(); }); }
jboolean JNICALL nIsBackgroundMusicPlaying(JNIEnv*, jobject)
{
    return entry("isBackgroundMusicPlaying", jboolean(JNI_FALSE),
                 [] { return static_cast<jboolean>(activeMixer->isMusicPlaying()); });
}
jfloat JNICALL nGetBackgroundMusicVolume(JNIEnv*, jobject)
{
    return entry("getBackgroundMusicVolume", jfloat(1), [] { return static_cast<jfloat>(activeMixer->musicVolume()); });
}
void JNICALL nSetBackgroundMusicVolume(JNIEnv*, jobject, jfloat v)
{
    entry("setBackgroundMusicVolume", [&] { activeMixer->setMusicVolume(v); });
}

jint JNICALL nPlayEffect(JNIEnv* env, jobject, jstring path, jboolean loop, jfloat pitch, jfloat pan, jfloat gain)
{
    return entry("playEffect", jint(0), [&] {
        return static_cast<jint>(activeMixer->playEffect(text(env, path), loop, pitch, pan, gain));
    });
}

void JNICALL nPauseEffect(JNIEnv*, jobject, jint id) { entry("pauseEffect", [&] { activeMixer->pauseEffect(id); }); }
void JNICALL nPauseAllEffects(JNIEnv*, jobject) { entry("pauseAllEffects", [] { activeMixer->pauseAllEffects(); }); }
void JNICALL nResumeEffect(JNIEnv*, jobject, jint id) { entry("resumeEffect", [&] { activeMixer->resumeEffect(id); }); }
void JNICALL nResumeAllEffects(JNIEnv*, jobject) { entry("resumeAllEffects", [] { activeMixer->resumeAllEffects(); }); }
void JNICALL nStopEffect(JNIEnv*, jobject, jint id) { entry("stopEffect", [&] { activeMixer->stopEffect(id); }); }
void JNICALL nStopAllEffects(JNIEnv*, jobject) { entry("stopAllEffects", [] { activeMixer->stopAllEffects(); }); }
void JNICALL nPreloadEffect(JNIEnv* env, jobject, jstring path)
{
    entry("preloadEffect", [&] { activeMixer->preloadEffect(text(env, path)); });
}
void JNICALL nUnloadEffect(JNIEnv* env, jobject, jstring path)
{
    entry("unloadEffect", [&] { activeMixer->unloadEffect(text(env, path)); });
}
jfloat JNICALL nGetEffectsVolume(JNIEnv*, jobject)
{
    return entry("getEffectsVolume", jfloat(1), [] { return static_cast<jfloat>(activeMixer->effectsVolume()); });
}
void JNICALL nSetEffectsVolume(JNIEnv*, jobject, jfloat v)
{
    entry("setEffectsVolume", [&] { activeMixer->setEffectsVolume(v); });
}

#define NATIVE(name, signature, fn) {const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(fn)}
// Each signature must agree with its function's parameters after the first two:
// "(Ljava/lang/String;ZFFF)I" goes with jstring, jboolean, three jfloat and a jint result. The
// casts hide a mismatch from the compiler.
const JNINativeMethod kNatives[] = {
    NATIVE("playBackgroundMusic", "(Ljava/lang/String;Z)V", nPlayBackgroundMusic),
    NATIVE("playPathBackgroundMusic", "(Ljava/lang/String;Ljava/lang/String;Z)V", nPlayPathBackgroundMusic),
    NATIVE("stopBackgroundMusic", "(Z)V", nStopBackgroundMusic),
    NATIVE("pauseBackgroundMusic", "()V", nPauseBackgroundMusic),
    NATIVE("resumeBackgroundMusic", "()V", nResumeBackgroundMusic),
    NATIVE("rewindBackgroundMusic", "()V", nRewindBackgroundMusic),
    NATIVE("isBackgroundMusicPlaying", "()Z", nIsBackgroundMusicPlaying),
    NATIVE("getBackgroundMusicVolume", "()F", nGetBackgroundMusicVolume),
    NATIVE("setBackgroundMusicVolume", "(F)V", nSetBackgroundMusicVolume),
    NATIVE("playEffect", "(Ljava/lang/String;ZFFF)I", nPlayEffect),
    NATIVE("pauseEffect", "(I)V", nPauseEffect),
    NATIVE("pauseAllEffects", "()V", nPauseAllEffects),
    NATIVE("resumeEffect", "(I)V", nResumeEffect),
    NATIVE("resumeAllEffects", "()V", nResumeAllEffects),
    NATIVE("stopEffect", "(I)V", nStopEffect),
    NATIVE("stopAllEffects", "()V", nStopAllEffects),
    NATIVE("preloadEffect", "(Ljava/lang/String;)V", nPreloadEffect),
    NATIVE("unloadEffect", "(Ljava/lang/String;)V", nUnloadEffect),
    NATIVE("getEffectsVolume", "()F", nGetEffectsVolume),
    NATIVE("setEffectsVolume", "(F)V", nSetEffectsVolume),
};
#undef NATIVE

// Clears the exception after printing it, because most JNI calls are not allowed while one is
// pending. `error` is written only when there was one.
bool javaFailed(JNIEnv* env, std::string& error, const char* what)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    error = what;
    return true;
}

} // namespace

Audio::~Audio()
{
    // Closed first, so that the callback no longer runs when the mixer is destroyed.
    if (device_)
        SDL_CloseAudioDevice(device_);
    finishFile();
}

// Sets up the mixer, then the Java side if there is an `env`, then one output. A missing sound
// device is no error and the game runs on silently; false is for a failed Java setup or an output
// file that cannot be written.
bool Audio::start(JNIEnv* env, const AudioOptions& options, std::string& error)
{
    options_ = options;
    if (!options.enabled)
        return true;
    // Has to come before RegisterNatives, after which Java may call in.
    activeMixer = &mixer_;
    mixer_.setMaxEffectBytes(options.maxEffectBytes);
    if (env) {
        jclass backend = env->FindClass("org/quarnel/player/DesktopAudio");
        if (!backend || javaFailed(env, error, "the player's audio class is missing"))
            return error = "the player's audio class org.quarnel.player.DesktopAudio is missing", false;
        if (env->RegisterNatives(backend, kNatives, sizeof kNatives / sizeof kNatives[0]) != 0 ||
            javaFailed(env, error, "registering the audio natives failed"))
            return false;
        jmethodID make = env->GetMethodID(backend, "<init>", "()V");
        jobject instance = make ? env->NewObject(backend, make) : nullptr;
        jclass support = env->FindClass("org/quarnel/lib/QuarnelEngineSupport");
        jmethodID install = support ? env->GetStaticMethodID(support, "setAudioBackend", "(Lorg/quarnel/lib/AudioBackend;)V")
                                    : nullptr;
        if (!instance || !install || javaFailed(env, error, "installing the audio backend failed"))
            return error.empty() ? (error = "installing the audio backend failed", false) : false;
        env->CallStaticVoidMethod(support, install, instance);
        if (javaFailed(env, error, "installing the audio backend failed"))
            return false;
        env->DeleteLocalRef(instance);
        env->DeleteLocalRef(support);
        env->DeleteLocalRef(backend);
    }
    // An output file takes precedence over the device: with one, no device is opened and `advance`
    // drives the mix.
    if (!options.outFile.empty()) {
        file_ = std::fopen(options.outFile.c_str(), "wb");
        if (!file_)
            return error = "cannot write " + options.outFile + ": " + std::strerror(errno), false;
        unsigned char header[44];
        // Reserves the first 44 bytes; `write` replaces them with the real sizes.
        wavHeader(header, 0);
        std::fwrite(header, 1, sizeof header, file_);
    } else if (options.device) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            engine::log(1, "audio: no sound device (%s); the mix is dropped", SDL_GetError());
            // `device_` stays 0, so `advance` keeps mixing in game time and effects and music
            // still come to their ends.
            return true;
        }
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = Mixer::kRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        // In frames, so each callback covers about 23 ms.
        want.samples = 1024;
        want.callback = deviceCallback;
        want.userdata = &mixer_;
        SDL_AudioSpec have;
        // The final 0 allows no format changes: SDL converts for the hardware itself, so the
        // callback can count on stereo floats at the mixer's rate.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            engine::log(1, "audio: no sound device (%s); the mix is dropped", SDL_GetError());
            return true;
        }
        // SDL opens a device paused. Setting this before the device is released keeps the first
        // callback from waiting for a decode.
        mixer_.setRealtime(true);
        SDL_PauseAudioDevice(device_, 0);
    }
    return true;
}

// A paused device makes no callbacks, so the music and effects stand still with it.
void Audio::setDevicePaused(bool paused)
{
    if (device_)
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

// Drives the mix in game time when no device pulls it. The comparison is written so that a NaN
// step is refused too.
void Audio::advance(double dt)
{
    if (!options_.enabled || device_ || !(dt > 0))
        return;
    time_ += dt;
    // Rounded from the total time and not per step, so errors do not add up: steps of 1/128 s are
    // 344.53 frames and mix 345, 344 and 345.
    const uint64_t target = static_cast<uint64_t>(std::llround(time_ * Mixer::kRate));
    if (target <= mixedFrames_)
        return;
    const size_t frames = static_cast<size_t>(target - mixedFrames_);
    buffer_.resize(frames * 2);
    mixer_.mix(buffer_.data(), frames);
    mixedFrames_ = target;
    write(buffer_.data(), frames);
}

// Without a file or a recording the mix is dropped here, after the mixer has moved on.
void Audio::write(const float* samples, size_t frames)
{
    if (!file_ && !options_.record)
        return;
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i)
        pcm[i] = toInt16(samples[i]);
    if (options_.record)
        recorded_.insert(recorded_.end(), pcm.begin(), pcm.end());
    if (file_) {
        std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), file_);
        fileFrames_ += static_cast<uint32_t>(frames);
        // The header is kept current, so a game that ends the process leaves a whole file.
        unsigned char header[44];
        wavHeader(header, fileFrames_);
        // The end is remembered and restored, so the next samples follow the last ones and do not
        // overwrite the start.
        long end = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof header, file_);
        std::fseek(file_, end, SEEK_SET);
        std::fflush(file_);
    }
}

// Clearing the pointer makes a second call, such as the destructor's, do nothing.
void Audio::finishFile()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

// The loudest sample of either side between two times in seconds, as a share of full scale. It
// reads the recording, so without `options_.record` it is 0; times outside the recording are cut
// to it.
double Audio::peak(double from, double to) const
{
    const size_t total = recorded_.size() / 2;
    size_t a = static_cast<size_t>(std::max(0.0, from) * Mixer::kRate);
    size_t b = std::min(total, static_cast<size_t>(std::max(0.0, to) * Mixer::kRate));
    int best = 0;
    for (size_t i = a; i < b; ++i)
        best = std::max({best, std::abs(static_cast<int>(recorded_[i * 2])), std::abs(static_cast<int>(recorded_[i * 2 + 1]))});
    return best / 32767.0;
}

// The largest step between neighbouring samples of one side, which shows clicks. It can reach 2,
// from -32767 to 32767.
double Audio::jump(double from, double to) const
{
    const size_t total = recorded_.size() / 2;
    size_t a = static_cast<size_t>(std::max(0.0, from) * Mixer::kRate);
    size_t b = std::min(total, static_cast<size_t>(std::max(0.0, to) * Mixer::kRate));
    int best = 0;
    for (size_t i = std::max<size_t>(a, 1); i < b; ++i) // from the step into the first sample
        for (size_t c = 0; c < 2; ++c)
            best = std::max(best, std::abs(recorded_[i * 2 + c] - recorded_[(i - 1) * 2 + c]));
    return best / 32767.0;
}

// Counts samples, not frames, so a frame at full scale on both sides counts twice. A sample of
// exactly full scale counts as well.
size_t Audio::clipped(double from, double to) const
{
    const size_t total = recorded_.size() / 2;
    size_t a = static_cast<size_t>(std::max(0.0, from) * Mixer::kRate);
    size_t b = std::min(total, static_cast<size_t>(std::max(0.0, to) * Mixer::kRate));
    size_t count = 0;
    for (size_t i = a * 2; i < b * 2; ++i)
        count += recorded_[i] >= 32767 || recorded_[i] <= -32767;
    return count;
}

// Overwrites the static fields of android.os.Build that Java code reads as the device's data.
// False means there is no `env`, or a class or field is missing.
bool setDeviceInfo(JNIEnv* env, const std::string& model, int sdk, const std::string& release)
{
    if (!env)
        return false;
    jclass build = env->FindClass("android/os/Build");
    jclass version = env->FindClass("android/os/Build$VERSION");
    if (!build || !version) {
        // A failed lookup leaves a Java exception pending, which would disturb the caller's next
        // JNI call.
        env->ExceptionClear();
        return false;
    }
    jfieldID modelField = env->GetStaticFieldID(build, "MODEL", "Ljava/lang/String;");
    jfieldID sdkField = env->GetStaticFieldID(version, "SDK_INT", "I");
    jfieldID releaseField = env->GetStaticFieldID(version, "RELEASE", "Ljava/lang/String;");
    if (!modelField || !sdkField || !releaseField) {
        env->ExceptionClear();
        return false;
    }
    jstring m = engine::JniHelper::newString(env, model);
    jstring r = engine::JniHelper::newString(env, release);
    env->SetStaticObjectField(build, modelField, m);
    env->SetStaticIntField(version, sdkField, sdk);
    env->SetStaticObjectField(version, releaseField, r);
    env->DeleteLocalRef(m);
    env->DeleteLocalRef(r);
    env->DeleteLocalRef(build);
    env->DeleteLocalRef(version);
    return true;
}

} // namespace player
