// The renderer's entry points: launch on the first surface, context restore on later ones, and the
// lifecycle relays, each of which needs the director's GL view.
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/NotificationCenter.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/GLResources.h"
#include "host/Lifecycle.h"
#include "host/XApplication.h"
#include "io/GamePackage.h"

namespace quarnel {

namespace {
// Set once, on the first surface, and not deleted here; the hooks below reach the application
// through sharedApplication().
engine::Application* application = nullptr;

// Doubles as the test for "already launched": the director gets its view in
// applicationDidFinishLaunching, so before that the relays below skip the application's hooks.
bool hasView()
{
    return engine::Director::getInstance()->getOpenGLView() != nullptr;
}
} // namespace

void rendererInit(int width, int height)
{
    engine::Director* director = engine::Director::getInstance();
    if (!director->getOpenGLView()) {
        // The size is set before run(), so that the launch and the main script already find the
        // real surface dimensions.
        engine::GLView::sharedOpenGLView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        application = new XApplication(); // lives for the process
        engine::Application::sharedApplication()->run();
        return;
    }
    // Textures and other GL objects died with the old context, so they are reloaded before the
    // notification; its observers may then use them at once.
    engine::reloadGLResources();
    engine::NotificationCenter::getInstance()->postNotification(kEventComeToForeground);
    // The new surface may have another size: the viewport and projection below are set for it.
    if (width > 0 && height > 0)
        engine::GLView::sharedOpenGLView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    director->setGLDefaultValues();
}

void rendererResize(int width, int height)
{
    // The sides are tested before the view. A resize to 0 x 720, for instance, returns here and
    // the last valid frame size stays in force.
    if (width <= 0 || height <= 0 || !hasView())
        return;
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    engine::Director::getInstance()->surfaceResized();
}

bool rendererSetGamePaths(const char* apkPath, const char* filesPath)
{
    // An empty files folder is refused here, but an empty package path isn't: it goes on to
    // game_package::open.
    if (!apkPath || !filesPath || !*filesPath) {
        engine::log(1, "host: no application package or files folder given");
        return false;
    }
    std::string error;
    bool assets = false;
    std::shared_ptr<engine::ResourcePackage> package = game_package::open(apkPath, error, &assets);
    // Two different failures meet here: no package at all, where `error` has the reason, and a
    // package whose game isn't under assets/. The file utilities are touched only after both tests
    // pass.
    if (!package || !assets) {
        engine::log(1, "host: %s holds no game under assets/: %s", apkPath,
                    package ? "its game is at the top level" : error.c_str());
        return false;
    }
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setAssetsPackage(package);
    files.setWritablePath(filesPath);
    return true;
}

// With a view, observers get "quarnel_event_goto_background" from the hook first and
// "event_come_to_background" second; without one, only the second is posted. The read-back comes
// last so that it includes whatever those observers drew.
void rendererPause()
{
    if (hasView())
        engine::Application::sharedApplication()->applicationDidEnterBackground();
    engine::NotificationCenter::getInstance()->postNotification(kEventComeToBackground);
    // The context may be lost from here on; what the game drew into render targets so far is
    // read back now.
    if (hasView())
        engine::keepGLContentsForRestore();
}

// Posts no "event_come_to_foreground" itself; that comes from rendererInit when a surface is
// re-created. A resume that keeps its surface therefore gives only
// "quarnel_event_goto_foreground".
void rendererResume()
{
    if (hasView())
        engine::Application::sharedApplication()->applicationWillEnterForeground();
}

void rendererStop()
{
    if (hasView())
        engine::Application::sharedApplication()->applicationDidStop();
}

// Relays the event and frees nothing: application and view stay, so a later rendererInit in the
// same process takes the restore path instead of launching again.
void rendererDestroy()
{
    if (hasView())
        engine::Application::sharedApplication()->applicationWillBeDestroyed();
}

void rendererRender()
{
    engine::Director::getInstance()->mainLoop();
}

void rendererTouchesBegin(int id, float x, float y)
{
    // The view takes arrays, so the single touch is passed as arrays of length 1 through the
    // addresses of the parameters.
    engine::GLView::sharedOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
}

void rendererTouchesMove(int count, const int* ids, const float* xs, const float* ys)
{
    engine::GLView::sharedOpenGLView()->handleTouchesMove(count, ids, xs, ys);
}

void rendererTouchesEnd(int id, float x, float y)
{
    engine::GLView::sharedOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
}

void rendererTouchesCancel(int count, const int* ids, const float* xs, const float* ys)
{
    engine::GLView::sharedOpenGLView()->handleTouchesCancel(count, ids, xs, ys);
}

} // namespace quarnel
