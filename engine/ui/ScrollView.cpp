// The scroll view: dragging, gliding, bouncing, zooming, clipping and culling.
#include "engine/ui/ScrollView.h"

#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/input/Touch.h"
#include "engine/nodes/NodeActions.h"
#include "engine/render/Matrix.h"
#include "engine/render/ScissorStack.h"
#include "engine/render/Screen.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// A glide may overshoot a resting limit by this share before deaccelerateStep ends it, so a view
// 200 points wide allows 40. A bounceable drag is not stopped there; it is only slowed by
// kOutOfRangeDrag.
constexpr float kBounceFraction = 0.2f;    // of the view size: how far content may be dragged past an end
constexpr float kOutOfRangeDrag = 0.35f;   // share of the finger's move applied past an end
// The factor is applied once per call of deaccelerateStep and takes no account of the frame time.
// A last drag step of 20 points falls to kStopSpeed after 59 frames, having carried the content
// about 380 points.
constexpr float kDeceleration = 0.95f;     // per frame
constexpr float kStopSpeed = 1.0f;         // points per frame at which a glide ends
constexpr float kAnimationDuration = 0.15f;
// The dead zone a finger must travel before a drag moves the content, in inches. The surface is
// taken at 160 dots per inch and one content-scale pixel per dot, so the zone is 7 points.
constexpr float kMoveInch = 7.0f / 160.0f;
constexpr float kScreenDpi = 160.0f;
// Marks the container's glide action, so that a new glide can find and stop the old one without
// touching other actions run on the container.
constexpr int kAnimatedScrollTag = 0x5c01;

bool finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// When lo is greater than hi, which happens when the content is smaller than the view, lo wins:
// clampTo(50, 80, 0) gives 80. The resting position then stays a single point instead of
// flickering between two limits.
float clampTo(float v, float lo, float hi)
{
    return std::max(lo, std::min(v, hi));
}

float length(const Point& p)
{
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// The comparison is written so that NaN fails it too and becomes 0, which keeps NaN out of the
// offsets computed from these sizes.
Size sanitize(const Size& size)
{
    return Size(size.width > 0 ? size.width : 0, size.height > 0 ? size.height : 0);
}

bool scrollsX(int direction)
{
    return direction == kScrollViewDirectionHorizontal || direction == kScrollViewDirectionBoth;
}

bool scrollsY(int direction)
{
    return direction == kScrollViewDirectionVertical || direction == kScrollViewDirectionBoth;
}

} // namespace

ScrollView* ScrollView::create()
{
    return createAutoreleased<ScrollView>();
}

ScrollView* ScrollView::create(const Size& size, Node* container)
{
    return createWith<ScrollView>([&](ScrollView* view) { return view->initWithViewSize(size, container); });
}

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() = default;

bool ScrollView::init()
{
    return initWithViewSize(Size(200, 200), nullptr);
}

bool ScrollView::initWithViewSize(const Size& size, Node* container)
{
    // The view itself or one of its ancestors as its container would put the view inside itself:
    // every size or position change would then go round for ever.
    if (container && isSelfOrAncestor(container))
        return false;
    if (!Layer::init())
        return false;
    RefPtr<Node> hold(container); // it may be a child of the view that the next line removes
    removeAllChildrenWithCleanup(true);
    if (container) {
        if (container->getParent())
            container->removeFromParentAndCleanup(false);
        container_ = container;
    } else {
        container_ = Layer::create();
        container_->setIgnoreAnchorPointForPosition(false);
        container_->setAnchorPoint(Point(0, 0));
    }
    // Must follow the choice of container_, because updateInset returns early without one.
    setViewSize(size);
    setDelegate(nullptr);
    bounceable_ = true;
    clippingToBounds_ = true;
    direction_ = kScrollViewDirectionBoth;
    container_->setPosition(Point(0, 0));
    touchLength_ = 0;
    touches_.clear();
    // The base class call puts the container into the view itself; the view's own addChild is for
    // content, which it passes on to the container.
    Layer::addChild(container_);
    // With both limits at 1 setZoomScale clamps every request to 1, so neither a pinch nor a call
    // zooms until setMinScale or setMaxScale widens the range.
    minScale_ = maxScale_ = 1;
    // One touch at a time, before the handlers of priority 0 registered later, never swallowed.
    touchMode_ = kTouchesOneByOne;
    swallowsTouches_ = false;
    setTouchEnabled(true);
    updateInset();
    return true;
}

