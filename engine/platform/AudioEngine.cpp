// The audio engine's calls to the host (static methods of its engine-support class) and the choice
// of the effect player.
#include "engine/platform/AudioEngine.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/HostCall.h"
#include "engine/platform/JniHelper.h"

#include <cstring>

namespace engine {

namespace {

// Plays music through static methods of the host's Java class, and sound effects either there or
// through a native player. The constructor makes that choice once, from the device model and the
// Android release, and the effect methods then test nativeEffects_ to pick their route. File paths
// go through hostPath first, so both routes get the same resolved form. The small helpers pair a
// method name with the JNI signature for its argument and result types.
const char kAssetsPrefix[] = "assets/";

// A static method of the host's engine-support class.
HostMethod hostMethod(const char* name, const char* signature)
{
    return HostMethod{AudioEngine::kHostClass, name, signature};
}

void callVoid(const char* method)
{
    callHost<void>(hostMethod(method, "()V"));
}

void callVoidInt(const char* method, unsigned id)
{
    callHost<void>(hostMethod(method, "(I)V"), static_cast<int>(id));
}

void callVoidFloat(const char* method, float value)
{
    callHost<void>(hostMethod(method, "(F)V"), value);
}

void callVoidString(const char* method, const std::string& text)
{
    callHost<void>(hostMethod(method, "(Ljava/lang/String;)V"), text);
}

// The fallback stands in when the host call yields no value.
float callFloat(const char* method, float fallback)
{
    return callHost<jfloat>(hostMethod(method, "()F")).value_or(fallback);
}

bool callBoolean(const char* method)
{
    return callHost<jboolean>(hostMethod(method, "()Z")).value_or(false);
}

// The static field of android/os/Build$VERSION, or the fallback when it cannot be read.
int buildSdkLevel(JNIEnv* env)
{
    if (!env)
        return 0;
    jclass cls = env->FindClass(AudioEngine::kBuildVersionClass);
    // A failed FindClass or GetStaticFieldID leaves a Java exception pending, and most JNI calls
    // are not allowed in that state, so the check comes before anything else.
    if (JniHelper::checkException(env, "Build$VERSION") || !cls)
        return 0;
    jint value = 0;
    jfieldID field = env->GetStaticFieldID(cls, "SDK_INT", "I");
    if (!JniHelper::checkException(env, "SDK_INT") && field)
        value = env->GetStaticIntField(cls, field);
    // Native code can run long before it returns to Java, which is when local references would be
    // freed, so they are released by hand.
    env->DeleteLocalRef(cls);
    return value;
}

std::string buildRelease(JNIEnv* env)
{
    if (!env)
        return std::string();
    jclass cls = env->FindClass(AudioEngine::kBuildVersionClass);
    if (JniHelper::checkException(env, "Build$VERSION") || !cls)
        return std::string();
    std::string release;
    jfieldID field = env->GetStaticFieldID(cls, "RELEASE", "Ljava/lang/String;");
    if (!JniHelper::checkException(env, "RELEASE") && field) {
        auto text = static_cast<jstring>(env->GetStaticObjectField(cls, field));
        // Copied into a C++ string before the Java reference is deleted below.
        release = JniHelper::toStdString(env, text);
        if (text)
            env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(cls);
    return release;
}

std::string deviceModel()
{
    return callHost<JavaString>(hostMethod("getDeviceModel", "()Ljava/lang/String;")).value_or(std::string());
}

} // namespace

// The first call constructs the engine, which already queries the host for the device model, so
// the Java side must be reachable by then. Later calls return the same object.
AudioEngine* AudioEngine::getInstance()
{
    static AudioEngine* engine = new AudioEngine(); // lives for the process
    return engine;
}

AudioEngine::AudioEngine()
{
    chooseEffectPlayer();
}

// Matches are exact. Release 4.3 qualifies on any model, but 4.3.1 does not; 5.0.1 needs level 21
// as well; the listed model qualifies on any release.
bool AudioEngine::wantsNativeEffectPlayer(const std::string& model, const std::string& release, int sdk)
{
    return (sdk == 21 && release == "5.0.1") || model == "GT-I9100" || release == "4.3";
}

void AudioEngine::chooseEffectPlayer()
{
    std::string model = deviceModel();
    audio_platform::debugLog("Device Model", model.c_str());
    JNIEnv* env = JniHelper::getEnv();
    std::string release = buildRelease(env);
    audio_platform::debugLog("Device Model", ("-----------" + release).c_str());
    int sdk = buildSdkLevel(env);
    if (wantsNativeEffectPlayer(model, release, sdk)) {
        audio_platform::debugLog("Device Model", ("-----------load " + release).c_str());
        // When this is not reached, or gives null, the effect methods call the host instead.
        nativeEffects_ = audio_platform::openNativeEffectPlayer();
    }
}

// The size of the array includes its terminating zero, so 1 is subtracted to compare 7 characters:
// "assets/sfx/hit.ogg" becomes "sfx/hit.ogg". A shorter or empty path does not match and comes
// back unchanged.
std::string AudioEngine::stripAssetsPrefix(std::string fullPath)
{
    if (fullPath.compare(0, sizeof kAssetsPrefix - 1, kAssetsPrefix) == 0)
        fullPath.erase(0, sizeof kAssetsPrefix - 1);
    return fullPath;
}

std::string AudioEngine::hostPath(const char* path)
{
    return stripAssetsPrefix(FileUtils::getInstance().fullPathForFilename(path ? path : ""));
}

void AudioEngine::playBackgroundMusic(const char* path, bool loop)
{
    if (!path)
        return;
    callHost<void>(hostMethod("playBackgroundMusic", "(Ljava/lang/String;Z)V"), hostPath(path), loop);
}

void AudioEngine::playPathBackgroundMusic(const char* path, const char* extra, bool loop)
{
    if (!path)
        return;
    // Only the first path is resolved; the extra string is passed as given, with null turned into
    // an empty one so that Java receives a string.
    callHost<void>(hostMethod("playPathBackgroundMusic", "(Ljava/lang/String;Ljava/lang/String;Z)V"), hostPath(path),
                   extra ? extra : "", loop);
}

void AudioEngine::stopBackgroundMusic(bool releaseData)
{
    callHost<void>(hostMethod("stopBackgroundMusic", "(Z)V"), releaseData);
}

void AudioEngine::pauseBackgroundMusic() { callVoid("pauseBackgroundMusic"); }
void AudioEngine::resumeBackgroundMusic() { callVoid("resumeBackgroundMusic"); }
void AudioEngine::rewindBackgroundMusic() { callVoid("rewindBackgroundMusic"); }
bool AudioEngine::isBackgroundMusicPlaying() { return callBoolean("isBackgroundMusicPlaying"); }
float AudioEngine::getBackgroundMusicVolume() { return callFloat("getBackgroundMusicVolume", 1.0f); }
void AudioEngine::setBackgroundMusicVolume(float volume) { callVoidFloat("setBackgroundMusicVolume", volume); }

// Returns the id that the pause, resume and stop calls take, or 0 when nothing was started through
// the host. Ids belong to the player that issued them, which is why those calls test
// nativeEffects_ in the same way.
unsigned AudioEngine::playEffect(const char* path, bool loop, float pitch, float pan, float gain)
{
    if (!path)
        return 0;
    std::string resolved = hostPath(path);
    if (nativeEffects_)
        return nativeEffects_->playEffect(resolved.c_str(), loop, pitch, pan, gain);
    jint id = callHost<jint>(hostMethod("playEffect", "(Ljava/lang/String;ZFFF)I"), resolved, loop, pitch, pan, gain)
                  .value_or(0);
    // A negative id from the host would turn into a huge unsigned number, so it is reported as 0.
    return id > 0 ? static_cast<unsigned>(id) : 0;
}

void AudioEngine::pauseEffect(unsigned id)
{
    if (nativeEffects_)
        return nativeEffects_->pauseEffect(id);
    callVoidInt("pauseEffect", id);
}

void AudioEngine::pauseAllEffects()
{
    if (nativeEffects_)
        return nativeEffects_->pauseAllEffects();
    callVoid("pauseAllEffects");
}

void AudioEngine::resumeEffect(unsigned id)
{
    if (nativeEffects_)
        return nativeEffects_->resumeEffect(id);
    callVoidInt("resumeEffect", id);
}

void AudioEngine::resumeAllEffects()
{
    if (nativeEffects_)
        return nativeEffects_->resumeAllEffects();
    callVoid("resumeAllEffects");
}

void AudioEngine::stopEffect(unsigned id)
{
    if (nativeEffects_)
        return nativeEffects_->stopEffect(id);
    callVoidInt("stopEffect", id);
}

void AudioEngine::stopAllEffects()
{
    if (nativeEffects_)
        return nativeEffects_->stopAllEffects();
    callVoid("stopAllEffects");
}

void AudioEngine::preloadEffect(const char* path)
{
    if (!path)
        return;
    // Preloading, playing and unloading resolve the path alike, so one file name leads to the same
    // string in all three.
    std::string resolved = hostPath(path);
    if (nativeEffects_)
        return nativeEffects_->preloadEffect(resolved.c_str());
    callVoidString("preloadEffect", resolved);
}

void AudioEngine::unloadEffect(const char* path)
{
    if (!path)
        return;
    std::string resolved = hostPath(path);
    if (nativeEffects_)
        return nativeEffects_->unloadEffect(resolved.c_str());
    callVoidString("unloadEffect", resolved);
}

float AudioEngine::getEffectsVolume()
{
    if (nativeEffects_)
        return nativeEffects_->getEffectsVolume();
    // Full volume is assumed when the host gives no answer, as for the music.
    return callFloat("getEffectsVolume", 1.0f);
}

void AudioEngine::setEffectsVolume(float volume)
{
    if (nativeEffects_)
        return nativeEffects_->setEffectsVolume(volume);
    callVoidFloat("setEffectsVolume", volume);
}

} // namespace engine
