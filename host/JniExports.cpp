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

JNIEXPORT void JNICALL Java_org_quarnel_lib_MainActivity_setADHeight(JNIEnv*, jclass, jint height)
{
    setADBannerHeight(height);
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height)
{
    quarnel::rendererInit(width, height);
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(JNIEnv*, jclass)
{
    quarnel::rendererPause();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnResume(JNIEnv*, jclass)
{
    quarnel::rendererResume();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnStop(JNIEnv*, jclass)
{
    quarnel::rendererStop();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnDestroy(JNIEnv*, jclass)
{
    quarnel::rendererDestroy();
}

JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeRender(JNIEnv*, jclass)
{
    quarnel::rendererRender();
}

} // extern "C"
