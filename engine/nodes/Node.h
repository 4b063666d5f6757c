// The node: the element of the scene tree. Children are kept sorted by z-order, then order of
// arrival; a node is "running" while it is in the running scene, and its timers and actions run only
// then. Game thread only.
#pragma once

#include "engine/actions/Scheduler.h"
#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/ShaderProgram.h"

#include <vector>

namespace engine {

class Action;
class Array;
class ActionManager;

constexpr int kNodeTagInvalid = -1;

class Node : public Object {
public:
    // Returns an autoreleased node.
    static Node* create();
    Node();
    ~Node() override;
    virtual bool init();

    // Children. A child is retained by its parent.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int zOrder);
    virtual void addChild(Node* child, int zOrder, int tag);
    Node* getChildByTag(int tag) const;
    // In drawing order once sorted (sortAllChildren runs before every draw).
    const std::vector<Node*>& getChildren() const { return children_; }
    // The same as an autoreleased array (for scripts).
    Array* getChildrenArray() const;
    unsigned getChildrenCount() const { return static_cast<unsigned>(children_.size()); }
    Node* getParent() const { return parent_; }
    // True, with `refusal` logged at level 1, when `node` is this node or one of its ancestors. A
    // node must never hold such a node (as a child, a stencil, an image, a label, a background or a
    // container): it would hold itself, and walks up or down the tree would never end. Every
    // setter that takes a node to hold asks this first.
    bool refusesToHold(const Node* node, const char* refusal) const;
    // cleanup: also stop the child's timers and actions, and its children's.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParentAndCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    // A new z-order also counts as a new arrival.
    virtual void reorderChild(Node* child, int zOrder);
    void sortAllChildren();

