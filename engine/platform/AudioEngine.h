// The audio engine: background music and sound effects, played by the host. Music always goes to
// the host's engine-support class through JNI; effects go there too, unless the native effect
// player was chosen when the engine was created (certain devices and releases, see
// chooseEffectPlayer) and its initialisation succeeded. Without a VM (a desktop run without Java)
// every call does nothing. Game thread only.
#pragma once

#include <memory>
#include <string>

namespace engine {

// The native effect player (OpenSL ES on a device). Each platform file says whether it has one.
class NativeEffectPlayer {
public:
    virtual ~NativeEffectPlayer() = default;
    virtual unsigned playEffect(const char* fullPath, bool loop, float pitch, float pan, float gain) = 0;
    virtual void pauseEffect(unsigned id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeEffect(unsigned id) = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void preloadEffect(const char* fullPath) = 0;
    virtual void unloadEffect(const char* fullPath) = 0;
    virtual float getEffectsVolume() = 0;
    virtual void setEffectsVolume(float volume) = 0;
};

class AudioEngine {
public:
    // The engine, created on first use (which decides the effect player); lives for the process.
    static AudioEngine* getInstance();
    static AudioEngine* sharedEngine() { return getInstance(); }

    // The host's class and the device's build information, as JNI names them.
    static constexpr const char* kHostClass = "org/quarnel/lib/QuarnelEngineSupport";
    static constexpr const char* kBuildVersionClass = "android/os/Build$VERSION";

    // Whether the device gets the native effect player: SDK level 21 with release "5.0.1", the model
    // "GT-I9100", or release "4.3".
    static bool wantsNativeEffectPlayer(const std::string& model, const std::string& release, int sdk);
    // The path the host is given: the full path, without a leading "assets/" (the host plays packaged
    // files by their path inside the package).
    static std::string hostPath(const char* path);
    // `fullPath` without "assets/" at its start (only there).
    static std::string stripAssetsPrefix(std::string fullPath);

    void playBackgroundMusic(const char* path, bool loop = false);
    // The host's path-based music call; `extra` is passed on unchanged.
    void playPathBackgroundMusic(const char* path, const char* extra, bool loop);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);

    // The id of the playing effect, 0 when it cannot be played.
    unsigned playEffect(const char* path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    void pauseEffect(unsigned id);
    void pauseAllEffects();
    void resumeEffect(unsigned id);
    void resumeAllEffects();
    void stopEffect(unsigned id);
    void stopAllEffects();
    void preloadEffect(const char* path);
    void unloadEffect(const char* path);
    float getEffectsVolume();
    void setEffectsVolume(float volume);

    // Always false, also where effects go to the native effect player.
    bool isUseOpenSL() const { return false; }
    // Whether effects go to the native effect player (decided once, at creation).
    bool usesNativeEffectPlayer() const { return nativeEffects_ != nullptr; }

private:
    AudioEngine();
    void chooseEffectPlayer();

    std::unique_ptr<NativeEffectPlayer> nativeEffects_;
};

namespace audio_platform {
// A line of the platform's log under `tag` at debug priority (the device's log; the engine log
// elsewhere, as "tag: text").
void debugLog(const char* tag, const char* text);
// The native effect player, or null when it does not initialise (or the platform has none).
std::unique_ptr<NativeEffectPlayer> openNativeEffectPlayer();
} // namespace audio_platform

} // namespace engine
