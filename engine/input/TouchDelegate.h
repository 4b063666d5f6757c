// The interface of anything that receives touches from the touch dispatcher. A targeted delegate gets
// one touch at a time and claims it by returning true from touchBegan; it then gets that touch's
// moves, end or cancel. A standard delegate gets every touch of an event together.
#pragma once

#include "engine/input/Touch.h"

namespace engine {

class TouchDelegate {
public:
    virtual ~TouchDelegate() = default;

    virtual bool touchBegan(Touch* touch) { return false; }
    virtual void touchMoved(Touch* touch) {}
    virtual void touchEnded(Touch* touch) {}
    virtual void touchCancelled(Touch* touch) {}

    virtual void touchesBegan(const TouchList& touches) {}
    virtual void touchesMoved(const TouchList& touches) {}
    virtual void touchesEnded(const TouchList& touches) {}
    virtual void touchesCancelled(const TouchList& touches) {}
};

} // namespace engine
