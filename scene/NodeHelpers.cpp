// The node and touch helpers.
#include "scene/NodeHelpers.h"

#include "engine/base/Log.h"
#include "engine/input/TouchDelegate.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"

#include <GLES2/gl2.h>

// Compares, hit-tests, pauses and resumes nodes, connects them to touches and sets the scissor
// box. The touch functions find the delegate side of a node by a cast and pass it to the shared
// dispatcher. Pausing and resuming walk the tree by recursion, parent before children. Null nodes
// are accepted throughout, and two nulls compare equal.
bool nodeIsEqual(engine::Node* a, engine::Node* b)
{
    return a == b;
}

bool isTouch(engine::Node* node, float x, float y)
{
    if (!node)
        return false;
    const engine::Size& size = node->getContentSize();
    engine::Point p = node->convertToNodeSpaceAR(engine::Point(x, y));
    float w = size.width, h = size.height;
    // The converted point is measured from the anchor point, so the box runs half the size to each
    // side: for a 100 x 40 node, (50, -20) is a hit and (51, 0) is not.
    return p.x >= -w / 2 && p.x <= w / 2 && p.y >= -h / 2 && p.y <= h / 2;
}

void addTargetedDelegate(engine::Node* node, long long priority, bool swallowsTouches)
{
    // The cast gives null for a null node as well, so both cases end in the same log line.
    auto* delegate = dynamic_cast<engine::TouchDelegate*>(node);
    if (!delegate) {
        engine::log(1, "addTargetedDelegate: failed, the node is not a touch delegate");
        return;
    }
    engine::TouchDispatcher::getInstance()->addTargetedDelegate(delegate, priority, swallowsTouches);
}

void removeTargetedDelegate(engine::Node* node)
{
    if (auto* delegate = dynamic_cast<engine::TouchDelegate*>(node))
        engine::TouchDispatcher::getInstance()->removeDelegate(delegate);
}

void pauseNodeSchedulerAndActions(engine::Node* node, bool recursive)
{
    if (!node) {
        engine::log(1, "pauseNodeSchedulerAndActions: node is null");
        return;
    }
    node->pauseSchedulerAndActions();
    if (!recursive)
        return;
    // Pausing calls no script, so the children cannot change during the walk.
    for (engine::Node* child : node->getChildren())
        pauseNodeSchedulerAndActions(child, true);
}

void resumeNodeSchedulerAndActions(engine::Node* node, bool recursive)
{
    if (!node)
        return;
    node->resumeSchedulerAndActions();
    if (!recursive)
        return;
    for (engine::Node* child : node->getChildren())
        resumeNodeSchedulerAndActions(child, true);
}

void setScissorInPoints(int x, int y, int width, int height)
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (!view)
        return;
    // The scissor box is GL state separate from the test and survives glDisable. A caller that
    // wants clipping must enable the test itself.
    glEnable(GL_SCISSOR_TEST);
    view->setScissorInPoints(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                             static_cast<float>(height));
    glDisable(GL_SCISSOR_TEST);
}
