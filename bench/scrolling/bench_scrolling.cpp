// Frame times of the scrolling widgets. A flinging table view of 100,000 rows against one of 100
// rows (read the ratio: it should stay near 1), and a scroll view over 2,000 sprites, a tenth of
// them in sight, with culling on against culling off.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/TableView.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace engine;

namespace {

constexpr int kSurface = 512;

struct Context {
    std::unique_ptr<EglContext> egl;
    Texture2D* texture = nullptr;
};

Context& context()
{
    static Context* c = [] {
        auto* ctx = new Context();
        setLogLevel(100);
        ctx->egl = EglContext::createHeadless(kSurface, kSurface);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kSurface, kSurface);
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->setProjection(kDirectorProjection2D);
        std::vector<unsigned char> rgba(16 * 16 * 4, 0xc0);
        auto png = encodePng(rgba.data(), 16, 16, 4);
        auto* image = new Image();
        image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
        ctx->texture = new Texture2D();
        ctx->texture->initWithImage(image);
        image->release();
        return ctx;
    }();
    return *c;
}

// Rows 40 points tall; a cell is a stripe and an icon, reused through dequeueCell.
class Rows : public TableViewDataSource {
public:
    explicit Rows(unsigned count) : count_(count) {}
    Size tableCellSizeForIndex(TableView*, unsigned) override { return Size(300, 40); }
    unsigned numberOfCellsInTableView(TableView*) override { return count_; }
    TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) override
    {
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
            cell->setContentSize(Size(300, 40));
            cell->addChild(LayerColor::create(Color4B(40, 60, 90, 255), 300, 38), 0, 1);
            Sprite* icon = Sprite::createWithTexture(context().texture);
            icon->setPosition(20, 20);
            cell->addChild(icon, 1, 2);
        }
        cell->getChildByTag(2)->setRotation(static_cast<float>(idx % 360));
        return cell;
    }

private:
    unsigned count_;
};

void drawFrame(Node* node)
{
    glClear(GL_COLOR_BUFFER_BIT);
    MatrixStack::modelView().push();
    node->visit();
    MatrixStack::modelView().pop();
    QuadBatcher::getInstance().flush();
    glFinish();
}

void BM_FlingTable(benchmark::State& state)
{
    context();
    Rows rows(static_cast<unsigned>(state.range(0)));
    TableView* table = TableView::create(&rows, Size(300, 480));
    table->retain();
    AutoreleasePool::framePool().drain();
    const float top = table->minContainerOffset().y;
    float y = top;
    for (auto _ : state) {
        // A fling upward at 37 points a frame, starting over at the top when it reaches the end.
        y += 37;
        if (y > 0)
            y = top;
        table->setContentOffset(Point(0, y));
        drawFrame(table);
        AutoreleasePool::framePool().drain();
    }
    state.counters["cells_in_use"] = table->usedCellCount();
    table->release();
    AutoreleasePool::framePool().drain();
}

void BM_ScrollViewCulling(benchmark::State& state)
{
    Context& ctx = context();
    ScrollView* view = ScrollView::create(Size(400, 400));
    view->retain();
    view->setDirection(kScrollViewDirectionVertical);
    // 2,000 sprites in 10 columns and 200 rows 20 points apart: 4,000 points of content, a tenth
    // of it in the 400-point view.
    for (int i = 0; i < 2000; ++i) {
        Sprite* sprite = Sprite::createWithTexture(ctx.texture);
        sprite->setPosition(20.0f + 40.0f * static_cast<float>(i % 10), 10.0f + 20.0f * static_cast<float>(i / 10));
        view->addChild(sprite);
    }
    view->setContentSize(Size(400, 4000));
    view->setContentOffset(Point(0, -1800));
    view->setClippingToBounds(state.range(0) != 0);
    AutoreleasePool::framePool().drain();
    for (auto _ : state)
        drawFrame(view);
    view->release();
    AutoreleasePool::framePool().drain();
}

} // namespace

BENCHMARK(BM_FlingTable)->Arg(100000)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollViewCulling)->ArgName("culling")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
