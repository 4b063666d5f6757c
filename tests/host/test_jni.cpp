// A real JVM loads the library with System.load, as a device's activity does, and calls its natives.
#include "engine/base/FileUtils.h"
#include "engine/base/NotificationCenter.h"
#include "engine/platform/JniHelper.h"
#include "host/HostState.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>
#include <jni.h>
#include <string>

// Starts one JVM for the whole suite, lets the Java activity class load the native library into
// it, and then calls the library's native methods through Java as a device would. The effects are
// read back on the C++ side, through the banner height, posted notifications and FileUtils, so the
// tests and the JVM must share one copy of the engine's state. A native that cannot be bound shows
// up as a pending Java exception after the call, which is why calls are followed by an exception
// check.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved);

namespace {

// Counts how often its event was posted. The tests keep it on the stack, so it must be
// unregistered before it goes out of scope.
struct Counter : engine::Object {
    void onEvent(engine::Object*) { ++count; }
    int count = 0;
};

class JniTest : public ::testing::Test {
protected:
    // Runs once for all tests, since a process can hold only one JVM at a time.
    static void SetUpTestSuite()
    {
        std::string classPath = std::string("-Djava.class.path=") + QUARNEL_HOST_JAR_PATH;
        JavaVMOption options[1];
        // The option stores a bare pointer into `classPath`, so that string has to live until the
        // JVM has been created.
        options[0].optionString = const_cast<char*>(classPath.c_str());
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 1;
        args.options = options;
        ASSERT_EQ(JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args), JNI_OK);

        // The activity loads libquarnel.so: the JVM finds JNI_OnLoad and calls it with itself.
        jclass activity = env->FindClass("org/quarnel/lib/MainActivity");
        ASSERT_NE(activity, nullptr);
        jmethodID load = env->GetStaticMethodID(activity, "loadNativeLibrary", "(Ljava/lang/String;)V");
        jstring path = env->NewStringUTF(QUARNEL_LIBRARY_PATH);
        env->CallStaticVoidMethod(activity, load, path);
        ASSERT_FALSE(env->ExceptionCheck());
        // This thread never returns into Java, which would free local references by itself, so
        // they are deleted by hand.
        env->DeleteLocalRef(path);
        env->DeleteLocalRef(activity);
    }

    // `signature` and `withArg` must agree: "(I)V" goes with true and "()V" with false. The
    // variadic JNI call cannot check this, and `arg` is ignored when `withArg` is false.
    static void callStatic(const char* cls, const char* name, const char* signature, jint arg, bool withArg)
    {
        jclass c = env->FindClass(cls);
        ASSERT_NE(c, nullptr) << cls;
        jmethodID m = env->GetStaticMethodID(c, name, signature);
        ASSERT_NE(m, nullptr) << name;
        if (withArg)
            env->CallStaticVoidMethod(c, m, arg);
        else
            env->CallStaticVoidMethod(c, m);
        // Looking the method up succeeds as soon as Java declares it; a missing implementation
        // throws only at the call. The exception is cleared because few JNI functions may be used
        // while one is pending, and later tests share this `env`.
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
            FAIL() << "the native method " << name << " was not found or failed";
        }
        env->DeleteLocalRef(c);
    }

    static JavaVM* vm;
    static JNIEnv* env;
};

JavaVM* JniTest::vm = nullptr;
JNIEnv* JniTest::env = nullptr;

TEST_F(JniTest, LoadingTheLibraryHandsTheVmOverAndAnswersVersion14)
{
    EXPECT_EQ(engine::JniHelper::getJavaVM(), vm);
    // JNI versions hold the major number in the high 16 bits and the minor in the low ones, so
    // 0x10004 is 1.4.
    EXPECT_EQ(JNI_OnLoad(vm, nullptr), 0x10004);
    // A JNIEnv belongs to one thread, and this is the thread that created the JVM, so both
    // pointers must be equal.
    EXPECT_EQ(engine::JniHelper::getEnv(), env);
}

TEST_F(JniTest, TheActivityReportsTheBannerHeight)
{
    callStatic("org/quarnel/lib/MainActivity", "setADHeight", "(I)V", 120, true);
    EXPECT_EQ(getADBannerHeight(), 120);
}

TEST_F(JniTest, APauseWithoutAViewStillPostsComeToBackground)
{
    Counter background, stop;
    auto* centre = engine::NotificationCenter::getInstance();
    // Both observers are in place before the natives run, as a notification reaches only those
    // already registered.
    centre->addObserver(&background, callfuncO_selector(Counter::onEvent), "event_come_to_background", nullptr);
    centre->addObserver(&stop, callfuncO_selector(Counter::onEvent), "quarnel_event_goto_stop", nullptr);
    callStatic("org/quarnel/lib/QuarnelRenderer", "nativeOnPause", "()V", 0, false);
    callStatic("org/quarnel/lib/QuarnelRenderer", "nativeOnStop", "()V", 0, false);
    EXPECT_EQ(background.count, 1);
    EXPECT_EQ(stop.count, 0); // no GL view yet: the stop hook is dropped
    // The centre outlives this test while the counters are locals, so leaving them registered
    // would leave it with dangling pointers.
    centre->removeAllObservers(&background);
    centre->removeAllObservers(&stop);
}

