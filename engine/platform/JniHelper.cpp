// The Java VM, per-thread environments, cached class lookups and the UTF-8/UTF-16 conversions
// between native text and Java strings.
#include "engine/platform/JniHelper.h"

#include "engine/base/Log.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {
std::atomic<JavaVM*> javaVM{nullptr};

// Global references to looked-up classes and the method ids found in them, kept for the process.
// Never destroyed: a detached worker may still look a method up while the process exits.
std::mutex& cacheMutex = *new std::mutex();
std::unordered_map<std::string, jclass>& classCache = *new std::unordered_map<std::string, jclass>();
std::unordered_map<std::string, jmethodID>& methodCache = *new std::unordered_map<std::string, jmethodID>();

jclass cachedClass(JNIEnv* env, const char* className)
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto found = classCache.find(className);
    if (found != classCache.end())
        return found->second;
    jclass local = env->FindClass(className);
    if (JniHelper::checkException(env, className) || !local)
        return nullptr;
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

// Decodes one UTF-8 sequence at text[i]; malformed input yields U+FFFD and consumes one byte.
char32_t decodeUtf8(const unsigned char* text, size_t length, size_t& i)
{
    unsigned char lead = text[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra;
    char32_t cp, min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + extra >= length) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = text[i + k];
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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
    std::vector<jchar> units;
    units.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    if (!utf8)
        length = 0;
    for (size_t i = 0; i < length;) {
        char32_t cp = decodeUtf8(bytes, length, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<jchar>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<jchar>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<jchar>(cp));
        }
    }
    jstring result = env->NewString(units.data(), static_cast<jsize>(units.size()));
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
    std::string out;
    if (!env || !text)
        return out;
    jsize count = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units) {
        checkException(env, "GetStringChars");
        return out;
    }
    out.reserve(static_cast<size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    env->ReleaseStringChars(text, units);
    return out;
}

} // namespace engine