Point ScrollView::getContentOffset() const
{
    return container_ ? container_->getPosition() : Point();
}

Point ScrollView::maxContainerOffset() const
{
    return Point(0, 0);
}

// Uses the scaled container size, so the limit moves with the zoom. A view 200 wide over content
// 500 wide gives -300 at scale 1 and -800 at scale 2. Content 120 wide gives 80, which is above
// the maximum of 0; clampTo then settles on 80.
Point ScrollView::minContainerOffset() const
{
    if (!container_)
        return Point(0, 0);
    const Size& size = container_->getContentSize();
    return Point(viewSize_.width - size.width * container_->getScaleX(),
                 viewSize_.height - size.height * container_->getScaleY());
}

// The insets are a stored copy of the resting limits widened by the bounce, read by
// deaccelerateStep. They go stale when the view size, container size or scale changes, so whoever
// resizes or scales the container directly must call this afterwards. For a 200 point view over
// 500 points of content they are 40 and -340.
void ScrollView::updateInset()
{
    if (!container_)
        return;
    Point bounce(viewSize_.width * kBounceFraction, viewSize_.height * kBounceFraction);
    maxInset_ = maxContainerOffset() + bounce;
    minInset_ = minContainerOffset() - bounce;
}

void ScrollView::setContentOffset(const Point& offset, bool animated)
{
    if (!container_ || !finite(offset))
        return;
    if (animated) {
        setContentOffsetInDuration(offset, kAnimationDuration);
        return;
    }
    // A bounceable view takes the offset as it is, even past an end; bringing it back is the work
    // of relocateContainer.
    Point p = offset;
    if (!bounceable_) {
        Point lo = minContainerOffset(), hi = maxContainerOffset();
        p.x = clampTo(p.x, lo.x, hi.x);
        p.y = clampTo(p.y, lo.y, hi.y);
    }
    container_->setPosition(p);
    if (delegate_)
        delegate_->scrollViewDidScroll(this);
    scrollDidScroll();
}

// The move runs as an action on the container, while a timer on the view reports progress to the
// delegate frame by frame. The move and end callbacks wait for stoppedAnimatedScroll, the second
// action of the sequence, so a glide replaced before its end does not call them.
void ScrollView::setContentOffsetInDuration(const Point& offset, float duration)
{
    if (!container_ || !finite(offset))
        return;
    if (!(duration > 0))
        duration = 0;
    // A new glide replaces one under way, so two moves never pull the container at once.
    container_->stopActionByTag(kAnimatedScrollTag);
    Action* glide = Sequence::createWithTwoActions(
        MoveTo::create(duration, offset), CallFunc::create(this, callfunc_selector(ScrollView::stoppedAnimatedScroll)));
    glide->setTag(kAnimatedScrollTag);
    container_->runAction(glide);
    schedule(schedule_selector(ScrollView::performedAnimatedScroll));
}

// During a drag setContentOffset already reports each move to the delegate, so this timer removes
// itself.
void ScrollView::performedAnimatedScroll(float)
{
    if (dragging_) {
        unschedule(schedule_selector(ScrollView::performedAnimatedScroll));
        return;
    }
    if (delegate_)
        delegate_->scrollViewDidScroll(this);
}

void ScrollView::stoppedAnimatedScroll()
{
    scrollDidScroll();
    callEnd();
    unschedule(schedule_selector(ScrollView::performedAnimatedScroll));
    if (delegate_)
        delegate_->scrollViewDidScroll(this);
}

