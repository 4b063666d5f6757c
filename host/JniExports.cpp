// The JNI exports that the host's Java classes call: the library load, the activity's banner
// height and the renderer's entry points (class org.quarnel.lib.QuarnelRenderer).
#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"
#include "engine/platform/TextDialog.h"
#include "host/HostState.h"
#include "host/Lifecycle.h"

#include <exception>
#include <jni.h>
#include <vector>

namespace {

// Copies the three arrays of a touch event (ids, xs, ys) and hands them to `deliver`; arrays of
// different lengths deliver the common part.
template <typename Deliver>
void withTouchArrays(JNIEnv* env, jintArray ids, jfloatArray xs, jfloatArray ys, Deliver deliver)
{
    // An event with a missing array is dropped without calling deliver, since the JNI array
    // functions may not be given null.
    if (!env || !ids || !xs || !ys)
        return;
    // Lengths 3, 2 and 3 give a count of 2. Taking the minimum keeps the region copies below
    // inside every array, so they raise no Java index exception.
    jsize count = env->GetArrayLength(ids);
    if (env->GetArrayLength(xs) < count)
        count = env->GetArrayLength(xs);
    if (env->GetArrayLength(ys) < count)
        count = env->GetArrayLength(ys);
    // The values are copied into native memory, so there are no Java array elements to release
    // afterwards. The vectors die when this function returns; deliver must not keep the pointers.
    std::vector<jint> idValues(static_cast<size_t>(count));
    std::vector<jfloat> xValues(static_cast<size_t>(count)), yValues(static_cast<size_t>(count));
    env->GetIntArrayRegion(ids, 0, count, idValues.data());
    env->GetFloatArrayRegion(xs, 0, count, xValues.data());
    env->GetFloatArrayRegion(ys, 0, count, yValues.data());
    deliver(static_cast<int>(count), idValues.data(), xValues.data(), yValues.data());
}

// Runs the body of an entry point: no C++ exception may unwind into the JVM, so one is logged
// and the entry returns normally.
template <typename Body>
void guarded(const char* entry, Body body) noexcept
{
    // Only C++ exceptions are handled here; a pending Java exception is left pending. Because the
    // function is noexcept, an exception thrown inside a handler would end the process.
    try {
        body();
    } catch (const std::exception& e) {
        engine::log(1, "jni: %s: %s", entry, e.what());
    } catch (...) {
        engine::log(1, "jni: %s: unknown exception", entry);
    }
}

} // namespace

extern "C" {

// The VM calls this while loading the library. The JavaVM is stored before an environment is
// requested for registering the dialog's natives. The returned version tells the VM which JNI
// level the library needs.
JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*)
{
    engine::JniHelper::setJavaVM(vm);
    engine::textdialog::registerNatives(engine::JniHelper::getEnv());
    return JNI_VERSION_1_4;
}

// The VM finds this function by its symbol, built from package, class and method name, so renaming
// any of them on the Java side breaks the link. The jclass parameter means that the Java method is
// static.
JNIEXPORT void JNICALL Java_org_quarnel_lib_MainActivity_setADHeight(JNIEnv*, jclass, jint height)
{
    guarded("setADHeight", [&] { setADBannerHeight(height); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height)
{
    guarded("nativeInit", [&] { quarnel::rendererInit(width, height); });
}

// Without a GL view the background hook and the render target read-back are skipped, but
// "event_come_to_background" is still posted.
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(JNIEnv*, jclass)
{
    guarded("nativeOnPause", [&] { quarnel::rendererPause(); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnResume(JNIEnv*, jclass)
{
    guarded("nativeOnResume", [&] { quarnel::rendererResume(); });
}

// rendererStop does nothing until the director has a GL view; resume and destroy behave the same
// way.
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnStop(JNIEnv*, jclass)
{
    guarded("nativeOnStop", [&] { quarnel::rendererStop(); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnDestroy(JNIEnv*, jclass)
{
    guarded("nativeOnDestroy", [&] { quarnel::rendererDestroy(); });
}

// An exception ends only the current pass; the next call from Java enters the main loop again.
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeRender(JNIEnv*, jclass)
{
    guarded("nativeRender", [&] { quarnel::rendererRender(); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id, jfloat x,
                                                                             jfloat y)
{
    // A single touch is passed on as arrays of length one, made from the addresses of the
    // parameters.
    guarded("nativeTouchesBegin", [&] { quarnel::rendererTouchesBegin(id, x, y); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id, jfloat x,
                                                                           jfloat y)
{
    guarded("nativeTouchesEnd", [&] { quarnel::rendererTouchesEnd(id, x, y); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesMove(JNIEnv* env, jclass, jintArray ids,
                                                                            jfloatArray xs, jfloatArray ys)
{
    // The lambda runs before guarded returns, so capturing by reference is sound, and a failed
    // vector allocation is logged here as well.
    guarded("nativeTouchesMove", [&] { withTouchArrays(env, ids, xs, ys, quarnel::rendererTouchesMove); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesCancel(JNIEnv* env, jclass, jintArray ids,
                                                                              jfloatArray xs, jfloatArray ys)
{
    guarded("nativeTouchesCancel", [&] { withTouchArrays(env, ids, xs, ys, quarnel::rendererTouchesCancel); });
}

} // extern "C"
