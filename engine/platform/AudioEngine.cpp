// The audio engine's calls to the host (static methods of its engine-support class) and the choice
// of the effect player.
#include "engine/platform/AudioEngine.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"

#include <cstring>

namespace engine {

namespace {

// Forwards music and effect requests to static Java methods through JNI. Each host call goes
// through a HostCall, which looks the method up, carries its arguments and frees the local
// references when it goes out of scope. Music always goes to the host, while effects go to a
// native player if the constructor opened one for this device. File names are first resolved to
// full paths and lose a leading "assets/". A missing method or a Java exception turns into a
// neutral result instead of reaching the caller.
const char kAssetsPrefix[] = "assets/";

// One static method of the host's class; false when there is no VM or no such method (the caller
// then does nothing). The class reference is released by the destructor.
struct HostCall {
    // The info may be used only when found is true. The method name is kept as a pointer, not
    // copied, so it has to outlive the call; the callers pass literals.
    HostCall(const char* method, const char* signature)
    {
        found = JniHelper::getStaticMethodInfo(info, AudioEngine::kHostClass, method, signature);
        where = method;
    }
    // Local references are otherwise freed only when native code returns to Java, so a
    // long-running native caller would pile them up.
    ~HostCall()
    {
        releaseStrings();
        if (found)
            info.env->DeleteLocalRef(info.classID);
    }
    // A copy would delete the same local references a second time.
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

    JNIEnv* env() const { return info.env; }
    // A Java string of `text` (at most two per call), released by the destructor.
    jstring string(const std::string& text)
    {
        jstring s = JniHelper::newString(info.env, text);
        // A failed conversion is not recorded, so the array holds only references that can be
        // deleted; callers test the result before using it.
        if (s)
            strings[count++] = s;
        return s;
    }
    // True when the call just made threw; its return value must then be ignored. To be asked
    // straight after the call, before further JNI work.
    bool failed() { return JniHelper::checkException(info.env, where); }

    JniMethodInfo info;
    bool found = false;
    const char* where;
    jstring strings[2] = {};
    int count = 0;

