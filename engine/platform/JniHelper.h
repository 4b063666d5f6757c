// The engine's JNI support: the Java VM handed over by JNI_OnLoad and the environment of the
// calling thread. Without a VM (a desktop run with --no-java) every lookup fails and host calls are
// skipped.
#pragma once

#include <jni.h>

namespace engine {

class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
    // The environment of the calling thread, attaching the thread to the VM when it is not yet
    // attached; null without a VM.
    static JNIEnv* getEnv();
};

} // namespace engine
