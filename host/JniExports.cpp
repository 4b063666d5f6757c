// The JNI exports that the host's Java classes call: the library load, the activity's banner
// height and the renderer's entry points (class org.quarnel.lib.QuarnelRenderer).
#include "engine/base/Log.h"
#include "engine/platform/JniHelper.h"
#include "engine/platform/TextDialog.h"
#include "host/HostState.h"
#include "host/Lifecycle.h"
#include "net/XHTTPRequest.h"

#include <jni.h>
#include <vector>

namespace {

// Copies the three arrays of a touch event (ids, xs, ys) and hands them to `deliver`; arrays of
// different lengths deliver the common part.
template <typename Deliver>
void withTouchArrays(JNIEnv* env, jintArray ids, jfloatArray xs, jfloatArray ys, Deliver deliver)
{
    // A null env or a null array drops the whole event, so `deliver` isn't called; the JNI array
    // functions below must not be given null references.
    if (!env || !ids || !xs || !ys)
        return;
    // The count ends as the shortest of the three lengths: with 3 ids, 2 xs and 3 ys it goes from
    // 3 to 2, and the third id is dropped. Without this, the region copies below would ask for
    // elements past the end of the shorter array and raise a Java exception.
    jsize count = env->GetArrayLength(ids);
    if (env->GetArrayLength(xs) < count)
        count = env->GetArrayLength(xs);
    if (env->GetArrayLength(ys) < count)
        count = env->GetArrayLength(ys);
    // The vectors own copies, so no Java array stays pinned and nothing has to be released
    // afterwards, even if `deliver` throws. Empty arrays give a count of 0, and `deliver` is still
    // called with it.
    std::vector<jint> idValues(static_cast<size_t>(count));
    std::vector<jfloat> xValues(static_cast<size_t>(count)), yValues(static_cast<size_t>(count));
    env->GetIntArrayRegion(ids, 0, count, idValues.data());
    env->GetFloatArrayRegion(xs, 0, count, xValues.data());
    env->GetFloatArrayRegion(ys, 0, count, yValues.data());
    // These pointers live only until this function returns; a receiver that needs the touches
    // later must copy them.
    deliver(static_cast<int>(count), idValues.data(), xValues.data(), yValues.data());
}

} // namespace

extern "C" {

// The virtual machine calls this by its fixed name when the library is loaded. The returned number
// is the JNI version the library asks for, and it doesn't depend on what happened inside the
// guarded block.
JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*)
{
    // Must come first: getEnv() below needs the stored machine to find the environment of the
    // current thread.
    engine::JniHelper::setJavaVM(vm);
    engine::guardNativeEntry("JNI_OnLoad", [] {
        engine::textdialog::registerNatives(engine::JniHelper::getEnv());
        XHTTPRequest::prepareHost();
    });
    return JNI_VERSION_1_4;
}

// Java finds this function by its symbol, which spells package, class and method, so renaming
// either side breaks the link. The height goes into the process-wide value that
// getADBannerHeight() reports.
JNIEXPORT void JNICALL Java_org_quarnel_lib_MainActivity_setADHeight(JNIEnv*, jclass, jint height)
{
    engine::guardNativeEntry("setADHeight", [&] { setADBannerHeight(height); });
}

// The same export serves the first surface and every re-created one; rendererInit tells them apart
// by whether the director already has a view.
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height)
{
    engine::guardNativeEntry("nativeInit", [&] { quarnel::rendererInit(width, height); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnSurfaceChanged(JNIEnv*, jclass, jint width,
                                                                                  jint height)
{
    engine::guardNativeEntry("nativeOnSurfaceChanged", [&] { quarnel::rendererResize(width, height); });
}

JNIEXPORT jboolean JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeSetGamePaths(JNIEnv* env, jclass, jstring apkPath,
                                                                                jstring filesPath)
{
    // Starts false, so Java is told the paths were refused unless the block gets as far as storing
    // the result of rendererSetGamePaths.
    bool set = false;
    engine::guardNativeEntry("nativeSetGamePaths", [&] {
        // The std::string copies keep both texts alive for the whole call below, which takes plain
        // pointers.
        std::string apk = engine::JniHelper::toStdString(env, apkPath);
        std::string files = engine::JniHelper::toStdString(env, filesPath);
        set = quarnel::rendererSetGamePaths(apk.c_str(), files.c_str());
    });
    return set ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(JNIEnv*, jclass)
{
    engine::guardNativeEntry("nativeOnPause", [&] { quarnel::rendererPause(); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnResume(JNIEnv*, jclass)
{
    engine::guardNativeEntry("nativeOnResume", [&] { quarnel::rendererResume(); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnStop(JNIEnv*, jclass)
{
    engine::guardNativeEntry("nativeOnStop", [&] { quarnel::rendererStop(); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnDestroy(JNIEnv*, jclass)
{
    engine::guardNativeEntry("nativeOnDestroy", [&] { quarnel::rendererDestroy(); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeRender(JNIEnv*, jclass)
{
    engine::guardNativeEntry("nativeRender", [&] { quarnel::rendererRender(); });
}

// A begin or an end carries one touch as plain values, while moves and cancels carry several in
// parallel arrays.
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id, jfloat x,
                                                                             jfloat y)
{
    engine::guardNativeEntry("nativeTouchesBegin", [&] { quarnel::rendererTouchesBegin(id, x, y); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id, jfloat x,
                                                                           jfloat y)
{
    engine::guardNativeEntry("nativeTouchesEnd", [&] { quarnel::rendererTouchesEnd(id, x, y); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesMove(JNIEnv* env, jclass, jintArray ids,
                                                                            jfloatArray xs, jfloatArray ys)
{
    // Entry i of each array describes the same touch, so the arrays are cut to a common length
    // before the renderer sees them.
    engine::guardNativeEntry("nativeTouchesMove", [&] { withTouchArrays(env, ids, xs, ys, quarnel::rendererTouchesMove); });
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesCancel(JNIEnv* env, jclass, jintArray ids,
                                                                              jfloatArray xs, jfloatArray ys)
{
    engine::guardNativeEntry("nativeTouchesCancel", [&] { withTouchArrays(env, ids, xs, ys, quarnel::rendererTouchesCancel); });
}

} // extern "C"
