// The node tree, its geometry, its lifecycle and its timers.
#include "engine/nodes/Node.h"

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/render/Matrix.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// One counter serves every node, and both adding and reordering draw from it, so a larger value
// means a later arrival whichever parent the node is under. Numbers begin at 1; a node that was
// never added still has 0.
unsigned globalOrderOfArrival = 1;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The children as they are when a walk starts, each held for the walk: a callback on one child
// (a script handler, an override) may remove any of them, itself included.
using HeldChildren = std::vector<RefPtr<Node>>;
} // namespace

Node* Node::create()
{
    return createAutoreleased<Node>();
}

Node::Node() = default;

Node::~Node()
{
    unregisterScriptHandler();
    // A node destroyed while scheduled can only have been unscheduled by the scheduler's release;
    // its own timers go with it.
    updateHandler_.reset();
    scriptTimers_.clear();
    // The children get no exit or cleanup events here. The back pointer is cleared before the
    // release because a child that someone else still holds outlives this node and would otherwise
    // point to a dead parent.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
}

bool Node::init()
{
    return true;
}

void Node::addChild(Node* child)
{
    // The null tests are needed here because the arguments are evaluated before the three-argument
    // overload can turn a null child away. That overload does the work for all three.
    addChild(child, child ? child->zOrder_ : 0, child ? child->tag_ : kNodeTagInvalid);
}

void Node::addChild(Node* child, int zOrder)
{
    addChild(child, zOrder, child ? child->tag_ : kNodeTagInvalid);
}

bool Node::refusesToHold(const Node* node, const char* refusal) const
{
    // Climbs from this node to the root, comparing addresses. A null node ends the loop at once
    // and gives false, so a caller that accepts null to clear something is not refused.
    for (const Node* up = this; node && up; up = up->parent_) {
        if (up == node) {
            log(1, "%s", refusal);
            return true;
        }
    }
    return false;
}

void Node::addChild(Node* child, int zOrder, int tag)
{
    if (!child || refusesToHold(child, "node: cannot add a node to itself or to one of its descendants"))
        return;
    if (child->parent_) {
        log(1, "node: cannot add a node that already has a parent; remove it from its parent first");
        return;
    }
    // The child is put in the list and given its parent before any callback below runs, so a
    // handler called from onEnter already sees it in place.
    insertChild(child, zOrder);
    child->tag_ = tag;
    child->parent_ = this;
    child->orderOfArrival_ = globalOrderOfArrival++;
    // Until now the child's displayed values were worked out without this parent. A parent that
    // does not cascade has nothing to pass on, so they stay as they are.
    if (cascadeColor_)
        child->updateDisplayedColor(displayedColor_);
    if (cascadeOpacity_)
        child->updateDisplayedOpacity(displayedOpacity_);
    // A running parent has already had its own enter events, so the child must catch up here.
    // Under a parent that is not running, the child waits for the parent's onEnter to reach it.
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int zOrder)
{
    // Appending may break the z-order, so the list is only marked here and sorted at the next
    // sortAllChildren. Several additions in one frame then cost one sort.
    childrenDirty_ = true;
    child->retain();
    children_.push_back(child);
    child->zOrder_ = zOrder;
}

Array* Node::getChildrenArray() const
{
    Array* array = Array::createWithCapacity(getChildrenCount());
    for (Node* child : children_)
        array->addObject(child);
    return array;
}

Node* Node::getChildByTag(int tag) const
{
    // Tags need not be unique. The first match in the current list order wins, and that order can
    // change when the children are sorted.
    for (Node* child : children_)
        if (child->tag_ == tag)
            return child;
    return nullptr;
}