    void releaseStrings()
    {
        for (int i = 0; i < count; ++i)
            info.env->DeleteLocalRef(strings[i]);
        // Makes a second release harmless: the destructor calls this again after callers that
        // released early.
        count = 0;
    }
};

void callVoid(const char* method)
{
    // The signature is part of the lookup: a host method of the same name with other parameters or
    // another return type is not found.
    HostCall call(method, "()V");
    if (!call.found)
        return;
    call.env()->CallStaticVoidMethod(call.info.classID, call.info.methodID);
    call.failed();
}

void callVoidInt(const char* method, unsigned id)
{
    HostCall call(method, "(I)V");
    if (!call.found)
        return;
    // The cast keeps the 32 bits of the id and gives the variadic call the type that "I" stands
    // for.
    call.env()->CallStaticVoidMethod(call.info.classID, call.info.methodID, static_cast<jint>(id));
    call.failed();
}

void callVoidFloat(const char* method, float value)
{
    HostCall call(method, "(F)V");
    if (!call.found)
        return;
    call.env()->CallStaticVoidMethod(call.info.classID, call.info.methodID, static_cast<jfloat>(value));
    call.failed();
}

void callVoidString(const char* method, const std::string& text)
{
    HostCall call(method, "(Ljava/lang/String;)V");
    if (!call.found)
        return;
    jstring s = call.string(text);
    // Without the Java string the host is not called at all, rather than being handed null.
    if (s) {
        call.env()->CallStaticVoidMethod(call.info.classID, call.info.methodID, s);
        call.failed();
    }
    call.releaseStrings();
}

float callFloat(const char* method, float fallback)
{
    HostCall call(method, "()F");
    if (!call.found)
        return fallback;
    jfloat value = call.env()->CallStaticFloatMethod(call.info.classID, call.info.methodID);
    // The fallback covers both a missing method and one that threw, so callers cannot tell these
    // from a real answer of the same value.
    return call.failed() ? fallback : value;
}

bool callBoolean(const char* method)
{
    HostCall call(method, "()Z");
    if (!call.found)
        return false;
    jboolean value = call.env()->CallStaticBooleanMethod(call.info.classID, call.info.methodID);
    // The exception check comes first, since the value means nothing after a throw. Failure reads
    // as false.
    return !call.failed() && value == JNI_TRUE;
}

// The static field of android/os/Build$VERSION, or the fallback when it cannot be read.
int buildSdkLevel(JNIEnv* env)
{
    if (!env)
        return 0;
    jclass cls = env->FindClass(AudioEngine::kBuildVersionClass);
    // The exception is checked before the null test on purpose: a failed FindClass leaves one
    // pending, and most JNI calls are not allowed until it is dealt with.
    if (JniHelper::checkException(env, "Build$VERSION") || !cls)
        return 0;
    jint value = 0;
    jfieldID field = env->GetStaticFieldID(cls, "SDK_INT", "I");
    // If the field is missing or the lookup threw, the value stays 0, and the class reference is
    // still released below.
    if (!JniHelper::checkException(env, "SDK_INT") && field)
        value = env->GetStaticIntField(cls, field);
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
        // Copied into a C++ string before the Java reference is deleted.
        release = JniHelper::toStdString(env, text);
        if (text)
            env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(cls);
    return release;
}

std::string deviceModel()
{
    HostCall call("getDeviceModel", "()Ljava/lang/String;");
    if (!call.found)
        return std::string();
    auto text = static_cast<jstring>(call.env()->CallStaticObjectMethod(call.info.classID, call.info.methodID));
    // After a throw the returned reference is not to be used, so the model is reported as empty.
    if (call.failed())
        return std::string();
    std::string model = JniHelper::toStdString(call.env(), text);
    // HostCall tracks only the strings it made itself, so a returned one is released by hand.
    if (text)
        call.env()->DeleteLocalRef(text);
    return model;
}

} // namespace

AudioEngine* AudioEngine::getInstance()
{
    // Made on first use, and the constructor already asks the host about the device. The VM should
    // therefore be available by then, or no model or release is read and effects stay with the
    // host.
    static AudioEngine* engine = new AudioEngine(); // lives for the process
    return engine;
}

AudioEngine::AudioEngine()
{
    chooseEffectPlayer();
}

bool AudioEngine::wantsNativeEffectPlayer(const std::string& model, const std::string& release, int sdk)
{
    // Exact matches: SDK 21 counts only with release "5.0.1", not "5.0", while "4.3" counts on any
    // model but "4.3.1" does not. The listed model counts whatever its release.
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
        // From here on nativeEffects_ decides the route of each effect call. If it is null,
        // effects go to the host.
        nativeEffects_ = audio_platform::openNativeEffectPlayer();
    }
}

std::string AudioEngine::stripAssetsPrefix(std::string fullPath)
{
    // The size less one leaves out the terminating zero, so seven characters are compared and cut:
    // "assets/sfx/a.ogg" becomes "sfx/a.ogg". A path with "assets/" further in is left alone.
    if (fullPath.compare(0, sizeof kAssetsPrefix - 1, kAssetsPrefix) == 0)
        fullPath.erase(0, sizeof kAssetsPrefix - 1);
    return fullPath;
}

std::string AudioEngine::hostPath(const char* path)
{
    // Music and effects share this step, so the same file name reaches either player in the same
    // form. A null path is looked up as an empty name.
    return stripAssetsPrefix(FileUtils::getInstance().fullPathForFilename(path ? path : ""));
}

void AudioEngine::playBackgroundMusic(const char* path, bool loop)
{
    if (!path)
        return;
    HostCall call("playBackgroundMusic", "(Ljava/lang/String;Z)V");
    if (!call.found)
        return;
    // The path is resolved only after the host method was found, so a missing method costs no file
    // lookup.
    if (jstring s = call.string(hostPath(path))) {
        call.env()->CallStaticVoidMethod(call.info.classID, call.info.methodID, s, static_cast<jboolean>(loop));
        call.failed();
    }
    call.releaseStrings();
}

void AudioEngine::playPathBackgroundMusic(const char* path, const char* extra, bool loop)
{
    if (!path)
        return;
    std::string resolved = hostPath(path);
    HostCall call("playPathBackgroundMusic", "(Ljava/lang/String;Ljava/lang/String;Z)V");
    if (!call.found)
        return;
    jstring s = call.string(resolved);
    // A null extra is sent as an empty string, so Java gets a string object in both places. These
    // two fill the room HostCall has for strings.
    jstring e = call.string(extra ? extra : "");
    if (s && e) {
        call.env()->CallStaticVoidMethod(call.info.classID, call.info.methodID, s, e, static_cast<jboolean>(loop));
        call.failed();
    }
    call.releaseStrings();
}