// An axis the view does not scroll keeps its position, even outside the limits. The end callback
// comes from exactly one place: here when nothing has to move, or from stoppedAnimatedScroll once
// an animated move has finished.
void ScrollView::relocateContainer(bool animated)
{
    if (!container_)
        return;
    Point old = container_->getPosition();
    Point lo = minContainerOffset(), hi = maxContainerOffset();
    Point p = old;
    if (scrollsX(direction_))
        p.x = clampTo(p.x, lo.x, hi.x);
    if (scrollsY(direction_))
        p.y = clampTo(p.y, lo.y, hi.y);
    if (p == old)
        callEnd();
    else
        setContentOffset(p, animated);
}

// The hold is empty for a delegate that is not an engine object, and for the view itself, where a
// reference would keep the view alive for ever. The owner of a plain delegate must therefore clear
// it here before destroying it.
void ScrollView::setDelegate(ScrollViewDelegate* delegate)
{
    delegateHold_ = holdInterface(this, delegate);
    delegate_ = delegate;
}

void ScrollView::setZoomScale(float scale)
{
    if (!container_ || !std::isfinite(scale))
        return;
    if (container_->getScaleX() == scale && container_->getScaleY() == scale)
        return;
    // A non-zero touchLength_ marks a pinch, whose midpoint touchPoint_ holds in view space;
    // otherwise the zoom is about the middle of the view.
    Point center = touchLength_ == 0 ? convertToWorldSpace(Point(viewSize_.width * 0.5f, viewSize_.height * 0.5f))
                                     : convertToWorldSpace(touchPoint_);
    // The fixed point is remembered in container space, then looked up again after scaling to see
    // how far it drifted. With an unscaled 200 point view at the world origin and the container at
    // 0, going from scale 1 to 2 sends container point 100 from world 100 to 200, so the offset
    // becomes -100 and the point is back at 100.
    Point oldCenter = container_->convertToNodeSpace(center);
    container_->setScale(clampTo(scale, minScale_, maxScale_));
    Point newCenter = container_->convertToWorldSpace(oldCenter);
    // The resting limits depend on the scale, so the insets are renewed before the delegate or the
    // offset change can rely on them.
    updateInset();
    if (delegate_)
        delegate_->scrollViewDidZoom(this);
    // The point under the fingers (or the centre) stays where it was.
    setContentOffset(container_->getPosition() + (center - newCenter), false);
}

void ScrollView::setZoomScale(float scale, bool animated)
{
    if (animated)
        setZoomScaleInDuration(scale, kAnimationDuration);
    else
        setZoomScale(scale);
}

void ScrollView::setZoomScaleInDuration(float scale, float duration)
{
    if (!container_ || !std::isfinite(scale))
        return;
    // NaN takes this way out too, so animatedZoomStep can divide by a duration that is above zero.
    if (!(duration > 0)) {
        setZoomScale(scale);
        return;
    }
    zoomFrom_ = getZoomScale();
    // Clamping the target first makes the animation spend its whole duration on the reachable
    // range, rather than run into a limit early and wait there.
    zoomTo_ = clampTo(scale, minScale_, maxScale_);
    zoomDuration_ = duration;
    zoomElapsed_ = 0;
    schedule(schedule_selector(ScrollView::animatedZoomStep));
}

// Interpolates linearly from the start scale, not from the current one, so rounding does not add
// up. From 1 to 2 over 0.15 s, a first frame of 0.05 s gives about 1.33. Capping t at 1 makes a
// late last frame land on the target.
void ScrollView::animatedZoomStep(float dt)
{
    zoomElapsed_ += dt;
    float t = std::min(1.0f, zoomElapsed_ / zoomDuration_);
    setZoomScale(zoomFrom_ + (zoomTo_ - zoomFrom_) * t);
    if (t >= 1)
        unschedule(schedule_selector(ScrollView::animatedZoomStep));
}