    int getZOrder() const { return zOrder_; }
    void setZOrder(int zOrder);
    unsigned getOrderOfArrival() const { return orderOfArrival_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Geometry, in points of the parent's space.
    virtual void setPosition(const Point& position);
    void setPosition(float x, float y) { setPosition(Point(x, y)); }
    const Point& getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Point(x, position_.y)); }
    void setPositionY(float y) { setPosition(Point(position_.x, y)); }
    virtual void setAnchorPoint(const Point& anchor);
    const Point& getAnchorPoint() const { return anchorPoint_; }
    const Point& getAnchorPointInPoints() const { return anchorPointInPoints_; }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorPointForPosition_; }
    virtual void setScale(float scale);
    virtual void setScaleX(float scale);
    virtual void setScaleY(float scale);
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Degrees, clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    virtual void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }

    // Colour and opacity. Each node has its own (real) colour and opacity and a displayed pair: the
    // real values tinted by the displayed values of a parent that cascades (component × parent / 255).
    // Plain nodes, scenes and layers cascade by default (they draw nothing of their own, so a tint or
    // fade of one means its children); sprites and coloured layers do not until told to.
    virtual void setColor(const Color3B& color);
    virtual const Color3B& getColor() const { return realColor_; }
    const Color3B& getDisplayedColor() const { return displayedColor_; }
    virtual void setOpacity(GLubyte opacity);
    virtual GLubyte getOpacity() const { return realOpacity_; }
    GLubyte getDisplayedOpacity() const { return displayedOpacity_; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeOpacityEnabled(bool enabled);
    // Recompute the displayed value from the parent's displayed one and pass it on to the children
    // when this node cascades.
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual void updateDisplayedOpacity(GLubyte parentOpacity);

    // Transforms between this node's space and its parent's, and the world (the running scene).
    AffineTransform nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const { return nodeToParentTransform().invert(); }
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const { return nodeToWorldTransform().invert(); }
    Point convertToNodeSpace(const Point& worldPoint) const;
    Point convertToWorldSpace(const Point& nodePoint) const;
    // The same, relative to the anchor point.
    Point convertToNodeSpaceAR(const Point& worldPoint) const;
    Point convertToWorldSpaceAR(const Point& nodePoint) const;
    // The content rectangle in the parent's space.
    Rect boundingBox() const;

    // Lifecycle. onEnter starts the node's timers and actions; onExit pauses them.
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops every timer and action of this node and its children.
    virtual void cleanup();

    // A Lua function called with "enter", "exit", "enterTransitionFinish", "exitTransitionStart" and
    // "cleanup". The node owns the handle and removes it when replaced or destroyed.
    void registerScriptHandler(int handler);
    void unregisterScriptHandler();
    int getScriptHandler() const { return scriptHandler_.handle(); }

    // The program this node draws with (retained); null for its kind's default.
    virtual void setShaderProgram(ShaderProgram* program) { shaderProgram_ = program; }
    virtual ShaderProgram* getShaderProgram() const { return shaderProgram_; }

    // Drawing: visit applies the transform, draws children with negative z, itself, then the rest.
    virtual void visit();
    virtual void draw() {}
    void transform();

    // Timers of this node, on the director's scheduler; paused while the node is not running.
    Scheduler* getScheduler() const;
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    // The same with a Lua function called with dt every frame instead of update(); the node owns the
    // handle and releases it when unscheduled, replaced, cleaned up or destroyed.
    void scheduleUpdateWithPriorityLua(int handler, int priority);
    void unscheduleUpdate();
    void update(float dt) override;
    void schedule(SEL_SCHEDULE selector, float interval = 0);
    void scheduleOnce(SEL_SCHEDULE selector, float delay);
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAllSelectors();
    // A Lua function called with dt every `interval` seconds (0: every frame) while the node runs;
    // paused and resumed with the node, ended by unscheduleLua or cleanup. The node owns the handle.
    // Returns the entry id (never 0).
    unsigned scheduleLua(int handler, float interval);
    void unscheduleLua(unsigned entryId);
    size_t scriptTimerCount() const;
    // Pauses or resumes this node's timers, script functions and actions.
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // Actions run on this node while it is running.
    ActionManager* getActionManager() const;
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    unsigned numberOfRunningActions() const;

protected:
    // Window-sized, anchored at the centre, positioned by its corner (scenes and layers).
    void fillWindow();
    void insertChild(Node* child, int zOrder);
    void detachChild(Node* child, bool cleanup);
    void callScriptHandler(const char* event);
    // Called when the displayed colour or opacity changed; nodes that draw refresh their vertices.
    virtual void displayedColorChanged() {}
    // Recomputes the displayed pair from the parent (after the real pair was set directly).
    void refreshDisplayedColor();
    void tickScriptTimers(float dt);
    void clearScriptTimers();
    void purgeScriptTimers();

    // Holds one reference to each child: taken in insertChild, given back when the child is
    // detached or this node dies.
    std::vector<Node*> children_;
    Node* parent_ = nullptr;
    int tag_ = kNodeTagInvalid;
    int zOrder_ = 0;
    unsigned orderOfArrival_ = 0;
    bool childrenDirty_ = false;

    Point position_;
    Point anchorPoint_;
    Point anchorPointInPoints_;
    Size contentSize_;
    bool ignoreAnchorPointForPosition_ = false;
    float scaleX_ = 1;
    float scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;

    bool running_ = false;
    // Between onExitTransitionDidStart and onExit, and inside cleanup: a handler that removes the
    // node then does not send it the same event again.
    bool exitStarted_ = false;
    bool cleaningUp_ = false;
    ScriptCallback scriptHandler_;

    Color3B realColor_;
    Color3B displayedColor_;
    GLubyte realOpacity_ = 255;
    GLubyte displayedOpacity_ = 255;
    bool cascadeColor_ = true;
    bool cascadeOpacity_ = true;

    struct ScriptTimer {
        unsigned id;
        ScriptCallback handler;
        float interval;
        float elapsed;
        bool removed;
    };
    ScriptCallback updateHandler_;
    std::vector<ScriptTimer> scriptTimers_;
    unsigned nextScriptTimerId_ = 1;
    bool tickingScriptTimers_ = false;
    RefPtr<ShaderProgram> shaderProgram_;
};

} // namespace engine