TEST_F(JniTest, EveryRendererNativeResolves)
{
    // Touches without a running scene reach no delegate, but each native must be found.
    jclass renderer = env->FindClass("org/quarnel/lib/QuarnelRenderer");
    ASSERT_NE(renderer, nullptr);
    // Begin and end carry one touch as an id and two floats; move and cancel carry several as
    // three parallel arrays.
    jmethodID begin = env->GetStaticMethodID(renderer, "nativeTouchesBegin", "(IFF)V");
    jmethodID move = env->GetStaticMethodID(renderer, "nativeTouchesMove", "([I[F[F)V");
    jmethodID end = env->GetStaticMethodID(renderer, "nativeTouchesEnd", "(IFF)V");
    jmethodID cancel = env->GetStaticMethodID(renderer, "nativeTouchesCancel", "([I[F[F)V");
    // These ids prove only that the Java class declares the methods. The native side is looked up
    // when each is first called, so all four are called below.
    ASSERT_TRUE(begin && move && end && cancel);
    // New Java arrays are filled with zeros, so this describes touch 0 at (0, 0), the same id that
    // the begin call uses.
    jintArray ids = env->NewIntArray(1);
    jfloatArray xs = env->NewFloatArray(1);
    jfloatArray ys = env->NewFloatArray(1);
    env->CallStaticVoidMethod(renderer, begin, 0, 10.0f, 20.0f);
    env->CallStaticVoidMethod(renderer, move, ids, xs, ys);
    env->CallStaticVoidMethod(renderer, end, 0, 10.0f, 20.0f);
    env->CallStaticVoidMethod(renderer, cancel, ids, xs, ys);
    bool threw = env->ExceptionCheck();
    if (threw) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
    EXPECT_FALSE(threw);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (jobject ref : {static_cast<jobject>(ids), static_cast<jobject>(xs), static_cast<jobject>(ys),
                        static_cast<jobject>(renderer)})
        env->DeleteLocalRef(ref);
}

TEST_F(JniTest, TheActivityHandsOverTheApplicationPackageAndTheFilesFolder)
{
    quarnel_test::ScratchDir scratch("quarnel-apk");
    const std::string apk = scratch / "app.apk", game = scratch / "game.zip", files = scratch / "files/";
    // The application package keeps its files under `assets/`, while the game package below has
    // its script at the top, which lets the native tell them apart.
    ASSERT_TRUE(writeZip(apk, {{"AndroidManifest.xml", "manifest"}, {"assets/script/Main.lua", "print('apk')"},
                               {"assets/data.txt", "packaged"}}));
    ASSERT_TRUE(writeZip(game, {{"script/Main.lua", "print('game')"}}));
    jclass renderer = env->FindClass("org/quarnel/lib/QuarnelRenderer");
    ASSERT_NE(renderer, nullptr);
    jmethodID set = env->GetStaticMethodID(renderer, "nativeSetGamePaths", "(Ljava/lang/String;Ljava/lang/String;)Z");
    ASSERT_NE(set, nullptr);
    auto call = [&](const std::string& package, const std::string& folder) {
        jstring a = env->NewStringUTF(package.c_str()), f = env->NewStringUTF(folder.c_str());
        jboolean ok = env->CallStaticBooleanMethod(renderer, set, a, f);
        env->DeleteLocalRef(a);
        env->DeleteLocalRef(f);
        return ok == JNI_TRUE;
    };
    engine::FileUtils& utils = engine::FileUtils::getInstance();
    // The refused calls come first, so the paths checked later can come only from the accepted
    // one.
    EXPECT_FALSE(call(scratch / "missing.apk", files));
    EXPECT_FALSE(call(game, files)) << "a game package is no application package";
    ASSERT_TRUE(call(apk, files));
    // The bare name resolves to the entry's path inside the package, with the `assets/` folder in
    // front.
    EXPECT_EQ(utils.fullPathForFilename("data.txt"), "assets/data.txt");
    unsigned long size = 0;
    unsigned char* data = utils.getFileData(utils.fullPathForFilename("data.txt").c_str(), "rb", &size);
    ASSERT_NE(data, nullptr);
    // Built from pointer and size, as the buffer is not known to end in a zero byte. The caller
    // owns it and frees it with `delete[]`.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "packaged");
    delete[] data;
    EXPECT_EQ(utils.getWritablePath(), files);
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(renderer);
}

} // namespace
