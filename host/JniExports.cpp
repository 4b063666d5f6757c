// The JNI exports that the host's Java classes call: the library load, the activity's banner
// height and the renderer's entry points (class org.quarnel.lib.QuarnelRenderer).
#include "engine/platform/JniHelper.h"
#include "host/HostState.h"
#include "host/Lifecycle.h"

#include <jni.h>

extern "C" {

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*)
{
    engine::JniHelper::setJavaVM(vm);
    return JNI_VERSION_1_4;
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_MainActivity_setADHeight(JNIEnv*, jobject, jint height)
{
    setADBannerHeight(height);
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeInit(JNIEnv*, jobject, jint width, jint height)
{
    quarnel::rendererInit(width, height);
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(JNIEnv*, jobject)
{
    quarnel::rendererPause();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnResume(JNIEnv*, jobject)
{
    quarnel::rendererResume();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnStop(JNIEnv*, jobject)
{
    quarnel::rendererStop();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnDestroy(JNIEnv*, jobject)
{
    quarnel::rendererDestroy();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeRender(JNIEnv*, jobject)
{
    quarnel::rendererRender();
}

} // extern "C"
