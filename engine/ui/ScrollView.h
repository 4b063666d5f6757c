// The scroll view: a clipping, draggable, bouncing viewport over a container node. A drag moves the
// container with the finger, a release lets it glide on and slow down frame by frame, content
// dragged past an end springs back, and two fingers zoom between the minimum and maximum scale.
// Drawing is clipped to the view (inside any enclosing clip) and container children outside the
// view vertically are not visited. Three script callbacks report a drag passing a distance, every
// move of the content, and the content coming to rest. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "engine/nodes/Layer.h"

#include <vector>

namespace engine {

enum ScrollViewDirection {
    kScrollViewDirectionNone = -1,
    kScrollViewDirectionHorizontal = 0,
    kScrollViewDirectionVertical = 1,
    kScrollViewDirectionBoth = 2,
};

// What holds a delegate or data source of `self` that is an engine object: nothing for `self`.
template <typename Interface>
RefPtr<Object> holdInterface(Object* self, Interface* interface)
{
    Object* owner = interface ? dynamic_cast<Object*>(interface) : nullptr;
    return RefPtr<Object>(owner == self ? nullptr : owner);
}

class ScrollView;

// Native receiver of a scroll view's moves and zooms. Held by the view while it is its delegate
// when it is also an engine object.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) {}
    virtual void scrollViewDidZoom(ScrollView* view) {}
};

class ScrollView : public Layer {
public:
    // Autoreleased; the first form has a view of 200 × 200 points. Without a container the view
    // makes an empty layer anchored at its corner.
    static ScrollView* create();
    static ScrollView* create(const Size& size, Node* container = nullptr);
    ScrollView();
    ~ScrollView() override;
    bool init() override;
    virtual bool initWithViewSize(const Size& size, Node* container = nullptr);

    // The content offset is the container's position. Unanimated moves tell the delegate and the
    // move callback at once; animated ones glide over 0.15 s and end with the end callback.
    // Non-finite offsets are ignored.
    void setContentOffset(const Point& offset, bool animated = false);
    Point getContentOffset() const;
    void setContentOffsetInDuration(const Point& offset, float duration);

    // Clamped to [min scale, max scale], keeping the point under the fingers (or the view's centre)
    // in place. Non-finite scales are ignored.
    void setZoomScale(float scale);
    void setZoomScale(float scale, bool animated);
    void setZoomScaleInDuration(float scale, float duration);
    float getZoomScale() const;
    void setMinScale(float scale);
    void setMaxScale(float scale);
    float getMinScale() const { return minScale_; }
    float getMaxScale() const { return maxScale_; }

    // The container positions between which the content rests: max is (0, 0), min is the view size
    // less the scaled container size.
    Point minContainerOffset() const;
    Point maxContainerOffset() const;

    // Whether the node's bounding box (in the container's space) meets the visible part.
    bool isNodeVisible(Node* node) const;
    // Pause or resume the timers and actions of the container and of its direct children.
    void pause(Object* sender);
    void resume(Object* sender);

    bool isDragging() const { return dragging_; }
    bool isTouchMoved() const { return touchMoved_; }
    bool isBounceable() const { return bounceable_; }
    void setBounceable(bool bounceable) { bounceable_ = bounceable; }

    // The view size is also the view node's own size; negative or NaN sides count as 0.
    const Size& getViewSize() const { return viewSize_; }
    virtual void setViewSize(const Size& size);
    Node* getContainer() const { return container_; }
    // Replaces the container (removing the old one and every other child of the view).
    void setContainer(Node* container);
    int getDirection() const { return direction_; }
    virtual void setDirection(int direction);
    ScrollViewDelegate* getDelegate() const { return delegate_; }
    // A delegate that is an engine object is held while it is the delegate (the view itself is not:
    // a table view is its own delegate).
    void setDelegate(ScrollViewDelegate* delegate);

    // The content size is the container's; setting it also recomputes the bounce insets.
    void setContentSize(const Size& size) override;
    void setContentSize(float width, float height) { setContentSize(Size(width, height)); }
    const Size& getContentSize() const;
    void updateInset();

    bool isClippingToBounds() const { return clippingToBounds_; }
    void setClippingToBounds(bool clipping) { clippingToBounds_ = clipping; }

    // Children go into the container (the container itself into the view).
    void addChild(Node* child) override;
    void addChild(Node* child, int zOrder) override;
    void addChild(Node* child, int zOrder, int tag) override;

    // Disabling also forgets a drag under way, so the next touch starts a new one.
    void setTouchEnabled(bool enabled) override;

    // Script callbacks (the view owns them; a new registration releases the old one). Move start:
    // called on every move event of a drag whose step exceeds `distance` points. Move: after every
    // immediate move of the content. End: once when the content comes to rest.
    void registerScriptMoveStartCallback(int handler, float distance);
    void registerScriptMoveCallback(int handler);
    void registerScriptEndCallBack(int handler);
    // Calls the move callback.
    void scrollDidScroll();
    // Starts the glide with the last drag step as speed; stopScrolling ends it where it is and
    // calls the end callback.
    void deaccelerateScrolling();
    void stopScrolling();

    // The view's rectangle in world space (scaled by the view and its ancestors).
    Rect getViewRect() const;
    // Sets each direct child of the container visible when it meets the view vertically.
    void updateContainerChildVisible();

    void visit() override;

    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;

protected:
    // Whether `node` is this view or one of its ancestors (logged: no such node may be its container).
    bool isSelfOrAncestor(Node* node) const;
    // Clamps the container into its resting range on the scrolled axes: calls the end callback when
    // it is there already, else moves it (animated: springs back and then ends).
    void relocateContainer(bool animated);
    void deaccelerateStep(float dt);
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll();
    void animatedZoomStep(float dt);
    bool hasVisibleParents() const;
    Point touchInView(Touch* touch) const;
    Point touchInContainer(Touch* touch) const;
    void callEnd();

    RefPtr<Node> container_;
    Size viewSize_;
    int direction_ = kScrollViewDirectionBoth;
    bool bounceable_ = true;
    bool clippingToBounds_ = true;
    bool dragging_ = false;
    bool touchMoved_ = false;
    std::vector<RefPtr<Touch>> touches_;
    Point touchPoint_;
    float touchLength_ = 0;
    Point scrollDistance_;
    Point maxInset_, minInset_;
    float minScale_ = 1, maxScale_ = 1;
    ScrollViewDelegate* delegate_ = nullptr;
    RefPtr<Object> delegateHold_;

    ScriptCallback moveStartHandler_;
    float moveStartDistance_ = 0;
    ScriptCallback moveHandler_;
    ScriptCallback endHandler_;

    // Animated zoom.
    float zoomFrom_ = 1, zoomTo_ = 1, zoomDuration_ = 0, zoomElapsed_ = 0;
};

} // namespace engine
