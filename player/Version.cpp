// The versions `quarnel --version` prints.
#include "player/Version.h"

#include "QuarnelVersion.h"
#include "player/JavaHost.h"
#include "player/Surface.h"

#include <GLES2/gl2.h>
#include <luajit.h>
#include <tolua++.h>

namespace player {

namespace {

// Builds the version report by asking the components themselves: LuaJIT and tolua++ through header
// constants, GL through a small temporary headless surface, Java through a JVM started for the
// purpose. versionText adds line after line, and a surface or JVM that does not start puts its
// message on its line instead of ending the report. glString needs a current context, so it is
// called only while that surface lives; it and javaProperty fall back to "unknown".
std::string glString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "unknown";
}

std::string javaProperty(JNIEnv* env, const char* name)
{
    jclass system = env->FindClass("java/lang/System");
    if (!system) {
        // A failed FindClass leaves an exception pending, and the caller goes on to make more JNI
        // calls.
        env->ExceptionClear();
        return "unknown";
    }
    jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring key = env->NewStringUTF(name);
    auto value = get && key ? static_cast<jstring>(env->CallStaticObjectMethod(system, get, key)) : nullptr;
    std::string text = "unknown";
    // A null value without an exception means the property is not set; in both cases text stays
    // "unknown".
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
    } else if (value) {
        const char* chars = env->GetStringUTFChars(value, nullptr);
        if (chars) {
            text = chars;
            env->ReleaseStringUTFChars(value, chars);
        }
        env->DeleteLocalRef(value);
    }
    if (key)
        env->DeleteLocalRef(key);
    env->DeleteLocalRef(system);
    return text;
}

} // namespace

std::string versionLine()
{
    return std::string("quarnel ") + QUARNEL_VERSION;
}

std::string versionText()
{
    std::string text = versionLine() + "\n";
    text += std::string("LuaJIT: ") + LUAJIT_VERSION + "\n";
    text += std::string("tolua++: ") + TOLUA_VERSION + "\n";
    std::string error;
    // Declared in the condition, the surface lives through the four reads and is gone before the
    // JVM starts.
    if (auto surface = Surface::createHeadless(16, 16, error)) {
        text += "GL vendor: " + glString(GL_VENDOR) + "\n";
        text += "GL renderer: " + glString(GL_RENDERER) + "\n";
        text += "GL version: " + glString(GL_VERSION) + "\n";
        text += "GLSL version: " + glString(GL_SHADING_LANGUAGE_VERSION) + "\n";
    } else {
        text += "GL: no headless context: " + error + "\n";
    }
    JavaHost java;
    if (java.start(error, true))
        text += "JVM: " + javaProperty(java.env(), "java.vm.name") + " " + javaProperty(java.env(), "java.vm.version") +
                " (Java " + javaProperty(java.env(), "java.version") + ")\n";
    else
        text += "JVM: not started: " + error + "\n";
    return text;
}

} // namespace player
