// The scroll view's drawing on the real GL context: it clips its content to the view, inside any
// clip around it, and does not visit container children outside the view vertically.
#include "tests/support/GLTestContext.h"
#include "engine/nodes/LayerColor.h"
#include "engine/ui/ScrollView.h"
#include "engine/render/ScissorStack.h"
#include "tests/engine/render/RenderHelpers.h"

namespace {

using namespace engine;
using quarnel_test::Readback;
using quarnel_test::Rgba;

const Rgba kRed{255, 0, 0, 255};
const Rgba kClear{0, 0, 0, 0};

class ScrollViewDrawing : public quarnel_test::GLTest {};

// A node that counts how often it is drawn.
class CountingNode : public Node {
public:
    void draw() override { ++draws; }
    int draws = 0;
};

// A 20 x 20 view at (10, 10) over a red square of 60 x 60 at the container's origin.
ScrollView* redView()
{
    ScrollView* view = ScrollView::create(Size(20, 20));
    view->setPosition(Point(10, 10));
    LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255), 60, 60);
    view->addChild(red);
    view->setContentSize(Size(60, 60));
    return view;
}

TEST_F(ScrollViewDrawing, ClipsToTheViewAndInsideAnEnclosingClip)
{
    ScrollView* view = redView();
    struct Case {
        bool outerClip;
        int x, y;
        Rgba expected;
    } cases[] = {
        {false, 15, 15, kRed}, {false, 29, 29, kRed}, {false, 5, 5, kClear}, {false, 31, 15, kClear},
        {false, 15, 35, kClear}, {false, 50, 50, kClear},
        // An enclosing clip of (0, 0, 20, 20) leaves only x, y in 10 .. 20 of the view.
        {true, 15, 15, kRed}, {true, 25, 25, kClear}, {true, 25, 15, kClear},
    };
    for (bool outer : {false, true}) {
        Readback r;
        quarnel_test::renderInto(r, 64, kClear, [&] {
            if (outer)
                scissor::push(Rect(0, 0, 20, 20));
            view->visit();
            if (outer)
                scissor::pop();
        });
        EXPECT_FALSE(scissor::active());
        for (const Case& c : cases)
            if (c.outerClip == outer)
                EXPECT_TRUE(quarnel_test::same(r.at(c.x, c.y), c.expected))
                    << c.x << "," << c.y << " outer " << outer << ": " << quarnel_test::str(r.at(c.x, c.y));
    }

    // Without clipping the whole square shows.
    view->setClippingToBounds(false);
    Readback r;
    quarnel_test::renderInto(r, 64, kClear, [&] { view->visit(); });
    EXPECT_TRUE(quarnel_test::same(r.at(50, 50), kRed));
}

TEST_F(ScrollViewDrawing, ChildrenOutsideTheViewAreNotVisited)
{
    ScrollView* view = ScrollView::create(Size(20, 20));
    view->setContentSize(Size(20, 200));
    // Container children 10 tall at y = 0, 15 (straddles the top edge), 30 and 190.
    CountingNode* nodes[4];
    const float ys[] = {0, 15, 30, 190};
    for (int i = 0; i < 4; ++i) {
        nodes[i] = new CountingNode();
        nodes[i]->autorelease();
        nodes[i]->setContentSize(Size(20, 10));
        nodes[i]->setPosition(Point(0, ys[i]));
        view->addChild(nodes[i]);
    }
    Readback r;
    quarnel_test::renderInto(r, 64, kClear, [&] { view->visit(); });
    EXPECT_EQ(nodes[0]->draws, 1);
    EXPECT_EQ(nodes[1]->draws, 1);
    EXPECT_EQ(nodes[2]->draws, 0);
    EXPECT_EQ(nodes[3]->draws, 0);

    // Scrolled to the end, the other way round.
    view->setContentOffset(view->minContainerOffset());
    quarnel_test::renderInto(r, 64, kClear, [&] { view->visit(); });
    EXPECT_EQ(nodes[0]->draws, 1);
    EXPECT_EQ(nodes[3]->draws, 1);
}

} // namespace
