// The one way the library calls the Java host: a static method of a host class, by name and JNI
// signature, with its arguments converted to JNI values and its result converted back. A failed
// lookup, an argument that cannot be made, a pending Java exception or a C++ error in the
// conversions gives the result kind's failure value; nothing is thrown. Any thread that JniHelper
// can attach.
#pragma once

#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"

#include <jni.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

// A static method of a host class ("org/quarnel/lib/QuarnelHttp"), by name and JNI signature.
struct HostMethod {
    const char* className;
    const char* name;
    const char* signature;
};

// An argument handed to the host as a new byte[] of exactly `length` bytes.
struct JavaBytes {
    const void* data;
    size_t length;
};

// The arguments of one call as JNI values. Texts and byte blocks become local references that are
// deleted with the arguments; one that cannot be made (no memory in the VM) fails the call.
class HostCallArguments {
public:
    explicit HostCallArguments(JNIEnv* env) : env_(env) {}
    ~HostCallArguments()
    {
        for (jobject ref : locals_)
            env_->DeleteLocalRef(ref);
    }
    HostCallArguments(const HostCallArguments&) = delete;
    HostCallArguments& operator=(const HostCallArguments&) = delete;

    bool complete() const { return complete_; }

    jvalue value(jobject object) { return objectValue(object); }
    jvalue value(int number)
    {
        jvalue v;
        v.i = static_cast<jint>(number);
        return v;
    }
    jvalue value(unsigned number) { return value(static_cast<int>(number)); }
    jvalue value(bool flag)
    {
        jvalue v;
        v.z = flag ? JNI_TRUE : JNI_FALSE;
        return v;
    }
    jvalue value(float number)
    {
        jvalue v;
        v.f = static_cast<jfloat>(number);
        return v;
    }
    jvalue value(const std::string& text) { return local(JniHelper::newString(env_, text)); }
    jvalue value(const char* text) { return local(JniHelper::newString(env_, text ? text : "", text ? strlen(text) : 0)); }
    jvalue value(const JavaBytes& block)
    {
        auto length = static_cast<jsize>(block.length);
        jbyteArray array = env_->NewByteArray(length);
        if (JniHelper::checkException(env_, "NewByteArray") || !array)
            return local(nullptr);
        env_->SetByteArrayRegion(array, 0, length, static_cast<const jbyte*>(block.data));
        if (JniHelper::checkException(env_, "SetByteArrayRegion")) {
            env_->DeleteLocalRef(array);
            return local(nullptr);
        }
        return local(array);
    }

private:
    static jvalue objectValue(jobject object)
    {
        jvalue v;
        v.l = object;
        return v;
    }
    jvalue local(jobject ref)
    {
        if (ref)
            locals_.push_back(ref);
        else
            complete_ = false;
        return objectValue(ref);
    }

    JNIEnv* env_;
    std::vector<jobject> locals_;
    bool complete_ = true;
};

// The result kinds: how a host method's result is called for and converted. `Type` is what the
// caller gets, `failed()` what it gets when the call could not be made or threw.
template <typename Kind, typename = void>
struct HostResult;

template <>
struct HostResult<void> {
    using Type = bool; // whether the call was made and did not throw
    static Type failed() { return false; }
    static Type call(const JniMethodInfo& m, const jvalue* args, const char* name)
    {
        m.env->CallStaticVoidMethodA(m.classID, m.methodID, args);
        return !JniHelper::checkException(m.env, name);
    }
};

template <>
struct HostResult<jint> {
    using Type = std::optional<jint>;
    static Type failed() { return std::nullopt; }
    static Type call(const JniMethodInfo& m, const jvalue* args, const char* name)
    {
        jint value = m.env->CallStaticIntMethodA(m.classID, m.methodID, args);
        if (JniHelper::checkException(m.env, name))
            return std::nullopt;
        return value;
    }
};

