// Starting the JVM for the player.
#include "player/JavaHost.h"

#include <cstdlib>
#include <sys/stat.h>
#include <vector>

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace player {

namespace {

bool installDesktopDialog(JNIEnv* env)
{
    jclass dialog = env->FindClass("org/quarnel/player/DesktopDialog");
    jmethodID install = dialog ? env->GetStaticMethodID(dialog, "install", "()V") : nullptr;
    if (install)
        env->CallStaticVoidMethod(dialog, install);
    const bool ok = install && !env->ExceptionCheck();
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
    if (dialog)
        env->DeleteLocalRef(dialog);
    return ok;
}

} // namespace

std::string hostJarPath()
{
    if (const char* env = std::getenv("QUARNEL_HOST_JAR"))
        return env;
    return QUARNEL_HOST_JAR_PATH;
}

std::string desktopJarPath()
{
    if (const char* env = std::getenv("QUARNEL_DESKTOP_JAR"))
        return env;
    return QUARNEL_DESKTOP_JAR_PATH;
}

bool JavaHost::start(std::string& error, bool headless)
{
    std::string jar = hostJarPath();
    struct stat st;
    if (::stat(jar.c_str(), &st) != 0) {
        error = "host jar not found: " + jar;
        return false;
    }
    std::string classPath = "-Djava.class.path=" + jar + ":" + desktopJarPath();
    if (const char* extra = std::getenv("QUARNEL_CLASSPATH"))
        classPath += std::string(":") + extra;
    // The Java side of a game is small (HTTP, the dialog, the audio backend's calls), so the JVM is
    // set up as an app's Java side on a device is: a bounded heap, collected from early on, and
    // compiled by the quick compiler only. With the desktop JVM's defaults (a parallel collector and
    // an initial heap of 1/64 of the machine's memory) a long `--watch` session never collected, so
    // each restart's garbage touched new pages of the heap and the process grew by about 0.3 MB a
    // restart; the optimising compiler's working memory (over 10 MB for one method) then stayed
    // with the C library's heap after it compiled a method of the HTTP path, a step of 10 MB some
    // hundred restarts in. _JAVA_OPTIONS, which the JVM reads after these, overrides them.
    std::vector<JavaVMOption> options(7);
    options[0].optionString = const_cast<char*>(classPath.c_str());
    options[1].optionString = const_cast<char*>("-Xrs"); // leave signals to the game process
    options[2].optionString = const_cast<char*>(headless ? "-Djava.awt.headless=true" : "-Djava.awt.headless=false");
    options[3].optionString = const_cast<char*>("-XX:+UseSerialGC");
    options[4].optionString = const_cast<char*>("-Xms16m");
    options[5].optionString = const_cast<char*>("-Xmx256m");
    options[6].optionString = const_cast<char*>("-XX:TieredStopAtLevel=1");
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    if (JNI_CreateJavaVM(&vm_, reinterpret_cast<void**>(&env_), &args) != JNI_OK) {
        error = "the JVM did not start";
        return false;
    }
    JNI_OnLoad(vm_, nullptr);
    // With a display, the edit box's dialog is a real Swing dialog; headless, the requests are only
    // recorded and the script tests answer them.
    if (!headless && !installDesktopDialog(env_)) {
        error = "the desktop's text dialog (org.quarnel.player.DesktopDialog) is missing";
        return false;
    }
    return true;
}

} // namespace player