void Node::removeChild(Node* child, bool cleanup)
{
    // The pointer is only compared, not followed, until it is known to be a child, so a node of
    // another parent is ignored without effect.
    if (!child || std::find(children_.begin(), children_.end(), child) == children_.end())
        return;
    detachChild(child, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
}

void Node::detachChild(Node* child, bool cleanup)
{
    RefPtr<Node> hold(child); // alive through its own exit callbacks
    // Out of the tree before its events: a handler that removes this node's children, or the child
    // from its parent, finds it gone and does not come back here for it.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
        children_.erase(it);
        child->release();
    }
    child->parent_ = nullptr;
    // Takes the parent's tint back out, with 255 as the neutral value. A child of opacity 200
    // under a displayed 128 shows 200 * 128 / 255 = 100, and returns to 200 once detached.
    if (cascadeColor_)
        child->updateDisplayedColor(Color3B(255, 255, 255));
    if (cascadeOpacity_)
        child->updateDisplayedOpacity(255);
    if (child->running_) { // a child removed while its parent enters may not have entered yet
        // One whose exit began (a handler of that walk removes it) only finishes it.
        if (!child->exitStarted_)
            child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup && !child->cleaningUp_) // mid-cleanup already (its handler removed it): that one finishes
        child->cleanup();
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    HeldChildren children(children_.begin(), children_.end());
    // The parent test skips a child that an earlier child's handler has already removed or moved
    // elsewhere. Children that handlers add during the walk are not in the copy and stay.
    for (Node* child : children)
        if (child->parent_ == this)
            detachChild(child, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    // Goes through the parent's virtual removeChild, so a parent class that overrides it also sees
    // removals started by the child.
    if (parent_)
        parent_->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int zOrder)
{
    if (!child || child->parent_ != this)
        return;
    // Nothing moves in the list yet; the next sort does that. Because the arrival is renewed,
    // reordering A to 0 when A and B both have z 0 puts A after B, and so draws it on top.
    childrenDirty_ = true;
    child->orderOfArrival_ = globalOrderOfArrival++;
    child->zOrder_ = zOrder;
}

void Node::setZOrder(int zOrder)
{
    // Under a parent the change must go through reorderChild, or the list would not be marked for
    // sorting. Without a parent the value is just kept, and addChild(child) uses it later.
    if (parent_)
        parent_->reorderChild(this, zOrder);
    else
        zOrder_ = zOrder;
}

void Node::sortAllChildren()
{
    if (!childrenDirty_)
        return;
    // Orders by z first and by arrival among equals: (z -1, arrival 7) comes before (z 0, arrival
    // 3), which comes before (z 0, arrival 5). visit relies on the negative values being at the
    // front.
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->zOrder_ != b->zOrder_ ? a->zOrder_ < b->zOrder_ : a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

void Node::fillWindow()
{
    // With the anchor ignored for positioning, the position places the lower left corner, while
    // scaling and rotation still turn about the centre set on the next line.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Point(0.5f, 0.5f));
    setContentSize(screen::winSize());
}

void Node::setPosition(const Point& position)
{
    position_ = position;
}

void Node::setAnchorPoint(const Point& anchor)
{
    anchorPoint_ = anchor;
    // This product of anchor and size is stored, so it must be recomputed whenever either factor
    // changes; setContentSize does the same. A 200 x 100 node anchored at (0.5, 0.5) gets (100,
    // 50).
    anchorPointInPoints_ = Point(contentSize_.width * anchor.x, contentSize_.height * anchor.y);
}

void Node::setContentSize(const Size& size)
{
    contentSize_ = size;
    anchorPointInPoints_ = Point(size.width * anchorPoint_.x, size.height * anchorPoint_.y);
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    ignoreAnchorPointForPosition_ = ignore;
}

void Node::setScale(float scale)
{
    scaleX_ = scaleY_ = scale;
}

void Node::setScaleX(float scale)
{
    scaleX_ = scale;
}

void Node::setScaleY(float scale)
{
    scaleY_ = scale;
}

void Node::setRotation(float degrees)
{
    rotation_ = degrees;
}

AffineTransform Node::nodeToParentTransform() const
{
    float x = position_.x, y = position_.y;
    // Shifting by the anchor here cancels the shift back at the end when the node is unscaled and
    // unrotated, so the content's corner lands exactly on the position.
    if (ignoreAnchorPointForPosition_) {
        x += anchorPointInPoints_.x;
        y += anchorPointInPoints_.y;
    }
    // The stored angle is clockwise while the matrix below turns counter-clockwise for positive
    // angles, hence the minus sign.
    float radians = -rotation_ * kDegreesToRadians;
    float c = rotation_ != 0 ? std::cos(radians) : 1;
    float s = rotation_ != 0 ? std::sin(radians) : 0;
    AffineTransform t = AffineTransform::make(c * scaleX_, s * scaleX_, -s * scaleY_, c * scaleY_, x, y);
    // Rotate and scale about the anchor point.
    if (anchorPointInPoints_ != Point()) {
        // Moves the origin back by the scaled and rotated anchor offset, so that the anchor stays
        // on the position. With position (300, 200), scale 2, no rotation and anchor (100, 50),
        // the translation becomes (300 - 200, 200 - 100) = (100, 100), and the anchor maps to
        // (300, 200) again.
        t.tx += t.a * -anchorPointInPoints_.x + t.c * -anchorPointInPoints_.y;
        t.ty += t.b * -anchorPointInPoints_.x + t.d * -anchorPointInPoints_.y;
    }
    return t;
}

AffineTransform Node::nodeToWorldTransform() const
{
    AffineTransform t = nodeToParentTransform();
    // The node's own transform applies first, then each ancestor's outwards, so the order of
    // concat matters. In a tree that is not attached to a scene, "world" means the space around
    // its topmost node.
    for (const Node* p = parent_; p; p = p->parent_)
        t = t.concat(p->nodeToParentTransform());
    return t;
}

Point Node::convertToNodeSpace(const Point& worldPoint) const
{
    return worldToNodeTransform().apply(worldPoint);
}

Point Node::convertToWorldSpace(const Point& nodePoint) const
{
    return nodeToWorldTransform().apply(nodePoint);
}

Point Node::convertToNodeSpaceAR(const Point& worldPoint) const
{
    // The anchor offset is taken off after the conversion, in the node's own unscaled points, so a
    // world point lying on the anchor gives (0, 0).
    return convertToNodeSpace(worldPoint) - anchorPointInPoints_;
}

Point Node::convertToWorldSpaceAR(const Point& nodePoint) const
{
    return convertToWorldSpace(nodePoint + anchorPointInPoints_);
}

Rect Node::boundingBox() const
{
    return nodeToParentTransform().apply(Rect(0, 0, contentSize_.width, contentSize_.height));
}

namespace {
GLubyte tint(GLubyte value, GLubyte by)
{
    // The product is computed as int, so 255 * 255 does not overflow a byte. The division
    // truncates: 100 tinted by 128 gives 50, while tinting by 255 leaves a value unchanged.
    return static_cast<GLubyte>(value * by / 255);
}
} // namespace

void Node::setColor(const Color3B& color)
{
    realColor_ = color;
    // Only the real colour is stored directly. The displayed one is derived again from the parent,
    // or from white when there is no parent or it does not cascade, and the same call carries it
    // down to the children.
    updateDisplayedColor(parent_ && parent_->cascadeColor_ ? parent_->displayedColor_ : Color3B(255, 255, 255));
}

void Node::setOpacity(GLubyte opacity)
{
    realOpacity_ = opacity;
    updateDisplayedOpacity(parent_ && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255);
}

void Node::refreshDisplayedColor()
{
    updateDisplayedColor(parent_ && parent_->cascadeColor_ ? parent_->displayedColor_ : Color3B(255, 255, 255));
    updateDisplayedOpacity(parent_ && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255);
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    displayedColor_ = Color3B(tint(realColor_.r, parentColor.r), tint(realColor_.g, parentColor.g),
                              tint(realColor_.b, parentColor.b));
    // The hook runs once the new value is stored and before the children are updated; LayerColor
    // uses it to refresh its corner colours.
    displayedColorChanged();
    // The descent stops at a node that does not cascade, so everything below it keeps its
    // displayed colour.
    if (cascadeColor_)
        for (Node* child : children_)
            child->updateDisplayedColor(displayedColor_);
}

void Node::updateDisplayedOpacity(GLubyte parentOpacity)
{
    displayedOpacity_ = tint(realOpacity_, parentOpacity);
    displayedColorChanged();
    if (cascadeOpacity_)
        for (Node* child : children_)
            child->updateDisplayedOpacity(displayedOpacity_);
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (enabled == cascadeColor_)
        return;
    cascadeColor_ = enabled;
    // Switching off must pass white, or the children would keep the last tint they were given.
    // Their real colours are untouched either way.
    Color3B passed = enabled ? displayedColor_ : Color3B(255, 255, 255);
    for (Node* child : children_)
        child->updateDisplayedColor(passed);
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    if (enabled == cascadeOpacity_)
        return;
    cascadeOpacity_ = enabled;
    GLubyte passed = enabled ? displayedOpacity_ : 255;
    for (Node* child : children_)
        child->updateDisplayedOpacity(passed);
}

void Node::onEnter()
{
    // Set before the walk, so that a new child added by a handler meanwhile is entered by
    // addChild; the copy taken below does not contain it.
    running_ = true;
    exitStarted_ = false;
    {
        HeldChildren children(children_.begin(), children_.end());
        for (Node* child : children)
            if (child->parent_ == this)
                child->onEnter();
    }
    // The children have entered by now, so this node's timers resume and its script hears "enter"
    // only after theirs. onExit goes the other way and tells this node's script first.
    resumeSchedulerAndActions();
    callScriptHandler("enter");
}

void Node::onEnterTransitionDidFinish()
{
    {
        HeldChildren children(children_.begin(), children_.end());
        for (Node* child : children)
            if (child->parent_ == this)
                child->onEnterTransitionDidFinish();
    }
    callScriptHandler("enterTransitionFinish");
}

void Node::onExitTransitionDidStart()
{
    // Set before any handler runs: if one removes this node during the walk, detachChild sees the
    // flag and goes straight to onExit.
    exitStarted_ = true;
    {
        HeldChildren children(children_.begin(), children_.end());
        for (Node* child : children)
            if (child->parent_ == this)
                child->onExitTransitionDidStart();
    }
    callScriptHandler("exitTransitionStart");
}

void Node::onExit()
{
    keepUntilFrameEnd(this); // the exit handler may remove this node from its parent
    // Timers are paused and running_ is cleared before the handler runs. A handler that removes
    // this node then makes detachChild skip the exit events, and anything it schedules on this
    // node starts paused.
    pauseSchedulerAndActions();
    running_ = false;
    exitStarted_ = false;
    callScriptHandler("exit");
    {
        HeldChildren children(children_.begin(), children_.end());
        for (Node* child : children)
            if (child->parent_ == this)
                child->onExit();
    }
}

void Node::cleanup()
{
    keepUntilFrameEnd(this); // the cleanup handler may remove this node from its parent
    cleaningUp_ = true;
    // Actions and timers are stopped before the script hears "cleanup", so the handler finds none
    // of the old ones left on this node. Its children are cleaned up after it.
    stopAllActions();
    unscheduleAllSelectors();
    unscheduleUpdate();
    clearScriptTimers();
    callScriptHandler("cleanup");
    {
        HeldChildren children(children_.begin(), children_.end());
        for (Node* child : children)
            if (child->parent_ == this)
                child->cleanup();
    }
    cleaningUp_ = false;
}

void Node::registerScriptHandler(int handler)
{
    scriptHandler_.reset(handler);
}

void Node::unregisterScriptHandler()
{
    scriptHandler_.reset();
}

void Node::callScriptHandler(const char* event)
{
    scriptHandler_.call({event});
}

void Node::transform()
{
    // Multiplies onto the current top of the stack, so the caller must push before and pop after,
    // as visit does.
    MatrixStack::modelView().multiplyAffine(nodeToParentTransform());
}

void Node::visit()
{
    if (!visible_)
        return;
    MatrixStack& modelView = MatrixStack::modelView();
    modelView.push();
    transform();
    // Must come before the loops: the first one stops at the first child whose z is not negative
    // and would miss a negative one further back.
    sortAllChildren();
    size_t i = 0;
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i)
        children_[i]->visit();
    draw();
    // Carries on from the same index, so each child falls on one side of draw. Children with z -2,
    // 0 and 3 give the order -2, this node, 0, 3.
    for (; i < children_.size(); ++i)
        children_[i]->visit();
    modelView.pop();
}

Scheduler* Node::getScheduler() const
{
    return Scheduler::getInstance();
}

void Node::scheduleUpdateWithPriority(int priority)
{
    // The last argument asks for a paused start when the node is not running; onEnter resumes it.
    getScheduler()->scheduleUpdateForTarget(this, priority, !running_);
}

void Node::scheduleUpdateWithPriorityLua(int handler, int priority)
{
    ScriptCallback callback(handler); // owned from here, also when the scheduling below is refused
    updateHandler_ = std::move(callback);
    getScheduler()->scheduleUpdateForTarget(this, priority, !running_);
}

void Node::unscheduleUpdate()
{
    keepUntilFrameEnd(this); // the scheduler may hold the last reference
    getScheduler()->unscheduleUpdateForTarget(this);
    updateHandler_.reset();
}

void Node::update(float dt)
{
    // The Lua function is reached through this base method, so a subclass that overrides update
    // must call it if the script's function is to run. Without a handler it does nothing.
    if (updateHandler_) {
        RefPtr<Node> hold(this); // the handler may remove and release this node
        updateHandler_.call({dt});
    }
}

unsigned Node::scheduleLua(int handler, float interval)
{
    ScriptCallback callback(handler);
    if (!callback)
        return 0;
    unsigned id = nextScriptTimerId_++;
    // Zero is what a refused handler returns, so the counter steps over it when it wraps: after
    // 4294967295 comes 1.
    if (nextScriptTimerId_ == 0)
        nextScriptTimerId_ = 1;
    // A negative interval is stored as 0, which fires on every tick.
    scriptTimers_.push_back(ScriptTimer{id, std::move(callback), interval > 0 ? interval : 0, 0, false});
    Scheduler* scheduler = getScheduler();
    // All script timers of the node share this one selector, called each frame, and each entry
    // counts its own time. It is registered only if absent, and purgeScriptTimers takes it off
    // with the last entry.
    if (!scheduler->isScheduled(schedule_selector(Node::tickScriptTimers), this))
        scheduler->scheduleSelector(schedule_selector(Node::tickScriptTimers), this, 0, !running_);
    return id;
}

void Node::unscheduleLua(unsigned entryId)
{
    for (ScriptTimer& timer : scriptTimers_) {
        if (timer.id == entryId && !timer.removed) {
            // The entry is marked rather than erased, because this may be called from a handler
            // while tickScriptTimers is walking the vector by index. An unknown id marks nothing.
            timer.removed = true;
            timer.handler.reset();
        }
    }
    purgeScriptTimers();
}

size_t Node::scriptTimerCount() const
{
    size_t n = 0;
    // Entries removed during a tick are still in the vector until it ends, so they are left out of
    // the count.
    for (const ScriptTimer& timer : scriptTimers_)
        n += timer.removed ? 0 : 1;
    return n;
}

void Node::clearScriptTimers()
{
    for (ScriptTimer& timer : scriptTimers_) {
        timer.removed = true;
        timer.handler.reset();
    }
    purgeScriptTimers();
}

void Node::purgeScriptTimers()
{
    if (tickingScriptTimers_)
        return; // the tick purges when it ends
    // Remembers whether there was anything to purge, so that a node without script timers, on
    // cleanup for example, does not go to the scheduler for nothing.
    bool hadTimers = !scriptTimers_.empty();
    scriptTimers_.erase(std::remove_if(scriptTimers_.begin(), scriptTimers_.end(),
                                       [](const ScriptTimer& t) { return t.removed; }),
                        scriptTimers_.end());
    if (hadTimers && scriptTimers_.empty()) {
        keepUntilFrameEnd(this); // as in unschedule
        getScheduler()->unscheduleSelector(schedule_selector(Node::tickScriptTimers), this);
    }
}

void Node::tickScriptTimers(float dt)
{
    RefPtr<Node> hold(this); // a handler may remove and release this node (an unscheduling keeps it to the frame's end)
    // While this is set, purgeScriptTimers returns without erasing, which keeps the indices of the
    // walk valid.
    tickingScriptTimers_ = true;
    // Timers added by a handler wait for the next frame: walk only those present now, by index
    // (the vector may grow and move during a call).
    size_t count = scriptTimers_.size();
    for (size_t i = 0; i < count; ++i) {
        ScriptTimer& timer = scriptTimers_[i];
        if (timer.removed)
            continue;
        timer.elapsed += dt;
        if (timer.elapsed < timer.interval)
            continue;
        // The handler gets the time since its last call; a long frame fires once, not once per
        // missed interval.
        float elapsed = timer.elapsed;
        // Reset before the call, since the handler may add timers and move the vector, leaving
        // `timer` unusable afterwards. With an interval of 0.5 and frames of 0.2 the third frame
        // fires with about 0.6; counting restarts from 0 and the extra 0.1 is not carried over.
        timer.elapsed = 0;
        timer.handler.call({elapsed});
    }
    tickingScriptTimers_ = false;
    purgeScriptTimers();
}

void Node::schedule(SEL_SCHEDULE selector, float interval)
{
    getScheduler()->scheduleSelector(selector, this, interval, !running_);
}

void Node::scheduleOnce(SEL_SCHEDULE selector, float delay)
{
    getScheduler()->scheduleSelector(selector, this, 0, !running_, 0, delay);
}

void Node::unschedule(SEL_SCHEDULE selector)
{
    keepUntilFrameEnd(this); // the scheduler may hold the last reference
    getScheduler()->unscheduleSelector(selector, this);
}

void Node::unscheduleAllSelectors()
{
    keepUntilFrameEnd(this); // as in unschedule
    getScheduler()->unscheduleAllForTarget(this);
}

void Node::pauseSchedulerAndActions()
{
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions()
{
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
}

ActionManager* Node::getActionManager() const
{
    return ActionManager::getInstance();
}

Action* Node::runAction(Action* action)
{
    // An action given to a node that is not running is added paused and starts moving when onEnter
    // resumes the node.
    getActionManager()->addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions()
{
    keepUntilFrameEnd(this); // the action manager may hold the last reference
    getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    keepUntilFrameEnd(this); // as in stopAllActions
    getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    keepUntilFrameEnd(this); // as in stopAllActions
    getActionManager()->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const
{
    return getActionManager()->getActionByTag(tag, const_cast<Node*>(this));
}

unsigned Node::numberOfRunningActions() const
{
    return getActionManager()->numberOfRunningActionsInTarget(const_cast<Node*>(this));
}

} // namespace engine
