// Booting the library for the player and running its frames.
#include "player/Session.h"

#include "engine/base/FileUtils.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "player/Surface.h"
#include "player/Screenshot.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

extern "C" {
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeInit(JNIEnv*, jclass, jint, jint);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeRender(JNIEnv*, jclass);
}

namespace player {

namespace {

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

Session::Session() = default;
Session::~Session() = default;

bool Session::boot(const SessionOptions& options, std::string& error)
{
    options_ = options;
    if (options.java && !java_.start(error, !options.window))
        return false;
    if (options.java && !setDeviceInfo(java_.env(), options.deviceModel, options.sdk, options.release)) {
        error = "the player's stand-in for the device's build information is missing";
        return false;
    }
    if (!audio_.start(java_.env(), options.audio, error))
        return false;

    surface_ = options.window ? Surface::createWindow(options.width, options.height, "quarnel", error,
                                                      options.contextApi, !options.unpaced)
                              : Surface::createHeadless(options.width, options.height, error);
    if (!surface_)
        return false;

    if (!makeDirectories(options.writablePath)) {
        error = "cannot create the writable folder " + options.writablePath + ": " + std::strerror(errno);
        return false;
    }
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourceRoot(options.resourceRoot);
    files.setWritablePath(options.writablePath);

    engine::Director::getInstance()->setFixedDeltaTime(options.fixedDt);
    engine::GLView::sharedOpenGLView()->setSwapHandler([this] {
        if (!screenshotPath_.empty()) {
            std::string error;
            screenshotError_.clear();
            if (!writeFramebufferPng(screenshotPath_, options_.width, options_.height, error))
                screenshotError_ = screenshotPath_ + ": " + error;
            screenshotPath_.clear();
        }
        surface_->swapBuffers();
    });

    Java_org_quarnel_lib_QuarnelRenderer_nativeInit(java_.env(), nullptr, options.width, options.height);
    return true;
}

void Session::frame()
{
    Java_org_quarnel_lib_QuarnelRenderer_nativeRender(java_.env(), nullptr);
    audio_.advance(engine::Director::getInstance()->getDeltaTime());
}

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
    screenshotError_ = "no frame was drawn";
}

} // namespace player
