// The web page's host on the native side: what the desktop player's session and the device's
// renderer thread do, for a canvas. The page's loader (quarnel-loader.js) puts the game's package in
// the module's file system and calls quarnel_web_start; from then on the browser's
// requestAnimationFrame runs the frame loop, and the page's events come in through the other exports.
// The library is reached through the same entry points the Java renderer calls.
//
// Threads: a build with shared memory (emscripten's pthreads, a page with cross-origin isolation)
// runs the worker pools on Web Workers. A build without runs them on the page's thread, between
// frames: each pool's jobs wait in its queue, and a task posted after each frame runs them for a
// few milliseconds. Their results come back through the same result queues either way, on a later
// frame.
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/input/IMEDispatcher.h"
#include "engine/script/LuaStack.h"
#include "host/Lifecycle.h"
#include "io/GamePackage.h"
#include "web/WebServices.h"
#include "util/Worker.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <jni.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>

extern "C" {
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeInit(JNIEnv*, jclass, jint, jint);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeRender(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeOnResume(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint, jfloat, jfloat);
JNIEXPORT void JNICALL Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint, jfloat, jfloat);
}

namespace {

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gContext = 0;
EmscriptenWebGLContextAttributes gAttributes;
std::string gCanvas; // the canvas' selector
int gWidth = 0, gHeight = 0; // the surface in pixels
long gFrames = 0;
long gFrameLimit = -1; // stop after this many frames; -1: never
bool gContextLost = false;
bool gJobsScheduled = false;

// The time the pools' jobs get between two frames, without threads: a job longer than this still
// runs to its end, alone.
constexpr std::chrono::milliseconds kJobBudget(6);

void runJobs(void*)
{
    gJobsScheduled = false;
    util::Worker::runBetweenFrames(kJobBudget);
}

void frame()
{
    if (gFrameLimit >= 0 && gFrames >= gFrameLimit) {
        emscripten_cancel_main_loop();
        return;
    }
    // No frames while the context is lost: its calls would do nothing, and the game's time would
    // run on unseen.
    if (gContextLost)
        return;
    Java_org_quarnel_lib_QuarnelRenderer_nativeRender(nullptr, nullptr);
    ++gFrames;
    if (util::Worker::betweenFrames() && !gJobsScheduled) {
        // After the browser has shown this frame, before the next one.
        gJobsScheduled = true;
        emscripten_async_call(runJobs, nullptr, 0);
    }
}

EMSCRIPTEN_WEBGL_CONTEXT_HANDLE makeContext()
{
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(gCanvas.c_str(), &gAttributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS)
        return 0;
    return context;
}

} // namespace

