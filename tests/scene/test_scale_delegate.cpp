// The scaling projection delegate: its matrices for several factors against the perspective and
// look-at it is built from, and what a centred sprite looks like through it.
#include "engine/base/AutoreleasePool.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "scene/XScaleDirectorDelegate.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

#include <cmath>
#include <memory>

namespace {

using namespace quarnel_test;

class ScaleDelegateTest : public GLTest {
protected:
    void TearDown() override
    {
        _DirectorScaleFactor = 1.0f;
        engine::Director::getInstance()->setDelegate(nullptr);
        engine::Director::getInstance()->setProjection(engine::kDirectorProjection2D);
        delegate_.reset();
    }
    // A new delegate installed on the director; the test owns it (create() gives it to nobody) and
    // frees it after TearDown has taken it off the director.
    void installDelegate()
    {
        delegate_.reset(XScaleDirectorDelegate::create());
        engine::Director::getInstance()->setDelegate(delegate_.get());
    }
    std::unique_ptr<XScaleDirectorDelegate> delegate_;
    static void expectMatrix(const engine::Mat4& got, const engine::Mat4& want)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got.m[i], want.m[i], 1e-4 * std::max(1.0f, std::fabs(want.m[i]))) << "element " << i;
    }
};

TEST_F(ScaleDelegateTest, MatricesFollowTheFactor)
{
    engine::Director* director = engine::Director::getInstance();
    EXPECT_EQ(_DirectorScaleFactor, 1.0f);
    director->setProjection(engine::kDirectorProjection3D);
    engine::Mat4 projection3D = engine::MatrixStack::projection().top();
    engine::Mat4 modelView3D = engine::MatrixStack::modelView().top();

    installDelegate();
    director->setProjection(engine::kDirectorProjectionCustom);
    // Factor 1 is the director's own 3D projection.
    expectMatrix(engine::MatrixStack::projection().top(), projection3D);
    expectMatrix(engine::MatrixStack::modelView().top(), modelView3D);

    float w = kSurfaceWidth, h = kSurfaceHeight, zEye = director->getZEye();
    for (float factor : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(factor);
        updateDirectorScaleFactor(factor);
        EXPECT_EQ(_DirectorScaleFactor, factor);
        float z = zEye * factor;
        expectMatrix(engine::MatrixStack::projection().top(), engine::Mat4::perspective(60, w / h, 0.1f, 2 * z));
        expectMatrix(engine::MatrixStack::modelView().top(),
                     engine::Mat4::lookAt(w / 2, h / 2, z, w / 2, h / 2, 0, 0, 1, 0));
        // Again with the same factor: the same matrices.
        engine::Mat4 before = engine::MatrixStack::projection().top();
        director->getDelegate()->updateProjection();
        EXPECT_TRUE(engine::MatrixStack::projection().top() == before);
    }
}

TEST_F(ScaleDelegateTest, NoDelegateOnlyStoresTheFactor)
{
    engine::Director* director = engine::Director::getInstance();
    director->setDelegate(nullptr);
    engine::Mat4 before = engine::MatrixStack::projection().top();
    updateDirectorScaleFactor(3);
    EXPECT_EQ(_DirectorScaleFactor, 3.0f);
    EXPECT_TRUE(engine::MatrixStack::projection().top() == before);
}

// The red pixels of the surface's rows and columns through (x, y): first and last lit column and row.
struct Extent {
    int left = -1, right = -1, bottom = -1, top = -1;
};

Extent redExtent(int x, int y)
{
    engine::QuadBatcher::getInstance().flush(); // sprites queue their quads until a flush
    std::vector<uint8_t> pixels(kSurfaceWidth * kSurfaceHeight * 4);
    glReadPixels(0, 0, kSurfaceWidth, kSurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto red = [&](int px, int py) { return pixels[4 * (py * kSurfaceWidth + px)] > 128; };
    Extent e;
    for (int px = 0; px < kSurfaceWidth; ++px)
        if (red(px, y)) {
            if (e.left < 0)
                e.left = px;
            e.right = px;
        }
    for (int py = 0; py < kSurfaceHeight; ++py)
        if (red(x, py)) {
            if (e.bottom < 0)
                e.bottom = py;
            e.top = py;
        }
    return e;
}

TEST_F(ScaleDelegateTest, CentredSpriteDrawnSize)
{
    engine::AutoreleasePool pool;
    engine::Director* director = engine::Director::getInstance();
    installDelegate();
    director->setProjection(engine::kDirectorProjectionCustom);
    engine::Sprite* centred = engine::Sprite::createWithTexture(textureOf(solid(32, 32, {255, 0, 0, 255}), 32, 32));
    centred->setPosition(kSurfaceWidth / 2.0f, kSurfaceHeight / 2.0f);
    engine::Sprite* atEdge = engine::Sprite::createWithTexture(textureOf(solid(8, 8, {255, 0, 0, 255}), 8, 8));
    atEdge->setPosition(8, kSurfaceHeight / 2.0f);

    struct Case {
        float factor;
        int width; // of the centred sprite, in pixels
    };
    for (Case c : {Case{1, 32}, Case{2, 16}, Case{0.5f, 64}}) {
        SCOPED_TRACE(c.factor);
        updateDirectorScaleFactor(c.factor);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        centred->visit();
        Extent e = redExtent(kSurfaceWidth / 2, kSurfaceHeight / 2);
        EXPECT_NEAR(e.right - e.left + 1, c.width, 1);
        EXPECT_NEAR(e.top - e.bottom + 1, c.width, 1);
        EXPECT_NEAR((e.left + e.right + 1) / 2.0, kSurfaceWidth / 2.0, 1); // the centre keeps its place
        EXPECT_NEAR((e.bottom + e.top + 1) / 2.0, kSurfaceHeight / 2.0, 1);
    }

    // At factor 2 a sprite near the left edge moves halfway towards the centre.
    updateDirectorScaleFactor(2);
    glClear(GL_COLOR_BUFFER_BIT);
    atEdge->visit();
    Extent e = redExtent(0, kSurfaceHeight / 2);
    double centre = (e.left + e.right + 1) / 2.0;
    EXPECT_NEAR(centre, (8 + kSurfaceWidth / 2.0) / 2, 1);
}

} // namespace
