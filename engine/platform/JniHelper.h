// The engine's JNI support: the Java VM handed over by JNI_OnLoad, the environment of the calling
// thread, static method lookup, string conversions and exception hygiene. Without a VM (a desktop
// run with --no-java) every lookup fails and host calls are skipped. Any thread.
#pragma once

#include <jni.h>

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace engine {

// What a static method lookup yields. classID is a new local reference that the caller deletes
// (env->DeleteLocalRef) once the call is made.
struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;
};

class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
    // The environment of the calling thread, attaching the thread to the VM when it is not yet
    // attached; null without a VM.
    static JNIEnv* getEnv();
    // Detaches the calling thread from the VM; for threads of our own that getEnv attached.
    static void detachCurrentThread();
    // Attaches the calling thread to `vm`; false when the VM refuses. (The device's jni.h and the
    // desktop JDK's declare the environment parameter differently.)
    static bool attachCurrentThread(JavaVM* vm, JNIEnv** env);

    // Finds the static method `methodName` with JNI `signature` of the class `className`
    // ("org/quarnel/lib/QuarnelHttp"). Classes are looked up once and kept (the first lookup of a
    // class should happen on a thread the VM made or on the thread that loaded the library, where
    // the application's class loader is reachable). False, with nothing to delete and no exception
    // left pending, when there is no VM, no such class or no such method.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);

    // True when a Java exception was pending: it is logged ("jni: exception in <where>: <text>") and
    // cleared, so the caller treats its call as failed.
    static bool checkException(JNIEnv* env, const char* where);

    // A new Java string from UTF-8 bytes (invalid sequences become U+FFFD), or null on failure.
    static jstring newString(JNIEnv* env, const char* utf8, size_t length);
    static jstring newString(JNIEnv* env, const std::string& utf8);
    // The text of a Java string as standard UTF-8; "" for null.
    static std::string toStdString(JNIEnv* env, jstring text);
};

// The log line of an exception stopped at a native entry; `what` is null for one that is not a
// std::exception. Never throws.
void logNativeEntryFailure(const char* entry, const char* what) noexcept;

// Runs the body of a native entry (a JNI native method, JNI_OnLoad, an exported function the host
// calls): no C++ exception may unwind into the JVM, so any exception is logged ("jni: <entry>: ...")
// and the entry returns `fallback`. Every native entry of the library and of the player goes
// through it.
template <typename Result, typename Body>
Result guardNativeEntry(const char* entry, Result fallback, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        logNativeEntryFailure(entry, e.what());
    } catch (...) {
        logNativeEntryFailure(entry, nullptr);
    }
    return fallback;
}

template <typename Body>
void guardNativeEntry(const char* entry, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        logNativeEntryFailure(entry, e.what());
    } catch (...) {
        logNativeEntryFailure(entry, nullptr);
    }
}

} // namespace engine
