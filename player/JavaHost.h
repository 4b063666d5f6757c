// The Java side of the desktop player: a JVM with the host's classes, handed to the library the way
// a device's class loader does (JNI_OnLoad).
#pragma once

#include <jni.h>
#include <string>
#include <thread>

namespace player {

class JavaHost {
public:
    ~JavaHost();
    // Starts the JVM with the host jar on its class path and calls JNI_OnLoad. False (with a
    // message) when no JVM can be started; the game then runs without host calls. A headless JVM
    // opens no windows (the text dialog then only records its requests).
    bool start(std::string& error, bool headless = true);
    // The same in two steps: begin creates and sets up the JVM on a thread of its own, so that the
    // caller can do other start-up work (open its window) meanwhile; finish waits for it and
    // attaches the calling thread, which then owns env(). finish gives start's result.
    void begin(bool headless);
    bool finish(std::string& error);
    JNIEnv* env() const { return env_; }

private:
    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
    bool headless_ = true;
    std::thread creator_;
    std::string createError_;
};

// Where the host jar is: $QUARNEL_HOST_JAR, else the build tree's.
std::string hostJarPath();
// The player's own classes (the device stand-ins, the audio backend): $QUARNEL_DESKTOP_JAR, else the
// build tree's.
std::string desktopJarPath();

} // namespace player