float ScrollView::getZoomScale() const
{
    return container_ ? container_->getScale() : 1;
}

void ScrollView::setMinScale(float scale)
{
    // The minimum can never rise above the maximum: asking for 2 while the maximum is 1 leaves 1.
    // To move the range upwards, set the maximum first; to move it downwards, the minimum first.
    // The current zoom is not changed here.
    if (std::isfinite(scale) && scale > 0)
        minScale_ = std::min(scale, maxScale_);
}

void ScrollView::setMaxScale(float scale)
{
    if (std::isfinite(scale) && scale > 0)
        maxScale_ = std::max(scale, minScale_);
}

bool ScrollView::isNodeVisible(Node* node) const
{
    if (!node || !container_)
        return false;
    Point offset = getContentOffset();
    float zoom = getZoomScale();
    if (!(zoom > 0))
        return false;
    // Turns the view into container space by undoing the offset and then the zoom. A 200 × 200
    // view at offset (-50, -100) and zoom 2 sees the rectangle at (25, 50) of size 100 × 100.
    Rect visible(-offset.x / zoom, -offset.y / zoom, viewSize_.width / zoom, viewSize_.height / zoom);
    return visible.intersectsRect(node->boundingBox());
}

void ScrollView::pause(Object*)
{
    if (!container_)
        return;
    container_->pauseSchedulerAndActions();
    for (Node* child : container_->getChildren())
        child->pauseSchedulerAndActions();
}

void ScrollView::resume(Object*)
{
    if (!container_)
        return;
    for (Node* child : container_->getChildren())
        child->resumeSchedulerAndActions();
    container_->resumeSchedulerAndActions();
}

void ScrollView::setViewSize(const Size& size)
{
    viewSize_ = sanitize(size);
    // Calls the base class because the view's own setContentSize would resize the container
    // instead.
    Node::setContentSize(viewSize_);
    updateInset();
}

bool ScrollView::isSelfOrAncestor(Node* node) const
{
    return refusesToHold(node, "scroll view: a view cannot contain itself or one of its ancestors");
}

void ScrollView::setContainer(Node* container)
{
    if (!container || container == container_ || isSelfOrAncestor(container))
        return;
    RefPtr<Node> hold(container); // it may be a child of the view that the next line removes
    removeAllChildrenWithCleanup(true);
    if (container->getParent())
        container->removeFromParentAndCleanup(false);
    container_ = container;
    container_->setIgnoreAnchorPointForPosition(false);
    container_->setAnchorPoint(Point(0, 0));
    Layer::addChild(container_);
    // The view size has not changed; the call is made for the insets, which must be recomputed
    // from the new container's size.
    setViewSize(viewSize_);
}

void ScrollView::setDirection(int direction)
{
    if (direction < kScrollViewDirectionNone || direction > kScrollViewDirectionBoth)
        return;
    direction_ = direction;
}

void ScrollView::setContentSize(const Size& size)
{
    // Before a container exists the size belongs to the view node itself. Afterwards this resizes
    // the container, and the view node's own size changes through setViewSize.
    if (!container_) {
        Node::setContentSize(sanitize(size));
        return;
    }
    container_->setContentSize(sanitize(size));
    updateInset();
}

const Size& ScrollView::getContentSize() const
{
    return container_ ? container_->getContentSize() : contentSize_;
}

void ScrollView::addChild(Node* child)
{
    addChild(child, child ? child->getZOrder() : 0, child ? child->getTag() : kNodeTagInvalid);
}

void ScrollView::addChild(Node* child, int zOrder)
{
    addChild(child, zOrder, child ? child->getTag() : kNodeTagInvalid);
}

void ScrollView::addChild(Node* child, int zOrder, int tag)
{
    if (!child)
        return;
    if (container_ && child != container_.get())
        container_->addChild(child, zOrder, tag);
    else
        Layer::addChild(child, zOrder, tag);
}

