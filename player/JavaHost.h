// The Java side of the desktop player: a JVM with the host's classes, handed to the library the way
// a device's class loader does (JNI_OnLoad).
#pragma once

#include <jni.h>
#include <string>

namespace player {

class JavaHost {
public:
    // Starts the JVM with the host jar on its class path and calls JNI_OnLoad. False (with a
    // message) when no JVM can be started; the game then runs without host calls. A headless JVM
    // opens no windows (the text dialog then only records its requests).
    bool start(std::string& error, bool headless = true);
    JNIEnv* env() const { return env_; }

private:
    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
};

// Where the host jar is: $QUARNEL_HOST_JAR, else the build tree's.
std::string hostJarPath();
// The player's own classes (the device stand-ins, the audio backend): $QUARNEL_DESKTOP_JAR, else the
// build tree's.
std::string desktopJarPath();

} // namespace player