extern "C" {

// Starts the game whose package is the zip at `packagePath` (in the module's file system) on the
// canvas `canvasSelector`, `width` × `height` pixels, with `writablePath` as the writable folder.
// Returns 0, or 1 with a line in the log when the context or the package cannot be had.
EMSCRIPTEN_KEEPALIVE int quarnel_web_start(const char* canvasSelector, int width, int height, const char* packagePath,
                                           const char* writablePath)
{
#ifndef __EMSCRIPTEN_PTHREADS__
    // Before any pool starts: this build has no threads to give them.
    util::Worker::setBetweenFrames(true);
#endif
    EmscriptenWebGLContextAttributes& attributes = gAttributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 1; // WebGL 1: OpenGL ES 2.0
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_TRUE; // the clipping nodes draw their masks in the stencil buffer
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    // Frames stay readable after they are shown (screenshots from the page, as the player's).
    attributes.preserveDrawingBuffer = EM_TRUE;
    gCanvas = canvasSelector;
    gContext = makeContext();
    if (!gContext) {
        std::fprintf(stderr, "web: no WebGL 1 context on %s\n", canvasSelector);
        return 1;
    }
    emscripten_set_canvas_element_size(canvasSelector, width, height);
    gWidth = width;
    gHeight = height;

    std::string error;
    bool assets = false;
    std::shared_ptr<engine::ResourcePackage> package = game_package::open(packagePath, error, &assets);
    if (!package) {
        std::fprintf(stderr, "web: %s\n", error.c_str());
        return 1;
    }
    engine::FileUtils& files = engine::FileUtils::getInstance();
    if (assets)
        files.setAssetsPackage(package);
    else
        files.setResourcePackage(packagePath, package);
    ::mkdir(writablePath, 0755);
    std::string writable = writablePath;
    if (writable.empty() || writable.back() != '/')
        writable += '/';
    files.setWritablePath(writable);

    // Errors of the game's scripts reach the console with their traceback (the player shows them on
    // screen as well).
    engine::LuaStack::setErrorListener([](const char* text) { std::fprintf(stderr, "%s\n", text ? text : ""); });
    // The browser shows the canvas when the frame's callback returns: there is nothing to swap.
    engine::GLView::sharedOpenGLView()->setSwapHandler([] {});
    // The host's services (HTTP, audio, the text dialog, the device) are the page's JavaScript host.
    web::attachHost();
    Java_org_quarnel_lib_QuarnelRenderer_nativeInit(nullptr, nullptr, width, height);
    // 0 frames per second: the browser's requestAnimationFrame paces the loop.
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}

// As the player's --frames and --fixed-dt: stop after `frames` frames (-1: never), and advance every
// frame by `fixedDt` seconds of game time (0: the measured time). Called before quarnel_web_start.
EMSCRIPTEN_KEEPALIVE void quarnel_web_set_run(long frames, float fixedDt)
{
    gFrameLimit = frames;
    engine::Director::getInstance()->setFixedDeltaTime(fixedDt);
}

// Frames drawn since the start (for the page and its tests).
EMSCRIPTEN_KEEPALIVE long quarnel_web_frames()
{
    return gFrames;
}

// The page was hidden (1) or shown again (0): the renderer's pause and resume.
EMSCRIPTEN_KEEPALIVE void quarnel_web_visibility(int hidden)
{
    if (hidden) {
        Java_org_quarnel_lib_QuarnelRenderer_nativeOnPause(nullptr, nullptr);
        emscripten_pause_main_loop();
    } else {
        emscripten_resume_main_loop();
        Java_org_quarnel_lib_QuarnelRenderer_nativeOnResume(nullptr, nullptr);
    }
}

// The canvas' WebGL context was lost (the browser took it back; the page prevented the default so
// that it may come back): frames stop until it is restored.
EMSCRIPTEN_KEEPALIVE void quarnel_web_context_lost()
{
    if (gContextLost)
        return;
    gContextLost = true;
    engine::log(1, "web: the WebGL context was lost");
}

// The context is back, empty: emscripten's side of it is made anew on the canvas, and the renderer's
// init on a later surface reloads the shaders, textures (labels among them) and render targets and
// posts "event_come_to_foreground", as a device's renderer does after its surface was re-created.
// Returns 0, or 1 when no context could be made.
EMSCRIPTEN_KEEPALIVE int quarnel_web_context_restored()
{
    if (!gContextLost)
        return 0;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = makeContext();
    if (!context) {
        engine::log(1, "web: the WebGL context came back but could not be made current");
        return 1;
    }
    gContext = context;
    gContextLost = false;
    try {
        Java_org_quarnel_lib_QuarnelRenderer_nativeInit(nullptr, nullptr, gWidth, gHeight);
    } catch (const std::exception& e) {
        engine::log(1, "web: context restore: %s", e.what());
    }
    engine::log(1, "web: the WebGL context was restored");
    return 0;
}

// The canvas now has `width` × `height` pixels (the page was resized, or its pixel ratio changed):
// the GL view and the director's projection follow, as on a device whose surface changed.
EMSCRIPTEN_KEEPALIVE void quarnel_web_resize(int width, int height)
{
    if (width <= 0 || height <= 0 || (width == gWidth && height == gHeight))
        return;
    gWidth = width;
    gHeight = height;
    emscripten_set_canvas_element_size(gCanvas.c_str(), width, height);
    // The device's surface-changed entry: the view, the design resolution's fit and the projection.
    quarnel::rendererResize(width, height);
}

// Typed text (UTF-8) and the backward delete, for the text field attached to the input method.
EMSCRIPTEN_KEEPALIVE void quarnel_web_text(const char* text)
{
    if (text && *text)
        engine::IMEDispatcher::getInstance()->dispatchInsertText(text, std::strlen(text));
}

EMSCRIPTEN_KEEPALIVE void quarnel_web_delete_backward()
{
    engine::IMEDispatcher::getInstance()->dispatchDeleteBackward();
}

// A touch or the mouse on the canvas, in canvas pixels with the origin at the top left: phase 0
// began, 1 moved, 2 ended, 3 cancelled.
EMSCRIPTEN_KEEPALIVE void quarnel_web_touch(int phase, int id, float x, float y)
{
    try {
        switch (phase) {
        case 0: Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesBegin(nullptr, nullptr, id, x, y); break;
        case 1: quarnel::rendererTouchesMove(1, &id, &x, &y); break;
        case 2: Java_org_quarnel_lib_QuarnelRenderer_nativeTouchesEnd(nullptr, nullptr, id, x, y); break;
        case 3: quarnel::rendererTouchesCancel(1, &id, &x, &y); break;
        default: break;
        }
    } catch (const std::exception& e) {
        engine::log(1, "web: touch: %s", e.what());
    }
}

} // extern "C"

int main()
{
    // The page starts the game (quarnel_web_start) once its package is in place.
    return 0;
}