void ScrollView::setTouchEnabled(bool enabled)
{
    Layer::setTouchEnabled(enabled);
    if (!enabled) {
        dragging_ = false;
        touchMoved_ = false;
        touches_.clear();
        log(0, "scroll view: touch disabled, dragging %d, touch moved %d", dragging_, touchMoved_);
    }
}

void ScrollView::registerScriptMoveStartCallback(int handler, float distance)
{
    moveStartHandler_.reset(handler);
    moveStartDistance_ = std::isfinite(distance) ? distance : 0;
}

void ScrollView::registerScriptMoveCallback(int handler)
{
    moveHandler_.reset(handler);
}

void ScrollView::registerScriptEndCallBack(int handler)
{
    endHandler_.reset(handler);
}

void ScrollView::scrollDidScroll()
{
    moveHandler_.call();
}

void ScrollView::callEnd()
{
    endHandler_.call();
}

// The speed is whatever scrollDistance_ holds, in points per frame; touchBegan sets it to zero and
// each applied drag step replaces it.
void ScrollView::deaccelerateScrolling()
{
    schedule(schedule_selector(ScrollView::deaccelerateStep));
}

void ScrollView::stopScrolling()
{
    unschedule(schedule_selector(ScrollView::deaccelerateStep));
    callEnd();
}

void ScrollView::deaccelerateStep(float)
{
    if (!container_) {
        unschedule(schedule_selector(ScrollView::deaccelerateStep));
        return;
    }
    // A finger put down during the glide takes over, so the glide removes itself instead of moving
    // the content against the drag.
    if (dragging_) {
        unschedule(schedule_selector(ScrollView::deaccelerateStep));
        relocateContainer(true);
        return;
    }
    Point p = container_->getPosition() + scrollDistance_;
    Point hi = bounceable_ ? maxInset_ : maxContainerOffset();
    Point lo = bounceable_ ? minInset_ : minContainerOffset();
    // The container moves the whole step, past a limit too; reaching or passing one ends the glide
    // and the relocation springs it back. Only the scrolled axes meet their limits: an axis that never
    // moves sits on one for good.
    bool atLimit = false;
    if (scrollsX(direction_))
        atLimit = atLimit || p.x >= hi.x || p.x <= lo.x;
    if (scrollsY(direction_))
        atLimit = atLimit || p.y >= hi.y || p.y <= lo.y;
    scrollDistance_ = scrollDistance_ * kDeceleration;
    setContentOffset(p, false);
    // Measured after the slowing, so a step of 1.04 points is still applied in full and is the
    // last one. A NaN speed fails both comparisons, which is why finite is tested separately
    // below.
    bool slow = std::fabs(scrollDistance_.x) <= kStopSpeed && std::fabs(scrollDistance_.y) <= kStopSpeed;
    if (slow || atLimit || !finite(scrollDistance_)) {
        unschedule(schedule_selector(ScrollView::deaccelerateStep));
        relocateContainer(true);
    }
}

// Multiplies the scales up the parent chain and ignores rotation, so the rectangle matches the
// view as long as neither it nor an ancestor is rotated. A 200 point wide view under a parent
// scaled by 0.5 is 100 wide in world space.
Rect ScrollView::getViewRect() const
{
    Point origin = convertToWorldSpace(Point(0, 0));
    float scaleX = getScaleX(), scaleY = getScaleY();
    for (const Node* p = getParent(); p; p = p->getParent()) {
        scaleX *= p->getScaleX();
        scaleY *= p->getScaleY();
    }
    return Rect(origin.x, origin.y, viewSize_.width * scaleX, viewSize_.height * scaleY);
}

