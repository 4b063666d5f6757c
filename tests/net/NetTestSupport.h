// What the net tests and the HTTP benchmark share: a JVM holding the host jar and the test server,
// the server's record of what it received, and game frames stepped by hand.
#pragma once

#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/platform/Director.h"
#include "engine/platform/JniHelper.h"

#include <jni.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace nettest {

// Creates the process's JVM once (class path: the host jar and the test jar) and hands it to the
// engine. Aborts when no JVM can be made: nothing in these tests means anything without one.
inline JNIEnv* startJvm()
{
    static JNIEnv* env = nullptr;
    if (env)
        return env;
    std::string classPath = std::string("-Djava.class.path=") + QUARNEL_TEST_CLASSPATH;
    JavaVMOption options[2];
    options[0].optionString = const_cast<char*>(classPath.c_str());
    options[1].optionString = const_cast<char*>("-Xrs");
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
        fprintf(stderr, "cannot create a JVM\n");
        abort();
    }
    engine::JniHelper::setJavaVM(vm);
    return env;
}

inline jclass serverClass(JNIEnv* env)
{
    static jclass cls = nullptr;
    if (!cls) {
        jclass local = env->FindClass("org/quarnel/test/TestHttpServer");
        if (!local) {
            env->ExceptionDescribe();
            abort();
        }
        cls = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
    }
    return cls;
}

inline int serverPort()
{
    static int port = 0;
    if (port == 0) {
        JNIEnv* env = startJvm();
        jclass cls = serverClass(env);
        port = env->CallStaticIntMethod(cls, env->GetStaticMethodID(cls, "start", "()I"));
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            abort();
        }
    }
    return port;
}

inline std::string url(const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(serverPort()) + path;
}

// The byte at offset i of the server's generated bodies.
inline char patternByte(size_t i)
{
    return static_cast<char>((i * 31 + 7) & 0xff);
}

inline std::string callString(const char* method, const std::string& path, const char* name = nullptr)
{
    JNIEnv* env = startJvm();
    jclass cls = serverClass(env);
    jstring jpath = env->NewStringUTF(path.c_str());
    jstring jname = name ? env->NewStringUTF(name) : nullptr;
    jstring result;
    if (name)
        result = static_cast<jstring>(env->CallStaticObjectMethod(
            cls, env->GetStaticMethodID(cls, method, "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
            jpath, jname));
    else
        result = static_cast<jstring>(env->CallStaticObjectMethod(
            cls, env->GetStaticMethodID(cls, method, "(Ljava/lang/String;)Ljava/lang/String;"), jpath));
    std::string out = result ? engine::JniHelper::toStdString(env, result) : std::string("<null>");
    if (result)
        env->DeleteLocalRef(result);
    if (jname)
        env->DeleteLocalRef(jname);
    env->DeleteLocalRef(jpath);
    return out;
}

// What the server recorded for a path: "<null>" when it saw no such request or header.
inline std::string recordedMethod(const std::string& path) { return callString("method", path); }
inline std::string recordedHeader(const std::string& path, const char* name)
{
    return callString("header", path, name);
}

inline std::string recordedBody(const std::string& path)
{
    JNIEnv* env = startJvm();
    jclass cls = serverClass(env);
    jstring jpath = env->NewStringUTF(path.c_str());
    auto body = static_cast<jbyteArray>(
        env->CallStaticObjectMethod(cls, env->GetStaticMethodID(cls, "body", "(Ljava/lang/String;)[B"), jpath));
    std::string out;
    if (body) {
        out.resize(static_cast<size_t>(env->GetArrayLength(body)));
        env->GetByteArrayRegion(body, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(&out[0]));
        env->DeleteLocalRef(body);
    }
    env->DeleteLocalRef(jpath);
    return out;
}

inline int recordedCount(const std::string& path)
{
    JNIEnv* env = startJvm();
    jclass cls = serverClass(env);
    jstring jpath = env->NewStringUTF(path.c_str());
    int n = env->CallStaticIntMethod(cls, env->GetStaticMethodID(cls, "count", "(Ljava/lang/String;)I"), jpath);
    env->DeleteLocalRef(jpath);
    return n;
}

// One game frame: the scheduler's tick and the end-of-frame drain of the autorelease pool.
inline void frame(float dt = 1.0f / 60)
{
    engine::Director::getInstance()->getScheduler()->update(dt);
    engine::AutoreleasePool::framePool().drain();
}

// Steps frames until done() holds or `seconds` have passed; whether done() held.
template <typename Done>
bool runFramesUntil(Done done, double seconds = 20)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace nettest
