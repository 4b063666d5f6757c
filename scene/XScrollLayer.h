// XScrollLayer: a row of pages side by side that the player swipes through horizontally. A drag
// moves the row with the finger; on release it snaps to the next page, the previous one or back,
// by a 0.3 s move. Pages out of sight are hidden while dragging. While the layer is off the scene,
// the touch handlers of everything inside it are off the touch dispatcher too. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "engine/nodes/Layer.h"

#include <cstdint>
#include <map>
#include <vector>

namespace engine {
class Array;
}

class XScrollLayer : public engine::Layer {
public:
    // A new layer, not initialised and not autoreleased: the caller holds its one reference.
    static XScrollLayer* create();
    ~XScrollLayer() override;

    // Takes the pages (nodes, in order) as children, one page width apart, the page width being the
    // parent's content width (the window's when the layer has no parent yet). `widthOffset` is
    // accepted and not used. False when the base layer fails.
    bool initWithLayers(engine::Array* pages, int widthOffset);

    int getTotalPages() const { return totalPages_; }
    // Counted from 1.
    int getCurrentPage() const { return currentPage_; }
    // Moves the row to the page, clamped into 1 .. total pages, and sets the current page at once;
    // the move-complete callback comes when the move has ended.
    void moveToPage(int page);
    void moveToNextPage();
    void moveToPreviousPage();

    // The layer owns the handlers; a new registration releases the old one. Move start: called on
    // every move event of a drag more than 20 points from where it began. Move complete: after a
    // page move has ended.
    void registerScriptMoveCompleteCallback(int handler);
    void registerScriptMoveStartCallback(int handler);
    void movePageComplete();
    void executeScriptMoveCompleteCallBack();
    void executeScriptMoveStartCallBack();

    // Shows the pages that meet the window with the row at x = offset, hides the rest.
    void hideInvisiblePages(float offset);
    // Takes the touch handlers of the node's descendants off the dispatcher (remembering their
    // priorities) or puts the remembered ones back, as targeted handlers that do not swallow.
    void setAllChildrenTouchEnabled(engine::Node* node, bool enabled);
    void setTouchEnabled(bool enabled) override;

    void onEnter() override;
    void onExit() override;
    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;
    // Ends the drag as a release does, so the layer is never left refusing touches.
    void touchCancelled(engine::Touch* touch) override;

    // Touch handlers taken off the dispatcher (for tests and tools).
    size_t savedTouchHandlerCount() const { return savedPriorities_.size(); }

private:
    XScrollLayer() = default;

    struct SavedHandler {
        engine::RefPtr<engine::Node> node; // kept alive while its priority is remembered
        int64_t priority;
    };

    int pageWidth_ = 0;
    int currentPage_ = 1;
    int totalPages_ = 0;
    int touchStartX_ = 0;
    engine::ScriptCallback moveCompleteHandler_;
    engine::ScriptCallback moveStartHandler_;
    bool touchInProgress_ = false;
    engine::Touch* activeTouch_ = nullptr; // the one touch of the drag (compared, never used)
    std::map<engine::TouchDelegate*, SavedHandler> savedPriorities_;
    engine::Size winSize_;
    std::vector<engine::RefPtr<engine::Node>> pages_;
};
