// The GL view's touch entry: turns the host's touches (surface pixels, origin at the top left) into
// Touch objects in points and hands them to the touch dispatcher. A touch lives from its began to
// its ended or cancelled; ids the host has not begun are ignored.
#include "engine/input/TouchDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <map>

namespace engine {

namespace {

// The touches in progress by host id, each holding one reference. Game thread only.
std::map<int, Touch*>& liveTouches()
{
    static std::map<int, Touch*>* touches = new std::map<int, Touch*>(); // lives for the process
    return *touches;
}

// Surface pixels (origin at the top left) to points: through the design resolution's mapping when
// there is one, so touches arrive in design points (a touch on a band lies outside the design).
void setLocation(Touch* touch, int id, float px, float py, const Size& frame)
{
    screen::PointMapping m = screen::pointMapping();
    Size win = screen::winSize();
    // The design area's top edge, in pixels from the surface's top.
    float top = frame.height - (m.y + win.height * m.scaleY);
    Point view((px - m.x) / m.scaleX, (py - top) / m.scaleY);
    Point gl(view.x, win.height - view.y);
    touch->setTouchInfo(id, view, gl);
}

// Updates the live touches named by ids and dispatches them; with `finish`, they are forgotten after.
void dispatchExisting(TouchPhase phase, int count, const int* ids, const float* xs, const float* ys,
                      const Size& frame, bool finish)
{
    auto& live = liveTouches();
    TouchList list;
    for (int i = 0; i < count; ++i) {
        auto it = live.find(ids[i]);
        if (it == live.end() || std::find(list.begin(), list.end(), it->second) != list.end())
            continue;
        setLocation(it->second, ids[i], xs[i], ys[i], frame);
        list.push_back(it->second);
        if (finish)
            live.erase(it);
    }
    if (list.empty())
        return;
    TouchDispatcher::getInstance()->touches(list, phase);
    if (finish)
        for (Touch* touch : list)
            touch->release();
}

} // namespace

void GLView::handleTouchesBegin(int count, const int* ids, const float* xs, const float* ys)
{
    auto& live = liveTouches();
    // A began for an id that is still down means the host lost its end: cancel the stale touch first.
    std::vector<int> stale;
    std::vector<float> staleX, staleY;
    for (int i = 0; i < count; ++i)
        if (live.count(ids[i])) {
            stale.push_back(ids[i]);
            staleX.push_back(xs[i]);
            staleY.push_back(ys[i]);
        }
    if (!stale.empty())
        dispatchExisting(TouchPhase::Cancelled, static_cast<int>(stale.size()), stale.data(), staleX.data(),
                         staleY.data(), frameSize_, true);

    TouchList list;
    for (int i = 0; i < count; ++i) {
        if (live.count(ids[i]))
            continue; // the same id twice in one event
        auto* touch = new Touch();
        setLocation(touch, ids[i], xs[i], ys[i], frameSize_);
        live[ids[i]] = touch;
        list.push_back(touch);
    }
    if (!list.empty())
        TouchDispatcher::getInstance()->touches(list, TouchPhase::Began);
}

void GLView::handleTouchesMove(int count, const int* ids, const float* xs, const float* ys)
{
    dispatchExisting(TouchPhase::Moved, count, ids, xs, ys, frameSize_, false);
}

void GLView::handleTouchesEnd(int count, const int* ids, const float* xs, const float* ys)
{
    dispatchExisting(TouchPhase::Ended, count, ids, xs, ys, frameSize_, true);
}

void GLView::handleTouchesCancel(int count, const int* ids, const float* xs, const float* ys)
{
    dispatchExisting(TouchPhase::Cancelled, count, ids, xs, ys, frameSize_, true);
}

} // namespace engine
