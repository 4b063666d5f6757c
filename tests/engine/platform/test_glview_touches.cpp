// The GL view's touch entry: surface pixels with the origin at the top left become points with the
// origin at the bottom left, and touches live from their began to their end.
#include <gtest/gtest.h>

#include "tests/engine/input/touch_recorder.h"

#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"

using namespace engine;

namespace {

// Records where each touch was when the dispatcher handed it over.
struct WhereRecorder : TouchDelegate {
    // Holds copies of the points, because a Touch's own positions change with later events.
    struct Seen {
        std::string phase;
        int id;
        Point location, previous, start, view;
    };
    // The comma runs note() first and then yields true, which claims the touch so that its later
    // phases arrive here too.
    bool touchBegan(Touch* t) override { return note("began", t), true; }
    void touchMoved(Touch* t) override { note("moved", t); }
    void touchEnded(Touch* t) override { note("ended", t); }
    void touchCancelled(Touch* t) override { note("cancelled", t); }
    void note(const char* phase, Touch* t)
    {
        // The values must follow the order of Seen's members, since the four points would convert
        // silently if swapped.
        seen.push_back({phase, t->getID(), t->getLocation(), t->getPreviousLocation(), t->getStartLocation(),
                        t->getLocationInView()});
    }
    std::vector<Seen> seen;
};

class GLViewTouchTest : public ::testing::Test {
protected:
    void SetUp() override { TouchDispatcher::getInstance()->addTargetedDelegate(&where, 0, false); }
    void TearDown() override
    {
        // End whatever a test left down, then restore the shared state.
        int ids[] = {0, 1, 2, 3, 4, 5};
        float zeros[6] = {};
        // Ids 0 to 5 cover each id the tests begin, some of which are still down at the end. This
        // comes before the delegate is removed, and ids that are not down are ignored.
        view()->handleTouchesCancel(6, ids, zeros, zeros);
        TouchDispatcher::getInstance()->removeDelegate(&where);
        Director::getInstance()->setContentScaleFactor(1);
    }
    static GLView* view() { return GLView::sharedOpenGLView(); }
    // Passes one touch through any of the four entries, which take parallel arrays: the addresses
    // of the by-value parameters serve as arrays of length one.
    void touch(void (GLView::*entry)(int, const int*, const float*, const float*), int id, float x, float y)
    {
        (view()->*entry)(1, &id, &x, &y);
    }

    WhereRecorder where;
};

// `what` names the point in the failure text, as the reported line is the same for each caller.
void expectPoint(const Point& got, const Point& want, const char* what)
{
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
}

} // namespace

TEST_F(GLViewTouchTest, PixelsBecomePointsWithTheOriginAtTheBottomLeft)
{
    // The view point is pixel / scale, and the location flips y within the scaled frame height.
    // For 1280x720 at 1.5, pixel (300, 90) gives view (200, 60) and location y = 720 / 1.5 - 60 =
    // 420.
    struct Case {
        Size frame;
        float scale;
        Point pixel, location, view;
    } cases[] = {
        {{960, 640}, 1, {0, 0}, {0, 640}, {0, 0}},
        {{960, 640}, 1, {100, 40}, {100, 600}, {100, 40}},
        {{960, 640}, 2, {100, 40}, {50, 300}, {50, 20}},
        {{960, 640}, 2, {960, 640}, {480, 0}, {480, 320}},
        {{1280, 720}, 1.5f, {300, 90}, {200, 420}, {200, 60}},
    };
    for (const Case& c : cases) {
        view()->setFrameSize(c.frame.width, c.frame.height);
        Director::getInstance()->setContentScaleFactor(c.scale);
        where.seen.clear();
        touch(&GLView::handleTouchesBegin, 1, c.pixel.x, c.pixel.y);
        // Ending the touch frees id 1 for the next case; left down, it would add a "cancelled"
        // entry and break the count of two.
        touch(&GLView::handleTouchesEnd, 1, c.pixel.x, c.pixel.y);
        ASSERT_EQ(where.seen.size(), 2u);
        expectPoint(where.seen[0].location, c.location, "location");
        expectPoint(where.seen[0].view, c.view, "location in view");
        EXPECT_EQ(where.seen[1].phase, "ended");
    }
}

TEST_F(GLViewTouchTest, ATouchRemembersWhereItStartedAndWhereItWas)
{
    // The scale factor is 1 here, so a location's y is 320 minus the pixel's y.
    view()->setFrameSize(480, 320);
    touch(&GLView::handleTouchesBegin, 3, 10, 300);
    touch(&GLView::handleTouchesMove, 3, 20, 290);
    touch(&GLView::handleTouchesMove, 3, 45, 250);
    touch(&GLView::handleTouchesEnd, 3, 50, 240);
    ASSERT_EQ(where.seen.size(), 4u);
    // Index 2 is the second move, after the began and the first move. Its previous point is
    // therefore the first move's (20, 320 - 290 = 30), which differs from the start and tells the
    // two apart.
    const auto& moved = where.seen[2];
    EXPECT_EQ(moved.phase, "moved");
    expectPoint(moved.location, Point(45, 70), "location");
    expectPoint(moved.previous, Point(20, 30), "previous");
    expectPoint(moved.start, Point(10, 20), "start");
    // With no earlier position to report, a new touch gives its own start as the previous one.
    expectPoint(where.seen[0].previous, Point(10, 20), "previous of a new touch");
    expectPoint(where.seen[3].location, Point(50, 80), "end location");
}

TEST_F(GLViewTouchTest, UnknownIdsAreIgnoredAndARepeatedBeganCancelsTheStaleTouch)
{
    view()->setFrameSize(480, 320);
    // Id 9 never began, so neither event may reach the delegate.
    touch(&GLView::handleTouchesMove, 9, 1, 1);
    touch(&GLView::handleTouchesEnd, 9, 1, 1);
    EXPECT_TRUE(where.seen.empty());

    touch(&GLView::handleTouchesBegin, 2, 10, 10);
    // Id 2 is still down, so the old touch is cancelled before the new one begins: began,
    // cancelled, began.
    touch(&GLView::handleTouchesBegin, 2, 30, 30);
    ASSERT_EQ(where.seen.size(), 3u);
    EXPECT_EQ(where.seen[1].phase, "cancelled");
    EXPECT_EQ(where.seen[2].phase, "began");
    expectPoint(where.seen[2].start, Point(30, 290), "start of the new touch");

    // Several touches in one event; a finished id can begin again.
    int ids[] = {4, 5};
    // Parallel to ids: touch 4 is at pixel (1, 3), touch 5 at (2, 4).
    float xs[] = {1, 2}, ys[] = {3, 4};
    where.seen.clear();
    view()->handleTouchesBegin(2, ids, xs, ys);
    view()->handleTouchesEnd(2, ids, xs, ys);
    // A count of 1 reads just the first entry, so only id 4 begins again, making two begans, two
    // ends and one more began.
    view()->handleTouchesBegin(1, ids, xs, ys);
    ASSERT_EQ(where.seen.size(), 5u);
    EXPECT_EQ(where.seen[4].phase, "began");
    EXPECT_EQ(where.seen[4].id, 4);
}
