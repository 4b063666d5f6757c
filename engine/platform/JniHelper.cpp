// The Java VM, per-thread environments, cached class lookups and the UTF-8/UTF-16 conversions
// between native text and Java strings.
#include "engine/platform/JniHelper.h"

#include "engine/base/Log.h"
#include "util/utf_codec.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace engine {

namespace {
// Keeps the process-wide Java VM pointer and, on top of it, turns names into callable Java methods
// and text into Java strings and back. A static method lookup gets the calling thread's
// environment, then the class, then the method id, the last two through caches that share one
// mutex. The VM has to be stored first, since without it getEnv returns null and the lookup fails.
// Calls that can leave a Java exception pending go through checkException, which logs and clears
// it so that the next JNI call starts with none.
std::atomic<JavaVM*> javaVM{nullptr};

// Global references to looked-up classes and the method ids found in them, kept for the process.
// Never destroyed: a detached worker may still look a method up while the process exits.
std::mutex& cacheMutex = *new std::mutex();
std::unordered_map<std::string, jclass>& classCache = *new std::unordered_map<std::string, jclass>();
std::unordered_map<std::string, jmethodID>& methodCache = *new std::unordered_map<std::string, jmethodID>();

// Returns a global reference owned by the cache, so callers must not delete it. Failures are not
// stored, and a later call searches again.
jclass cachedClass(JNIEnv* env, const char* className)
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto found = classCache.find(className);
    if (found != classCache.end())
        return found->second;
    jclass local = env->FindClass(className);
    // This runs with cacheMutex held. It does not deadlock because checkException finds Throwable
    // with FindClass directly and never enters the caches.
    if (JniHelper::checkException(env, className) || !local)
        return nullptr;
    // A local reference ends with the native call that made it and is valid on one thread only;
    // the cache needs one that outlives both.
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!global)
        return nullptr;
    classCache.emplace(className, global);
    return global;
}

jmethodID cachedStaticMethod(JNIEnv* env, jclass cls, const char* className, const char* methodName,
                             const char* signature)
{
    // The signature is part of the key, so overloads get separate entries: name "f" in class "a/B"
    // gives "a/B.f(I)V" and "a/B.f()V". The ids stay valid because classCache keeps the class
    // loaded.
    std::string key = std::string(className) + '.' + methodName + signature;
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto found = methodCache.find(key);
    if (found != methodCache.end())
        return found->second;
    jmethodID method = env->GetStaticMethodID(cls, methodName, signature);
    if (JniHelper::checkException(env, key.c_str()) || !method)
        return nullptr;
    methodCache.emplace(key, method);
    return method;
}
} // namespace

void JniHelper::setJavaVM(JavaVM* vm)
{
    javaVM.store(vm);
}

JavaVM* JniHelper::getJavaVM()
{
    return javaVM.load();
}

bool JniHelper::attachCurrentThread(JavaVM* vm, JNIEnv** env)
{
#ifdef __ANDROID__
    return vm->AttachCurrentThread(env, nullptr) == JNI_OK;
#else
    return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr) == JNI_OK;
#endif
}

JNIEnv* JniHelper::getEnv()
{
    JavaVM* vm = javaVM.load();
    if (!vm)
        return nullptr;
    JNIEnv* env = nullptr;
    jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    // The thread stays attached after this, so later calls take the JNI_OK path. A native thread
    // attached here has to call detachCurrentThread before it ends.
    if (status == JNI_EDETACHED) {
        if (!attachCurrentThread(vm, &env)) {
            log(1, "jni: failed to attach the current thread");
            return nullptr;
        }
    } else if (status != JNI_OK) {
        log(1, "jni: failed to get the environment (%d)", static_cast<int>(status));
        return nullptr;
    }
    return env;
}

void JniHelper::detachCurrentThread()
{
    if (JavaVM* vm = javaVM.load())
        vm->DetachCurrentThread();
}

bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature)
{
    // Cleared first, so a failed lookup leaves null fields and not those of an earlier one.
    info = JniMethodInfo();
    JNIEnv* env = getEnv();
    if (!env)
        return false;
    jclass cls = cachedClass(env, className);
    if (!cls) {
        log(1, "jni: class %s not found", className);
        return false;
    }
    jmethodID method = cachedStaticMethod(env, cls, className, methodName, signature);
    if (!method) {
        log(1, "jni: static method %s.%s%s not found", className, methodName, signature);
        return false;
    }
    // The caller deletes classID after its call, so it gets a reference of its own; deleting the
    // cached global one would break later lookups.
    auto local = static_cast<jclass>(env->NewLocalRef(cls));
    if (!local)
        return false;
    info.env = env;
    info.classID = local;
    info.methodID = method;
    return true;
}

bool JniHelper::checkException(JNIEnv* env, const char* where)
{
    if (!env || !env->ExceptionCheck())
        return false;
    jthrowable thrown = env->ExceptionOccurred();
    // The throwable is fetched before the clear, which would lose it, and the clear comes before
    // the FindClass and toString calls below, which may not run with an exception pending.
    env->ExceptionClear();
    std::string text = "(unknown)";
    if (thrown) {
        // Throwable.toString gives the class and the message; it may throw in turn, which is dropped.
        jclass throwableClass = env->FindClass("java/lang/Throwable");
        jmethodID toStringId =
            throwableClass ? env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;") : nullptr;
        if (toStringId) {
            auto description = static_cast<jstring>(env->CallObjectMethod(thrown, toStringId));
            if (env->ExceptionCheck())
                env->ExceptionClear();
            else if (description)
                text = toStdString(env, description);
            if (description)
                env->DeleteLocalRef(description);
        }
        // Catches a failed lookup of Throwable or toString; the text then stays "(unknown)", and
        // the function still returns with nothing pending.
        if (env->ExceptionCheck())
            env->ExceptionClear();
        if (throwableClass)
            env->DeleteLocalRef(throwableClass);
        env->DeleteLocalRef(thrown);
    }
    log(1, "jni: exception in %s: %s", where ? where : "?", text.c_str());
    return true;
}

jstring JniHelper::newString(JNIEnv* env, const char* utf8, size_t length)
{
    if (!env)
        return nullptr;
    // Goes through UTF-16 because JNI's NewStringUTF expects modified UTF-8, which encodes
    // characters beyond U+FFFF differently. U+1F600, four bytes in UTF-8, becomes two units here,
    // and the count given to NewString is in units.
    const std::u16string units = utf8 ? utf::utf8ToUtf16(utf8, length) : std::u16string();
    jstring result = env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (checkException(env, "NewString"))
        return nullptr;
    return result;
}

jstring JniHelper::newString(JNIEnv* env, const std::string& utf8)
{
    return newString(env, utf8.data(), utf8.size());
}

std::string JniHelper::toStdString(JNIEnv* env, jstring text)
{
    if (!env || !text)
        return std::string();
    // The length is in UTF-16 units and has to travel with the pointer, since GetStringChars does
    // not promise a terminating zero.
    const jsize count = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units) {
        checkException(env, "GetStringChars");
        return std::string();
    }
    static_assert(sizeof(jchar) == sizeof(char16_t), "a Java char is one UTF-16 unit");
    std::string out = utf::utf16ToUtf8(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(count));
    env->ReleaseStringChars(text, units);
    return out;
}

void logNativeEntryFailure(const char* entry, const char* what) noexcept
{
    // The function is noexcept and runs inside guardNativeEntry's catch handlers, so an exception
    // leaving it would end the process.
    try {
        if (what)
            log(1, "jni: %s: %s", entry ? entry : "?", what);
        else
            log(1, "jni: %s: unknown exception", entry ? entry : "?");
    } catch (...) {
        // a log sink that throws cannot be told either
    }
}

} // namespace engine