// Writes the visible flag both ways, and visit calls it whenever clipping is on, so a flag set by
// other code on a direct child of the container does not last.
void ScrollView::updateContainerChildVisible()
{
    if (!container_)
        return;
    Rect r = getViewRect();
    float minY = r.getMinY(), maxY = r.getMaxY();
    AffineTransform toWorld = container_->nodeToWorldTransform(); // once for every child
    for (Node* child : container_->getChildren()) {
        float y = toWorld.apply(child->getPosition()).y;
        float h = child->getContentSize().height * child->getScaleY();
        float a = child->getAnchorPoint().y;
        bool visible;
        // The child's position is its anchor point. Below the view, its top edge decides: with the
        // view's bottom at 0, y at -30 and a height of 40, an anchor of 0 puts the top at 10 and
        // the child shows, while an anchor of 0.5 puts it at -10 and hides it. Above the view, the
        // bottom edge decides in the same way.
        if (y < minY)
            visible = minY <= y + (1 - a) * h;
        else if (y <= maxY)
            visible = true;
        else
            visible = y - a * h <= maxY;
        child->setVisible(visible);
    }
}

void ScrollView::visit()
{
    if (!visible_)
        return;
    MatrixStack& modelView = MatrixStack::modelView();
    modelView.push();
    transform();
    // The flag is copied so that push and pop stay paired even if a child changes the clipping
    // setting while it is being drawn.
    bool clip = clippingToBounds_;
    if (clip) {
        updateContainerChildVisible();
        scissor::push(getViewRect());
    }
    // The two loops below need the children in z order: those below zero are drawn before the
    // view's own draw, the rest after it.
    sortAllChildren();
    size_t i = 0;
    for (; i < children_.size() && children_[i]->getZOrder() < 0; ++i)
        children_[i]->visit();
    draw();
    for (; i < children_.size(); ++i)
        children_[i]->visit();
    if (clip)
        scissor::pop();
    modelView.pop();
}

