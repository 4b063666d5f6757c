// Booting the library for the player and running its frames.
#include "player/Session.h"

#include "engine/actions/ActionManager.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/NotificationCenter.h"
#include "engine/base/UserDefault.h"
#include "engine/nodes/AnimationCache.h"
#include "engine/text/LabelBMFont.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/Application.h"
#include "engine/platform/AudioEngine.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/JniHelper.h"
#include "engine/render/TextureCache.h"
#include "engine/script/LuaEngine.h"
#include "armature/ArmatureDataManager.h"
#include "debugger/Debugger.h"
#include "host/Lifecycle.h"
#include "host/XEventCenter.h"
#include "image/XResourceLoader.h"
#include "io/XCompress.h"
#include "net/XHTTPRequest.h"
#include "player/Surface.h"
#include "player/Screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

extern "C" {
JNIEXPORT jboolean JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeSetGamePaths(JNIEnv*, jclass, jstring, jstring);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeInit(JNIEnv*, jclass, jint, jint);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeRender(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnSurfaceChanged(JNIEnv*, jclass, jint, jint);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnStop(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnDestroy(JNIEnv*, jclass);
}

namespace player {

namespace {

// An application package's game reaches the library as a device's activity hands it over: through
// the renderer's entry, with the package's path and the files folder (without a JVM, the function
// behind that entry).
bool setGamePaths(JNIEnv* env, const std::string& apk, const std::string& files)
{
    if (!env)
        return quarnel::rendererSetGamePaths(apk.c_str(), files.c_str());
    jstring apkPath = engine::JniHelper::newString(env, apk);
    jstring filesPath = engine::JniHelper::newString(env, files);
    bool set = Java_org_quarnel_lib_QuarnelRenderer_nativeSetGamePaths(env, nullptr, apkPath, filesPath) == JNI_TRUE;
    env->DeleteLocalRef(apkPath);
    env->DeleteLocalRef(filesPath);
    return set;
}

// Creates every missing folder along the path. The loop runs one step past the last character so
// that the final part is made too: "/a/b" tries "/a" at the second slash and "/a/b" at the end,
// while the leading slash is skipped because nothing has been collected yet. EEXIST counts as
// success, and an empty path creates nothing and returns true.
bool makeDirectories(const std::string& path)
{
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            partial += path[i];
    }
    return true;
}

} // namespace

// Defined here rather than in the header, where Surface is only forward-declared and the
// unique_ptr could not destroy it.
Session::Session() = default;

bool Session::boot(const SessionOptions& options, std::string& error)
{
    options_ = options;
    // The JVM starts on a thread of its own while the surface is made (both take tens of
    // milliseconds, most of it waiting on files and the display).
    if (options.java)
        java_.begin(!options.window);
    surface_ = options.window ? Surface::createWindow(options.width, options.height, "quarnel", error,
                                                      options.contextApi, !options.unpaced)
                              : Surface::createHeadless(options.width, options.height, error);
    if (!surface_)
        return false;
    if (options.java && !java_.finish(error))
        return false;
    if (options.java && !setDeviceInfo(java_.env(), options.deviceModel, options.sdk, options.release)) {
        error = "the player's stand-in for the device's build information is missing";
        return false;
    }
    if (!audio_.start(java_.env(), options.audio, error))
        return false;

    if (!makeDirectories(options.writablePath)) {
        error = "cannot create the writable folder " + options.writablePath + ": " + std::strerror(errno);
        return false;
    }
    engine::FileUtils& files = engine::FileUtils::getInstance();
    if (options.package && options.packageAssets) {
        if (!setGamePaths(java_.env(), options.resourceRoot, options.writablePath)) {
            error = options.resourceRoot + " holds no game under assets/";
            return false;
        }
    } else if (options.package)
        files.setResourcePackage(options.resourceRoot, options.package);
    else
        files.setResourceRoot(options.resourceRoot);
    files.setWritablePath(options.writablePath);
    width_ = options.width;
    height_ = options.height;
    overlay_.setStatsShown(options.stats);
    // Errors of the game's scripts are also shown on screen, with their traceback.
    if (options.overlay || options.onLuaError)
        engine::LuaStack::setErrorListener([this](const char* text) {
            std::string error = text ? text : "";
            if (options_.overlay)
                overlay_.addError(error);
            if (options_.onLuaError)
                options_.onLuaError(error);
        });

    engine::Director::getInstance()->setFixedDeltaTime(options.fixedDt);
    // Before the launch, so the first projection is the design's; a game's own call replaces it.
    if (options.designWidth > 0 && options.designHeight > 0)
        engine::Director::getInstance()->setDesignResolution(static_cast<float>(options.designWidth),
                                                             static_cast<float>(options.designHeight), options.designFit);
    engine::GLView::sharedOpenGLView()->setSwapHandler([this] {
        if (!screenshotPath_.empty()) {
            std::string error;
            screenshotError_.clear();
            if (!writeFramebufferPng(screenshotPath_, width_, height_, error))
                screenshotError_ = screenshotPath_ + ": " + error;
            screenshotPath_.clear();
        }
        if (!keyScreenshotPath_.empty()) {
            std::string error;
            if (writeFramebufferPng(keyScreenshotPath_, width_, height_, error))
                std::printf("quarnel: screenshot written to %s\n", keyScreenshotPath_.c_str());
            else
                std::fprintf(stderr, "quarnel: screenshot not written: %s: %s\n", keyScreenshotPath_.c_str(), error.c_str());
            std::fflush(stdout);
            keyScreenshotPath_.clear();
        }
        surface_->swapBuffers();
    });

    Java_org_quarnel_lib_QuarnelRenderer_nativeInit(java_.env(), nullptr, options.width, options.height);
    return true;
}

Session::~Session()
{
    if (options_.overlay || options_.onLuaError)
        engine::LuaStack::setErrorListener(nullptr);
}

void Session::shutDown()
{
    Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(java_.env(), nullptr);
    Java_org_quarnel_lib_QuarnelRenderer_nativeOnStop(java_.env(), nullptr);
    Java_org_quarnel_lib_QuarnelRenderer_nativeOnDestroy(java_.env(), nullptr);
    engine::UserDefault::getInstance()->flush();
    std::fflush(stdout);
}

void Session::frame()
{
    // What a debugger's client asked for is served between frames (a stop waits in there); input
    // kept while the game was stopped reaches it now, outside any running script.
    debugger::betweenFrames();
    if (surface_)
        surface_->deliverHeldInput();
    engine::Director* director = engine::Director::getInstance();
    int w = 0, h = 0;
    if (surface_ && surface_->takeResize(w, h) && (w != width_ || h != height_)) {
        // The view and the director follow the window: the game sees the new size from here on.
        width_ = w;
        height_ = h;
        Java_org_quarnel_lib_QuarnelRenderer_nativeOnSurfaceChanged(java_.env(), nullptr, w, h);
    }
    if (surface_ && surface_->takeScreenshotKey()) {
        // The next free name in the current folder.
        struct stat st;
        do {
            keyScreenshotPath_ = "quarnel-screenshot-" + std::to_string(++keyScreenshots_) + ".png";
        } while (::stat(keyScreenshotPath_.c_str(), &st) == 0);
    }
    Java_org_quarnel_lib_QuarnelRenderer_nativeRender(java_.env(), nullptr);
    audio_.advance(director->getDeltaTime());
    if (options_.overlay)
        overlay_.frameDone(director->getDeltaTime(), director->getDrawCalls());
}

void Session::restartGame()
{
    // What the old game started and has not finished reports to nobody: its HTTP requests end
    // silently, its extractions, preloads, picture and armature loads are dropped with their
    // handlers (workers still busy finish for nothing).
    XHTTPRequest::cancelAll();
    XCompress::cancelAsync();
    XResourceLoader::sharedResourceLoader()->cancel();
    engine::TextureCache::getInstance()->cancelAsyncLoads();
    armature::ArmatureDataManager::sharedArmatureDataManager()->cancelAsync();
    engine::Director* director = engine::Director::getInstance();
    director->endScenes();
    engine::Scheduler::getInstance()->unscheduleAllScriptEntries();
    engine::ActionManager::getInstance()->removeAllActions();
    engine::NotificationCenter::getInstance()->removeAllScriptObservers();
    if (gEventCenter) {
        gEventCenter->registerGoToBackgroundEvent(0);
        gEventCenter->registerGoToForegroundEvent(0);
    }
    engine::AudioEngine::getInstance()->stopBackgroundMusic(true);
    engine::AudioEngine::getInstance()->stopAllEffects();
    engine::AutoreleasePool::framePool().drain();
    // Changed pictures, sheets and fonts are read again.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::AnimationCache::getInstance()->removeAllAnimations();
    engine::LabelBMFont::purgeCachedData();
    engine::TextureCache::getInstance()->removeAllTextures();
    if (engine::LuaEngine* lua = engine::LuaEngine::existingEngine())
        lua->getLuaStack()->reopen();
    engine::AutoreleasePool::framePool().drain();
    overlay_.clear();
    engine::Application::sharedApplication()->applicationDidFinishLaunching();
}

void Session::setStopped(bool stopped)
{
    audio_.setDevicePaused(stopped);
    if (surface_)
        surface_->holdInput(stopped);
}

// More than a query: it also polls the surface's events. Without a surface it returns false.
bool Session::isOpen() const
{
    return surface_ && surface_->pollEvents();
}

std::string Session::surfaceName() const
{
    return surface_ ? surface_->name() : "no surface";
}

void Session::requestScreenshot(const std::string& path)
{
    screenshotPath_ = path;
    // Stands until the swap handler clears it, so a caller that checks before any frame was
    // presented does not take the empty string for success.
    screenshotError_ = "no frame was drawn";
}

} // namespace player
