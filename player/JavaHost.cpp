// Starting the JVM for the player.
#include "player/JavaHost.h"

#include <cstdlib>
#include <sys/stat.h>
#include <vector>

// Finds the jars, joins them into one class path, creates the JVM with it and then calls
// JNI_OnLoad by hand, which is why that function is declared here. The order matters: JNI_OnLoad
// receives the VM pointer that JNI_CreateJavaVM fills in.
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
    // A variable that is set but empty still wins, since only a null result falls through.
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

JavaHost::~JavaHost()
{
    if (creator_.joinable())
        creator_.join();
}

bool JavaHost::start(std::string& error, bool headless)
{
    begin(headless);
    return finish(error);
}

void JavaHost::begin(bool headless)
{
    headless_ = headless;
    creator_ = std::thread([this] {
        std::string jar = hostJarPath();
        struct stat st;
        if (::stat(jar.c_str(), &st) != 0) {
            createError_ = "host jar not found: " + jar;
            return;
        }
        std::string desktopJar = desktopJarPath();
        std::string classPath = "-Djava.class.path=" + jar + ":" + desktopJar;
        if (const char* extra = std::getenv("QUARNEL_CLASSPATH"))
            classPath += std::string(":") + extra;
        // The Java side of a game is small (HTTP, the dialog, the audio backend's calls), so the JVM
        // is set up as an app's Java side on a device is: a bounded heap, collected from early on,
        // and compiled by the quick compiler only. With the desktop JVM's defaults (a parallel
        // collector and an initial heap of 1/64 of the machine's memory) a long `--watch` session
        // never collected, so each restart's garbage touched new pages of the heap and the process
        // grew by about 0.3 MB a restart; the optimising compiler's working memory (over 10 MB for
        // one method) then stayed with the C library's heap after it compiled a method of the HTTP
        // path. Its compiler threads are made once, not started and ended with the work, so that the
        // process's thread count says what the game and the library hold. _JAVA_OPTIONS, which the
        // JVM reads after these, overrides them. The class archive
        // (java/CMakeLists.txt) is made with the same settings.
        std::vector<std::string> strings = {classPath, "-Xrs", // leave signals to the game process
                                            headless_ ? "-Djava.awt.headless=true" : "-Djava.awt.headless=false",
                                            "-XX:+UseSerialGC", "-Xms16m", "-Xmx256m", "-XX:TieredStopAtLevel=1",
                                            "-XX:-UseDynamicNumberOfCompilerThreads"};
        // The build's class archive of these jars, when they are the build's: the JVM maps the classes
        // it would otherwise read and check one by one. It checks that the archive fits the jars and
        // ignores it, silently, when not.
        const std::string archive = QUARNEL_CLASS_ARCHIVE_PATH;
        if (!archive.empty() && jar == QUARNEL_HOST_JAR_PATH && desktopJar == QUARNEL_DESKTOP_JAR_PATH &&
            ::stat(archive.c_str(), &st) == 0) {
            strings.push_back("-XX:SharedArchiveFile=" + archive);
            strings.push_back("-Xlog:cds=off");
            strings.push_back("-Xlog:cds+dynamic=off");
        }
        std::vector<JavaVMOption> options(strings.size());
        for (size_t i = 0; i < strings.size(); ++i)
            options[i].optionString = const_cast<char*>(strings[i].c_str());
        JavaVMInitArgs args;
        args.version = JNI_VERSION_1_8;
        args.nOptions = static_cast<jint>(options.size());
        args.options = options.data();
        args.ignoreUnrecognized = JNI_FALSE;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&vm_, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
            vm_ = nullptr;
            createError_ = "the JVM did not start";
            return;
        }
        // The library's own set-up of the JVM (its natives, the HTTP stack's classes) and the dialog
        // need no particular thread: they run here too, beside the caller's work.
        JNI_OnLoad(vm_, nullptr);
        // With a display, the edit box's dialog is a real Swing dialog; headless, the requests are
        // only recorded and the script tests answer them.
        if (!headless_ && !installDesktopDialog(env))
            createError_ = "the desktop's text dialog (org.quarnel.player.DesktopDialog) is missing";
        // The thread that asks for the JVM's services attaches itself in finish.
        vm_->DetachCurrentThread();
    });
}

bool JavaHost::finish(std::string& error)
{
    if (creator_.joinable())
        creator_.join();
    if (!vm_) {
        error = createError_.empty() ? "the JVM did not start" : createError_;
        return false;
    }
    if (!createError_.empty()) {
        error = createError_;
        return false;
    }
    if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&env_), nullptr) != JNI_OK) {
        error = "the JVM did not take the game thread";
        return false;
    }
    return true;
}

} // namespace player