bool ScrollView::hasVisibleParents() const
{
    for (const Node* node = this; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

Point ScrollView::touchInView(Touch* touch) const
{
    return convertToNodeSpace(touch->getLocation());
}

// Callers must have checked container_ first.
Point ScrollView::touchInContainer(Touch* touch) const
{
    return container_->convertToNodeSpace(touch->getLocation());
}

bool ScrollView::touchBegan(Touch* touch)
{
    if (!touch || !container_ || !hasVisibleParents())
        return false;
    log(0, "scroll view: touch began, %zu touches held, touch moved %d", touches_.size(), touchMoved_);
    // At most two fingers: a drag, or a zoom.
    if (touches_.size() >= 2 || touchMoved_)
        return false;
    Point world = container_->convertToWorldSpace(touchInContainer(touch));
    if (!getViewRect().containsPoint(world))
        return false;
    if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end())
        touches_.push_back(touch);
    if (touches_.size() == 1) {
        touchPoint_ = touchInView(touch);
        touchMoved_ = false;
        dragging_ = true;
        scrollDistance_ = Point(0, 0);
        touchLength_ = 0;
    } else if (touches_.size() == 2) {
        Point a = touchInView(touches_[0]), b = touchInView(touches_[1]);
        touchPoint_ = Point((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        // The distance is kept in container space, unlike the midpoint, and touchMoved relies on
        // this.
        touchLength_ = length(touchInContainer(touches_[0]) - touchInContainer(touches_[1]));
        // Sends later moves to the zoom branch of touchMoved.
        dragging_ = false;
    }
    return true;
}

void ScrollView::touchMoved(Touch* touch)
{
    if (!touch || !container_ || !hasVisibleParents())
        return;
    if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end())
        return;
    if (touches_.size() == 1 && dragging_) {
        Point newPoint = touchInView(touch);
        Point move = newPoint - touchPoint_;
        float dis;
        if (direction_ == kScrollViewDirectionVertical)
            dis = move.y;
        else if (direction_ == kScrollViewDirectionHorizontal)
            dis = move.x;
        else
            dis = length(move);
        Point pos = container_->getPosition(), lo = minContainerOffset(), hi = maxContainerOffset();
        // The position before the move decides, so the step that crosses an end counts in full and
        // the following ones are reduced. With the content already past an end, 20 points of
        // finger travel move it 7.
        if (scrollsX(direction_) && pos.x != clampTo(pos.x, lo.x, hi.x))
            move.x *= kOutOfRangeDrag;
        if (scrollsY(direction_) && pos.y != clampTo(pos.y, lo.y, hi.y))
            move.y *= kOutOfRangeDrag;

        // Tested before the dead zone and on the unreduced travel, so a small distance can fire
        // before the content has moved at all.
        if (moveStartHandler_ && std::fabs(dis) > moveStartDistance_)
            moveStartHandler_.call();

        float scale = screen::contentScaleFactor();
        // Returning without updating touchPoint_ lets slow travel add up: at a content scale of 1,
        // two moves of 4 points are measured as 4 and then 8, and the second starts the drag.
        if (!touchMoved_ && std::fabs(dis * scale / kScreenDpi) < kMoveInch)
            return;
        // The travel used up by the dead zone is dropped, so the content does not jump by it when
        // the drag starts.
        if (!touchMoved_)
            move = Point(0, 0);
        touchPoint_ = newPoint;
        touchMoved_ = true;

        // Outside the view the finger is still followed through touchPoint_, but the content stays
        // put, so coming back in does not make it leap. scrollDistance_ keeps the last step made
        // inside, which a release then uses as its speed.
        if (getViewRect().containsPoint(convertToWorldSpace(newPoint))) {
            switch (direction_) {
            case kScrollViewDirectionVertical: move = Point(0, move.y); break;
            case kScrollViewDirectionHorizontal: move = Point(move.x, 0); break;
            case kScrollViewDirectionBoth: break;
            default: return; // a view that scrolls no way
            }
            scrollDistance_ = move;
            setContentOffset(container_->getPosition() + move, false);
        }
    } else if (touches_.size() == 2 && !dragging_) {
        float len = length(touchInContainer(touches_[0]) - touchInContainer(touches_[1]));
        // Two fingers at one point give no ratio: the zoom starts from the first distance apart.
        if (!(touchLength_ > 1e-3f)) {
            touchLength_ = len;
            return;
        }
        // touchLength_ is not updated, because len is measured in the container's changing scale.
        // Fingers 100 apart at zoom 1 and spread to 150 give 1.5; at the next event the same
        // fingers measure 100 in container space, the ratio is 1 and the zoom stays at 1.5.
        setZoomScale(getZoomScale() * len / touchLength_);
    }
}

void ScrollView::touchEnded(Touch* touch)
{
    if (!touch || !container_)
        return;
    auto it = std::find(touches_.begin(), touches_.end(), touch);
    if (it == touches_.end())
        return;
    // Checked before the erase, since it needs to know that this was the last finger. dragging_ is
    // cleared below, before the first glide step runs; a step that found it set would end the
    // glide at once.
    if (touches_.size() == 1 && touchMoved_)
        schedule(schedule_selector(ScrollView::deaccelerateStep));
    touches_.erase(it);
    if (touches_.empty()) {
        dragging_ = false;
        touchMoved_ = false;
    }
}

void ScrollView::touchCancelled(Touch* touch)
{
    if (!touch || !container_)
        return;
    auto it = std::find(touches_.begin(), touches_.end(), touch);
    if (it == touches_.end())
        return;
    // Remembered now because the lines below clear what it is made from. The relocation comes
    // last, when dragging_ is already false, so performedAnimatedScroll keeps reporting the spring
    // back.
    bool endsDrag = touches_.size() == 1 && touchMoved_;
    touches_.erase(it);
    if (touches_.empty()) {
        dragging_ = false;
        touchMoved_ = false;
    }
    // A cancelled drag never leaves the content past an end: it settles as a release without glide.
    if (endsDrag)
        relocateContainer(true);
}

} // namespace engine
