// XScrollLayer: paging by swipes, the page moves, and the descendants' touch handlers.
#include "scene/XScrollLayer.h"

#include "engine/actions/ActionInterval.h"
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/NodeActions.h"
#include "engine/platform/Director.h"

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {

constexpr float kPageMoveDuration = 0.3f;
// The finger must move further than this from its start before the move-start handler is called;
// exactly 20 is not enough.
constexpr float kMoveStartDistance = 20;

// Truncated toward zero; NaN and values out of range of an int count as 0 or the nearest end.
int truncated(float v)
{
    // Only NaN differs from itself. Converting NaN or an out-of-range float to int is undefined in
    // C++, hence the tests before the cast.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2^31, so it still fits an int.
    if (v >= 2147483520.0f)
        return 2147483520;
    if (v <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(v);
}

} // namespace

// The layer is neither initialised nor autoreleased: the caller owns the reference and must call
// initWithLayers.
XScrollLayer* XScrollLayer::create()
{
    return new XScrollLayer();
}

XScrollLayer::~XScrollLayer() = default;

// Lays the pages out in a row and starts at page 1. Add the layer to its parent first, as the page
// width comes from there. It may be called again: the old pages go and both script handlers are
// dropped, so they must be registered anew. A null or empty array gives a layer with no pages and
// still succeeds.
bool XScrollLayer::initWithLayers(Array* pages, int)
{
    if (!Layer::init())
        return false;
    setTouchEnabled(true);
    setTouchPriority(-1);
    setTouchMode(kTouchesOneByOne);
    setSwallowsTouches(false);

    moveCompleteHandler_.reset();
    moveStartHandler_.reset();
    currentPage_ = 1;
    // A page that has since moved to another parent is left alone.
    for (const RefPtr<Node>& page : pages_)
        if (page->getParent() == this)
            removeChild(page, true);
    pages_.clear();

    if (getParent()) {
        pageWidth_ = truncated(getParent()->getContentSize().width);
    } else {
        log(1, "XScrollLayer: initWithLayers without a parent, the page width is the window's");
        pageWidth_ = truncated(Director::getInstance()->getWinSize().width);
    }
    pageWidth_ = std::max(pageWidth_, 0); // a parent of negative width gives pages no width
    winSize_ = Director::getInstance()->getWinSize();

    unsigned count = pages ? pages->count() : 0;
    for (unsigned i = 0; i < count; ++i) {
        auto* page = dynamic_cast<Node*>(pages->objectAtIndex(i));
        // The parent test also rejects a page listed twice, since its first entry has already made
        // it a child of this layer.
        if (!page || page->getParent() || page == this) {
            log(1, "XScrollLayer: page %u is not a node without a parent, left out", i + 1);
            continue;
        }
        // Counts only accepted pages, so one left out leaves no gap. With a width of 640 the
        // centres are at 320, 960 and 1600.
        float index = static_cast<float>(pages_.size());
        page->setAnchorPoint(Point(0.5f, page->getAnchorPoint().y));
        page->setPosition(Point(index * pageWidth_ + pageWidth_ * 0.5f, page->getPositionY()));
        addChild(page);
        pages_.push_back(page);
    }
    totalPages_ = static_cast<int>(pages_.size());
    touchInProgress_ = false;
    activeTouch_ = nullptr;
    return true;
}

// Jumps to the current page without animation and forgets a touch left from before. Enabling
// touches gives the descendants back the handlers that onExit took away.
void XScrollLayer::onEnter()
{
    Layer::onEnter();
    touchInProgress_ = false;
    activeTouch_ = nullptr;
    currentPage_ = std::max(currentPage_, 1);
    keepUntilFrameEnd(this); // as in moveToPage
    stopAllActions();
    float x = static_cast<float>(1 - currentPage_) * pageWidth_;
    setPositionX(x);
    setTouchEnabled(true);
    hideInvisiblePages(x);
}

void XScrollLayer::onExit()
{
    keepUntilFrameEnd(this); // as in setTouchEnabled
    setTouchEnabled(false);
    Layer::onExit();
}

// Pages count from 1 and are clamped: of 3 pages, 7 becomes 3, and with a width of 640 the layer
// goes to x = -1280. The complete handler runs at the end of the sequence, so a move that is
// stopped early never reports.
void XScrollLayer::moveToPage(int page)
{
    page = std::max(1, std::min(page, std::max(totalPages_, 1)));
    Point target(static_cast<float>(1 - page) * pageWidth_, 0);
    keepUntilFrameEnd(this); // its move may hold the last reference: stopping it would free the layer
    stopAllActions();
    runAction(Sequence::createWithTwoActions(MoveTo::create(kPageMoveDuration, target),
                                             CallFunc::create(this, callfunc_selector(XScrollLayer::movePageComplete))));
    // Changes at once, not on arrival, so two quick calls of moveToNextPage advance two pages.
    currentPage_ = page;
}

void XScrollLayer::moveToNextPage()
{
    moveToPage(currentPage_ + 1);
}

void XScrollLayer::moveToPreviousPage()
{
    moveToPage(currentPage_ - 1);
}

void XScrollLayer::registerScriptMoveCompleteCallback(int handler)
{
    moveCompleteHandler_.reset(handler);
}

void XScrollLayer::registerScriptMoveStartCallback(int handler)
{
    moveStartHandler_.reset(handler);
}

void XScrollLayer::movePageComplete()
{
    executeScriptMoveCompleteCallBack();
}

void XScrollLayer::executeScriptMoveCompleteCallBack()
{
    moveCompleteHandler_.call();
}

void XScrollLayer::executeScriptMoveStartCallBack()
{
    moveStartHandler_.call();
}

// Shows the pages with an edge inside the window, borders included. With page and window 640 wide
// and an offset of -640, page 2 fills the window, pages 1 and 3 touch its borders and stay
// visible, and page 4, starting at 1280, is hidden. The neighbours are thus ready to slide in.
void XScrollLayer::hideInvisiblePages(float offset)
{
    float width = winSize_.width;
    for (const RefPtr<Node>& page : pages_) {
        float px = page->getPositionX() + offset;
        float a = page->getAnchorPoint().x;
        float left = px - pageWidth_ * a;
        float right = px + pageWidth_ * (1 - a);
        bool visible = (left >= 0 && left <= width) || (right >= 0 && right <= width);
        page->setVisible(visible);
    }
}

void XScrollLayer::setTouchEnabled(bool enabled)
{
    keepUntilFrameEnd(this); // the dispatcher may hold the last reference
    Layer::setTouchEnabled(enabled);
    // Must come before the walk: emplace does not overwrite, so an old entry would hide the
    // handler's present priority.
    if (!enabled)
        savedPriorities_.clear();
    setAllChildrenTouchEnabled(this, enabled);
}

// Handles the descendants, deepest first, but not the node itself. Enabling restores only
// delegates that had a handler when touches were disabled; they return as targeted handlers that
// do not swallow.
void XScrollLayer::setAllChildrenTouchEnabled(Node* node, bool enabled)
{
    if (!node)
        return;
    // The copy holds a reference to each child, so the walk survives changes to the child list.
    std::vector<RefPtr<Node>> children(node->getChildren().begin(), node->getChildren().end());
    TouchDispatcher* dispatcher = TouchDispatcher::getInstance();
    for (const RefPtr<Node>& child : children) {
        setAllChildrenTouchEnabled(child, enabled);
        auto* delegate = dynamic_cast<TouchDelegate*>(child.get());
        if (!delegate)
            continue;
        if (enabled) {
            auto it = savedPriorities_.find(delegate);
            if (it != savedPriorities_.end())
                dispatcher->addTargetedDelegate(delegate, it->second.priority, false);
        } else {
            TouchHandlerInfo info;
            // The priority is read before the removal, as it is looked up through the registered
            // handler.
            if (dispatcher->findHandler(delegate, &info)) {
                savedPriorities_.emplace(delegate, SavedHandler{child, info.priority});
                dispatcher->removeDelegate(delegate);
            }
        }
    }
}

// Follows one finger at a time and refuses others until it is released. A page move in progress
// stops where it is.
bool XScrollLayer::touchBegan(Touch* touch)
{
    if (touchInProgress_)
        return false;
    keepUntilFrameEnd(this); // as in moveToPage
    stopAllActions();
    touchInProgress_ = true;
    activeTouch_ = touch;
    touchStartX_ = truncated(touch->getLocation().x);
    return true;
}

void XScrollLayer::touchMoved(Touch* touch)
{
    if (!touchInProgress_ || touch != activeTouch_)
        return;
    float x = touch->getLocation().x;
    // Tested on each move event, so the start handler can be called many times in one swipe.
    if (std::fabs(x - touchStartX_) > kMoveStartDistance)
        executeScriptMoveStartCallBack();
    // The row follows the finger from the current page's rest position: page 2, width 640, a start
    // at 300 and a finger at 250 give -640 + 250 - 300 = -690.
    float rowX = static_cast<float>(1 - currentPage_) * pageWidth_ + x - touchStartX_;
    setPosition(Point(rowX, 0));
    hideInvisiblePages(rowX);
}

void XScrollLayer::touchEnded(Touch* touch)
{
    if (!touchInProgress_ || touch != activeTouch_)
        return;
    // Integer arithmetic: exactly a fifth of a page is not enough.
    int d = truncated(touch->getLocation().x) - touchStartX_;
    // A width of 640 gives 128: a swipe of -129 goes to the next page, while -128 slides back. A
    // swipe past the first or last page slides back too.
    int threshold = pageWidth_ / 5;
    if (d < -threshold && currentPage_ + 1 <= totalPages_)
        moveToNextPage();
    else if (d > threshold && currentPage_ - 1 > 0)
        moveToPreviousPage();
    else
        moveToPage(currentPage_);
    touchInProgress_ = false;
    activeTouch_ = nullptr;
}

// Treated as a release, so the row does not stay between pages and touchBegan accepts the next
// finger.
void XScrollLayer::touchCancelled(Touch* touch)
{
    touchEnded(touch);
}