void AudioEngine::stopBackgroundMusic(bool releaseData)
{
    HostCall call("stopBackgroundMusic", "(Z)V");
    if (!call.found)
        return;
    // The flag is passed on as it is; what releasing involves is up to the host.
    call.env()->CallStaticVoidMethod(call.info.classID, call.info.methodID, static_cast<jboolean>(releaseData));
    call.failed();
}

void AudioEngine::pauseBackgroundMusic() { callVoid("pauseBackgroundMusic"); }
void AudioEngine::resumeBackgroundMusic() { callVoid("resumeBackgroundMusic"); }
void AudioEngine::rewindBackgroundMusic() { callVoid("rewindBackgroundMusic"); }
// Also false when the host cannot be asked, so false does not prove that the music has stopped.
bool AudioEngine::isBackgroundMusicPlaying() { return callBoolean("isBackgroundMusicPlaying"); }
// Reports 1.0 when the host gives no answer.
float AudioEngine::getBackgroundMusicVolume() { return callFloat("getBackgroundMusicVolume", 1.0f); }
void AudioEngine::setBackgroundMusicVolume(float volume) { callVoidFloat("setBackgroundMusicVolume", volume); }

unsigned AudioEngine::playEffect(const char* path, bool loop, float pitch, float pan, float gain)
{
    if (!path)
        return 0;
    std::string resolved = hostPath(path);
    // The native player's id is returned unchanged; the range check at the end applies to host ids
    // only.
    if (nativeEffects_)
        return nativeEffects_->playEffect(resolved.c_str(), loop, pitch, pan, gain);
    HostCall call("playEffect", "(Ljava/lang/String;ZFFF)I");
    if (!call.found)
        return 0;
    jint id = 0;
    if (jstring s = call.string(resolved)) {
        id = call.env()->CallStaticIntMethod(call.info.classID, call.info.methodID, s, static_cast<jboolean>(loop),
                                             static_cast<jfloat>(pitch), static_cast<jfloat>(pan),
                                             static_cast<jfloat>(gain));
        // A throw leaves no usable id, so the effect is reported as not started.
        if (call.failed())
            id = 0;
    }
    call.releaseStrings();
    // 0 means that no effect was started. Negative ids are folded into it, as a plain cast would
    // turn -1 into 4294967295.
    return id > 0 ? static_cast<unsigned>(id) : 0;
}

void AudioEngine::pauseEffect(unsigned id)
{
    // Ids belong to the player that gave them out, so this has to take the same route as
    // playEffect. The other calls that take an id follow the same rule.
    if (nativeEffects_)
        return nativeEffects_->pauseEffect(id);
    callVoidInt("pauseEffect", id);
}

void AudioEngine::pauseAllEffects()
{
    // Only the active player is told; the host is not called as well.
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
    // Resolved just as in playEffect, so a preloaded effect is known by the same path when it is
    // played.
    std::string resolved = hostPath(path);
    if (nativeEffects_)
        return nativeEffects_->preloadEffect(resolved.c_str());
    callVoidString("preloadEffect", resolved);
}

void AudioEngine::unloadEffect(const char* path)
{
    if (!path)
        return;
    // Takes the same name as preloadEffect and resolves it again, so the path matches as long as
    // the file lookup gives the same answer.
    std::string resolved = hostPath(path);
    if (nativeEffects_)
        return nativeEffects_->unloadEffect(resolved.c_str());
    callVoidString("unloadEffect", resolved);
}

float AudioEngine::getEffectsVolume()
{
    if (nativeEffects_)
        return nativeEffects_->getEffectsVolume();
    // As with the music volume, 1.0 stands in when the host cannot answer.
    return callFloat("getEffectsVolume", 1.0f);
}

void AudioEngine::setEffectsVolume(float volume)
{
    // The value goes on without clamping, to the native player or the host; limiting the range is
    // left to the receiver.
    if (nativeEffects_)
        return nativeEffects_->setEffectsVolume(volume);
    callVoidFloat("setEffectsVolume", volume);
}

} // namespace engine
