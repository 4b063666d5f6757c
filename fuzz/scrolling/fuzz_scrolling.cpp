// libFuzzer target: the scrolling widgets driven by operations read from outside bytes.
#include "engine/actions/ActionManager.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/ui/TableView.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "scene/XScrollLayer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace engine;

namespace {

// Turns the input bytes into a script of touches, scrolls, zooms, row edits and frame steps,
// played against a table, a scroll view and a paged layer in one running scene. Reader supplies
// the bytes, and Rows is the table's data source, whose count the script changes. After each
// operation checkTable tests the table's cells against that count. The touch view, the scheduler
// and the release pool are shared by the whole process, so each run takes its scene down before
// returning.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    explicit operator bool() const { return p_ < end_; }
    // Past the end this gives 0 without advancing, so an operation cut short by the end of the
    // input still completes, with zero arguments.
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    float f32()
    {
        // Any bit pattern can come out, including NaN, infinities and negative values, so the
        // widgets' setters meet those too.
        uint32_t bits = static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

constexpr float kRow = 20; // rows of 20 points in a 200-point view: at most 11 in sight

class Rows : public TableViewDataSource {
public:
    Size tableCellSizeForIndex(TableView*, unsigned) override { return Size(200, kRow); }
    unsigned numberOfCellsInTableView(TableView*) override { return count; }
    TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) override
    {
        if (idx >= count)
            __builtin_trap(); // the table asked for a row that does not exist
        // Rows 3, 10, 17 and so on have no cell.
        if (idx % 7 == 3)
            return nullptr; // a data source may leave a row empty
        TableViewCell* cell = table->dequeueCell();
        return cell ? cell : TableViewCell::create();
    }
    unsigned count = 0;
};

// Steps the scheduler by a sixtieth of a second per frame and drains the frame pool after each, so
// an autoreleased object lasts beyond a frame only if something retains it.
void tick(int frames)
{
    for (int i = 0; i < frames; ++i) {
        Scheduler::getInstance()->update(1.0f / 60);
        AutoreleasePool::framePool().drain();
    }
}

void touch(int phase, int id, float x, float y)
{
    GLView* view = GLView::sharedOpenGLView();
    switch (phase) {
    case 0: view->handleTouchesBegin(1, &id, &x, &y); break;
    case 1: view->handleTouchesMove(1, &id, &x, &y); break;
    case 2: view->handleTouchesEnd(1, &id, &x, &y); break;
    default: view->handleTouchesCancel(1, &id, &x, &y); break;
    }
}

void checkTable(TableView* table, const Rows& rows)
{
    // The 11 rows that can be in sight, plus two to spare.
    if (table->usedCellCount() > 13)
        __builtin_trap();
    // The stride grows with the index: every row up to 64, then 66, 68 and so on, by threes from
    // 128. Long tables stay cheap to check after every step. Rows without a cell are passed over.
    for (unsigned i = 0; i < rows.count && i < 100000; i += 1 + i / 64)
        if (TableViewCell* cell = table->cellAtIndex(i))
            if (cell->getIdx() != i)
                __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setLogLevel(100);
    GLView* view = GLView::sharedOpenGLView();
    view->setFrameSize(480, 320);
    Director::getInstance()->setOpenGLView(view);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    Rows rows;
    rows.count = in.u16() % 2000;

    Scene* scene = Scene::create();
    // Held across the pool drains in tick; the release at the end pairs with this.
    scene->retain();
    scene->onEnter();

    TableView* table = TableView::create(&rows, Size(200, 200));
    table->setVerticalFillOrder(in.byte() & 1 ? kTableViewFillBottomUp : kTableViewFillTopDown);
    scene->addChild(table);

    ScrollView* view = ScrollView::create(Size(in.f32(), in.f32()));
    view->setPosition(Point(220, 0));
    view->setContentSize(Size(400, 1200));
    view->setMinScale(0.5f);
    view->setMaxScale(2);
    scene->addChild(view);

    // The paged layer in a game's order: into its parent, its pages, then into the running scene.
    Node* parent = Node::create();
    parent->setContentSize(Size(480, 320));
    XScrollLayer* paged = XScrollLayer::create();
    parent->addChild(paged);
    Array* pages = Array::create();
    for (int i = 0; i < 3; ++i)
        pages->addObject(Node::create());
    paged->initWithLayers(pages, 0);
    scene->addChild(parent);

    // Ends when the input runs out, or after 4000 steps to bound the time of one run.
    for (int steps = 0; in && steps < 4000; ++steps) {
        switch (in.byte() % 12) {
        case 0: case 1: case 2: case 3: {
            int phase = in.byte() % 4;
            int id = in.byte() % 4;
            // The ranges reach 40 points beyond the 480 by 320 view, so touches also land outside
            // it.
            touch(phase, id, static_cast<float>(in.u16() % 520), static_cast<float>(in.u16() % 360));
            break;
        }
        case 4: table->setContentOffset(Point(in.f32(), in.f32()), in.byte() & 1); break;
        case 5: view->setContentOffset(Point(in.f32(), in.f32()), in.byte() & 1); break;
        case 6: view->setZoomScale(in.f32(), in.byte() & 1); break;
        case 7:
            rows.count = in.u16() % 2000;
            table->reloadData();
            break;
        case 8: {
            unsigned at = in.u16();
            // The count changes before the table is told, because the table asks the data source
            // for it; removal below keeps the same order.
            ++rows.count;
            table->insertCellAtIndex(at % (rows.count + 1));
            break;
        }
        case 9:
            if (rows.count > 0) {
                unsigned at = in.u16() % rows.count;
                --rows.count;
                table->removeCellAtIndex(at);
            }
            break;
        // The signed cast makes negative pages possible: 0xFFFF asks for page -1.
        case 10: paged->moveToPage(static_cast<int16_t>(in.u16())); break;
        default: {
            // The values 38 and 39 also change the scroll view before their frames run; a byte of
            // 79 gives 39.
            int frames = in.byte() % 40;
            if (frames == 39)
                view->setContentSize(Size(in.f32(), in.f32()));
            if (frames == 38)
                view->setTouchEnabled(!view->isTouchEnabled());
            tick(frames);
            break;
        }
        }
        checkTable(table, rows);
    }

    // Every finger lifts; after a few seconds everything rests.
    for (int id = 0; id < 4; ++id)
        touch(2, id, 0, 0);
    view->setTouchEnabled(true);
    // 300 frames are five seconds of scheduler time.
    tick(300);
    if (table->isDragging() || view->isDragging())
        __builtin_trap();
    checkTable(table, rows);

    scene->onExit();
    scene->cleanup();
    scene->release();
    paged->release(); // create() gave the caller its reference
    TouchDispatcher::getInstance()->removeAllDelegates();
    // Drained while rows still exists, since the table was given its address.
    AutoreleasePool::framePool().drain();
    return 0;
}