template <>
struct HostResult<jfloat> {
    using Type = std::optional<jfloat>;
    static Type failed() { return std::nullopt; }
    static Type call(const JniMethodInfo& m, const jvalue* args, const char* name)
    {
        jfloat value = m.env->CallStaticFloatMethodA(m.classID, m.methodID, args);
        if (JniHelper::checkException(m.env, name))
            return std::nullopt;
        return value;
    }
};

template <>
struct HostResult<jboolean> {
    using Type = std::optional<bool>;
    static Type failed() { return std::nullopt; }
    static Type call(const JniMethodInfo& m, const jvalue* args, const char* name)
    {
        jboolean value = m.env->CallStaticBooleanMethodA(m.classID, m.methodID, args);
        if (JniHelper::checkException(m.env, name))
            return std::nullopt;
        return value == JNI_TRUE;
    }
};

// An object result as a new local reference, or null when the call threw.
inline jobject callHostObject(const JniMethodInfo& m, const jvalue* args, const char* name)
{
    jobject result = m.env->CallStaticObjectMethodA(m.classID, m.methodID, args);
    if (!JniHelper::checkException(m.env, name))
        return result;
    if (result)
        m.env->DeleteLocalRef(result);
    return nullptr;
}

// Object results: a kind with `Type`, `failed()` and `convert(env, local)`, where convert takes over
// the local reference (null for a Java null) and deletes it.
template <typename Kind>
struct HostResult<Kind, std::void_t<decltype(&Kind::convert)>> {
    using Type = typename Kind::Type;
    static Type failed() { return Kind::failed(); }
    static Type call(const JniMethodInfo& m, const jvalue* args, const char* name)
    {
        return Kind::convert(m.env, callHostObject(m, args, name));
    }
};

// A java.lang.String result as UTF-8; nullopt for a Java null or a failed call.
struct JavaString {
    using Type = std::optional<std::string>;
    static Type failed() { return std::nullopt; }
    static Type convert(JNIEnv* env, jobject local)
    {
        if (!local)
            return std::nullopt;
        std::string text = JniHelper::toStdString(env, static_cast<jstring>(local));
        env->DeleteLocalRef(local);
        return text;
    }
};

// An object result kept as a global reference (the caller deletes it), or null.
struct JavaGlobalRef {
    using Type = jobject;
    static Type failed() { return nullptr; }
    static Type convert(JNIEnv* env, jobject local)
    {
        if (!local)
            return nullptr;
        jobject global = env->NewGlobalRef(local);
        env->DeleteLocalRef(local);
        return global;
    }
};

// One call of a host method: looks it up (JniHelper caches classes and method ids), converts the
// arguments, runs `beforeCall` once the method is known to exist, calls it, and checks and clears
// a pending Java exception.
template <typename Kind, typename BeforeCall, typename... Args>
typename HostResult<Kind>::Type callHostTraced(const HostMethod& method, BeforeCall&& beforeCall,
                                               const Args&... args) noexcept
{
    try {
        JniMethodInfo info;
        if (!JniHelper::getStaticMethodInfo(info, method.className, method.name, method.signature))
            return HostResult<Kind>::failed();
        struct ClassRef {
            JNIEnv* env;
            jclass cls;
            ~ClassRef() { env->DeleteLocalRef(cls); }
        } classRef{info.env, info.classID};
        HostCallArguments arguments(info.env);
        // Braced lists are evaluated left to right: the arguments are made in order.
        const jvalue values[sizeof...(Args) + 1] = {arguments.value(args)...};
        if (!arguments.complete())
            return HostResult<Kind>::failed();
        beforeCall();
        return HostResult<Kind>::call(info, values, method.name);
    } catch (...) {
        log(1, "jni: the host call %s failed on a native error", method.name);
        return HostResult<Kind>::failed();
    }
}

template <typename Kind, typename... Args>
typename HostResult<Kind>::Type callHost(const HostMethod& method, const Args&... args) noexcept
{
    return callHostTraced<Kind>(method, [] {}, args...);
}

} // namespace engine
