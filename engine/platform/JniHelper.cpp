// The Java VM and per-thread environments.
#include "engine/platform/JniHelper.h"

#include "engine/base/Log.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<JavaVM*> javaVM{nullptr};
} // namespace

void JniHelper::setJavaVM(JavaVM* vm)
{
    javaVM.store(vm);
}

JavaVM* JniHelper::getJavaVM()
{
    return javaVM.load();
}

JNIEnv* JniHelper::getEnv()
{
    JavaVM* vm = javaVM.load();
    if (!vm)
        return nullptr;
    JNIEnv* env = nullptr;
    jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (status == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
            log(1, "jni: failed to attach the current thread");
            return nullptr;
        }
    } else if (status != JNI_OK) {
        log(1, "jni: failed to get the environment (%d)", static_cast<int>(status));
        return nullptr;
    }
    return env;
}

} // namespace engine
