// Sprites drawn into a render target and read back: position, flips, colour and opacity, blend
// functions, rotated and trimmed sheet frames, z-order, batching, coloured layers, primitives.
#include "engine/base/AutoreleasePool.h"
#include "engine/render/TextureCache.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteBatchNode.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/DrawPrimitives.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "engine/render/ShaderCache.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace quarnel_test;
using namespace engine;

namespace {

// Draws nodes into an offscreen target through renderInto and compares single pixels of the
// Readback with colours worked out by hand. Readback::at counts y upwards from the bottom, while
// raw image buffers, such as the sheet built below, start with the top row. A test builds its
// nodes first, visits them inside the renderInto callback and reads pixels once that returns. The
// batching tests also read draw call counters that live outside the fixture, so they reset them or
// take a difference instead of trusting the absolute value.
const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const Rgba kClear{0, 0, 0, 0};

// 4x4: red top left, green top right, blue bottom left, white bottom right.
Texture2D* quadrantTexture()
{
    return textureOf(quadrants(4, 4, kRed, kGreen, kBlue, kWhite), 4, 4);
}

// The colours of the four quadrants of a 4x4 sprite whose lower-left corner is at (x, y).
struct Corners {
    // The order is top left, top right, bottom left, bottom right, the same as the colour
    // arguments of quadrants(), so expected values can be written as they look on screen.
    Rgba tl, tr, bl, br;
};

// Samples the outermost pixel of each quadrant, so the sprite must be exactly 4x4 on screen,
// unscaled and on whole pixels. y grows upwards, hence y + 3 for the top pair: for (18, 28) the
// top left sample is (18, 31) and the bottom right one (21, 28).
Corners cornersAt(const Readback& r, int x, int y)
{
    return {r.at(x, y + 3), r.at(x + 3, y + 3), r.at(x, y), r.at(x + 3, y)};
}

} // namespace

class SpriteDrawing : public GLTest {
protected:
    // Lives as long as the fixture object, which googletest makes anew for each test. As a member
    // of the derived class it is destroyed after TearDown but before the GLTest base.
    AutoreleasePool pool;
};

// The four quadrants have different colours, so a picture that is mirrored, turned or upside down
// fails as surely as one in the wrong place.
TEST_F(SpriteDrawing, ShowsItsPixelsWhereItIsPlaced)
{
    Sprite* sprite = Sprite::createWithTexture(quadrantTexture());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(4, 4));
    sprite->setPosition(20, 30); // centre: covers x 18..21, y 28..31
    Readback r;
    renderInto(r, 64, kClear, [&] { sprite->visit(); });
    Corners c = cornersAt(r, 18, 28);
    EXPECT_TRUE(same(c.tl, kRed)) << str(c.tl);
    EXPECT_TRUE(same(c.tr, kGreen)) << str(c.tr);
    EXPECT_TRUE(same(c.bl, kBlue)) << str(c.bl);
    EXPECT_TRUE(same(c.br, kWhite)) << str(c.br);
    // One pixel beyond each edge: 17 is left of the sprite, 22 right of it, 27 below and 32 above.
    // They catch a quad that is too large or shifted by one.
    for (auto p : {std::pair<int, int>{17, 28}, {22, 28}, {18, 27}, {18, 32}})
        EXPECT_TRUE(same(r.at(p.first, p.second), kClear)) << p.first << "," << p.second;

    // Scale and anchor move the picture with the node's transform.
    sprite->setAnchorPoint(Point(0, 0));
    // With the anchor at the lower-left corner, position (20, 30) is now that corner and not the
    // centre. Doubled, the 4x4 picture covers x 20..27 and y 30..37, so (20, 37) is its top left
    // pixel, (27, 30) its bottom right one and x 28 the first column outside.
    sprite->setScale(2);
    Readback s;
    renderInto(s, 64, kClear, [&] { sprite->visit(); });
    EXPECT_TRUE(same(s.at(20, 37), kRed));
    EXPECT_TRUE(same(s.at(27, 30), kWhite));
    EXPECT_TRUE(same(s.at(28, 30), kClear));
}

// Flipping must move the colours inside the same rectangle, so the sprite stays at (8, 8) and its
// corners are read from there in each case.
TEST_F(SpriteDrawing, FlipsMirrorThePicture)
{
    // Flip x swaps left with right: red, green over blue, white becomes green, red over white,
    // blue. Flip y swaps the two rows, and both together give the picture turned by 180 degrees.
    struct Case {
        bool flipX, flipY;
        Corners expected;
    } cases[] = {
        {false, false, {kRed, kGreen, kBlue, kWhite}},
        {true, false, {kGreen, kRed, kWhite, kBlue}},
        {false, true, {kBlue, kWhite, kRed, kGreen}},
        {true, true, {kWhite, kBlue, kGreen, kRed}},
    };
    Texture2D* texture = quadrantTexture();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.flipX) + std::to_string(k.flipY));
        // A new sprite per case, so no flip carries over from the case before; only the texture is
        // shared.
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setAnchorPoint(Point(0, 0));
        sprite->setPosition(8, 8);
        sprite->setFlipX(k.flipX);
        sprite->setFlipY(k.flipY);
        Readback r;
        renderInto(r, 16, kClear, [&] { sprite->visit(); });
        Corners c = cornersAt(r, 8, 8);
        EXPECT_TRUE(same(c.tl, k.expected.tl)) << str(c.tl);
        EXPECT_TRUE(same(c.tr, k.expected.tr)) << str(c.tr);
        EXPECT_TRUE(same(c.bl, k.expected.bl)) << str(c.bl);
        EXPECT_TRUE(same(c.br, k.expected.br)) << str(c.br);
    }
}

TEST_F(SpriteDrawing, ColourOpacityAndBlendFunctions)
{
    const Rgba blue{0, 0, 255, 255};
    // Worked values for a white texel. Tint (255, 128, 0) at opacity 128 gives 255 * 128 / 255 =
    // 128 and 128 * 128 / 255 = 64, with alpha 128. Over blue, premultiplied blending adds 255 *
    // (1 - 128 / 255) = 127 of the background's blue and brings alpha back to 128 + 127 = 255. ONE
    // ZERO replaces the background, its alpha included, and ZERO ONE leaves it as it was.
    struct Case {
        const char* name;
        Color3B color;
        GLubyte opacity;
        // Decides whether opacity scales the colour as well as the alpha. Red at opacity 128 is
        // drawn as (128, 0, 0, 128) when true and as (255, 0, 0, 128) when false.
        bool modifyRGB;
        BlendFunc blend;
        Rgba background;
        Rgba expected;
    } cases[] = {
        {"tint", Color3B(255, 0, 0), 255, true, blendFuncPremultiplied(), kClear, {255, 0, 0, 255}},
        {"tint and half opacity", Color3B(255, 128, 0), 128, true, blendFuncPremultiplied(), kClear, {128, 64, 0, 128}},
        {"opacity without colour change", Color3B(255, 0, 0), 128, false, blendFuncPremultiplied(), kClear,
         {255, 0, 0, 128}},
        {"over blue, premultiplied", Color3B(255, 0, 0), 128, true, blendFuncPremultiplied(), blue, {128, 0, 127, 255}},
        {"over blue, ONE ZERO", Color3B(255, 0, 0), 128, true, BlendFunc(GL_ONE, GL_ZERO), blue, {128, 0, 0, 128}},
        {"over blue, ZERO ONE", Color3B(255, 0, 0), 128, true, BlendFunc(GL_ZERO, GL_ONE), blue, blue},
        {"over blue, SRC_ALPHA ZERO", Color3B(255, 255, 255), 255, true, BlendFunc(GL_SRC_ALPHA, GL_ZERO), blue,
         {255, 255, 255, 255}},
    };
    // White texels leave the tint unchanged when multiplied with it, so the pixel read back shows
    // only colour, opacity and blending.
    Texture2D* white = textureOf(solid(4, 4, kWhite), 4, 4);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sprite* sprite = Sprite::createWithTexture(white);
        sprite->setPosition(8, 8);
        sprite->setColor(k.color);
        sprite->setOpacity(k.opacity);
        // Set after the colour and opacity, so the expected values hold only if the flag also
        // applies to values that are already there.
        sprite->setOpacityModifyRGB(k.modifyRGB);
        sprite->setBlendFunc(k.blend);
        Readback r;
        renderInto(r, 16, k.background, [&] { sprite->visit(); });
        EXPECT_TRUE(same(r.at(8, 8), k.expected)) << str(r.at(8, 8));
    }
}

// Both sprites are opaque and cover the same pixels, so the pixel at the centre shows whichever
// was drawn last.
TEST_F(SpriteDrawing, ZOrderDecidesWhatIsOnTop)
{
    Texture2D* red = textureOf(solid(4, 4, kRed), 4, 4);
    Texture2D* green = textureOf(solid(4, 4, kGreen), 4, 4);
    Node* root = Node::create();
    Sprite* a = Sprite::createWithTexture(red);
    Sprite* b = Sprite::createWithTexture(green);
    a->setPosition(8, 8);
    b->setPosition(8, 8);
    // z wins over the order of adding: a has z 1 and is drawn after b with z 0, so red stays
    // visible.
    root->addChild(a, 1);
    root->addChild(b, 0); // added later but below
    Readback r;
    renderInto(r, 16, kClear, [&] { root->visit(); });
    EXPECT_TRUE(same(r.at(8, 8), kRed));

    // A child with negative z draws before its parent, one with z >= 0 after it.
    Sprite* parent = Sprite::createWithTexture(red);
    parent->setPosition(8, 8);
    Sprite* under = Sprite::createWithTexture(green);
    // A child's position counts from its parent's lower-left corner. With anchor (0, 0) and no
    // position set, the 4x4 child covers its 4x4 parent exactly.
    under->setAnchorPoint(Point(0, 0));
    parent->addChild(under, -1);
    Readback u;
    renderInto(u, 16, kClear, [&] { parent->visit(); });
    EXPECT_TRUE(same(u.at(8, 8), kRed));
    // Moves the child from z -1 to z 1 without removing it; the next visit must pick up the new
    // order and draw green over red.
    parent->reorderChild(under, 1);
    Readback o;
    renderInto(o, 16, kClear, [&] { parent->visit(); });
    EXPECT_TRUE(same(o.at(8, 8), kGreen));
}

// Packs two pictures into a sheet by hand, loads it through a plist and checks that drawing undoes
// the packing: the turned picture appears upright and the trimmed one at its place inside its
// original size.
TEST_F(SpriteDrawing, RotatedAndTrimmedSheetFrames)
{
    // An 8x8 sheet: a 4x2 picture (red, green on top; blue, white below) stored turned 90 degrees
    // clockwise at (0, 0) as 2x4, and a 2x2 yellow picture at (4, 0) trimmed out of a 6x6 one.
    const int w = 4, h = 2;
    std::vector<uint8_t> sheet = solid(8, 8, kClear);
    // Writes one RGBA texel at column x and row y, with row 0 at the top of the sheet. A row is 8
    // texels of 4 bytes, so (1, 3) starts at byte 4 * (3 * 8 + 1) = 100.
    auto put = [&](int x, int y, Rgba c) {
        uint8_t* p = &sheet[4 * (y * 8 + x)];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba c = y == 0 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
            // Red at (0, 0) goes to (1, 0), green at (3, 0) to (1, 3), blue at (0, 1) to (0, 0)
            // and white at (3, 1) to (0, 3). The stored picture is therefore 2 wide and 4 high.
            put(h - 1 - y, x, c); // clockwise: (x, y) goes to (h - 1 - y, x)
        }
    const Rgba yellow{255, 255, 0, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            put(4 + x, y, yellow);
    std::string png = writeTempFile("sheet.png", pngOf(sheet, 8, 8));
    // Written empty at first to obtain the path; the text below goes to the same name before the
    // cache reads it.
    std::string plist = writeTempFile("sheet.plist", std::vector<uint8_t>(0));
    // For the turned frame the size is that of the upright picture, {4,2}, although it takes up
    // 2x4 in the sheet. For the trimmed one, frame is the 2x2 that was kept and sourceSize the 6x6
    // it came from; offset is how far its centre lies from the centre of the 6x6.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>frames</key><dict>
  <key>turned.png</key><dict>
   <key>frame</key><string>{{0,0},{4,2}}</string><key>offset</key><string>{0,0}</string>
   <key>rotated</key><true/><key>sourceSize</key><string>{4,2}</string></dict>
  <key>trimmed.png</key><dict>
   <key>frame</key><string>{{4,0},{2,2}}</string><key>offset</key><string>{1,1}</string>
   <key>rotated</key><false/><key>sourceSize</key><string>{6,6}</string></dict>
 </dict>
 <key>metadata</key><dict><key>format</key><integer>2</integer>
  <key>textureFileName</key><string>sheet.png</string></dict>
</dict></plist>)";
    writeTempFile("sheet.plist", std::vector<uint8_t>(text.begin(), text.end()));

    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile(plist.c_str());
    SpriteFrame* turned = cache->spriteFrameByName("turned.png");
    SpriteFrame* trimmed = cache->spriteFrameByName("trimmed.png");
    ASSERT_NE(turned, nullptr);
    ASSERT_NE(trimmed, nullptr);
    EXPECT_TRUE(turned->isRotated());
    EXPECT_EQ(trimmed->getOriginalSize(), Size(6, 6));
    // The plist names its texture as plain sheet.png, yet the texture is found under the full path
    // of the file written beside it, so the name is resolved against the plist's place.
    EXPECT_EQ(turned->getTexture(), TextureCache::getInstance()->textureForKey(png.c_str()));
    // Set before either frame is drawn, because the samples below sit on single texels with other
    // colours right next to them.
    turned->getTexture()->setAliasTexParameters();

    Sprite* sprite = Sprite::createWithSpriteFrameName("turned.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(4, 2));
    sprite->setAnchorPoint(Point(0, 0));
    sprite->setPosition(4, 4);
    Readback r;
    renderInto(r, 16, kClear, [&] { sprite->visit(); });
    // The upright 4x2 picture at (4, 4) covers x 4..7 and y 4..5. Its four corners are read, then
    // (8, 4), the first column outside.
    EXPECT_TRUE(same(r.at(4, 5), kRed)) << str(r.at(4, 5));
    EXPECT_TRUE(same(r.at(7, 5), kGreen)) << str(r.at(7, 5));
    EXPECT_TRUE(same(r.at(4, 4), kBlue)) << str(r.at(4, 4));
    EXPECT_TRUE(same(r.at(7, 4), kWhite)) << str(r.at(7, 4));
    EXPECT_TRUE(same(r.at(8, 4), kClear));

    // The trimmed frame's 2x2 sits at offset + (6 - 2) / 2 = 3 inside its 6x6 content.
    Sprite* t = Sprite::createWithSpriteFrame(trimmed);
    EXPECT_EQ(t->getContentSize(), Size(6, 6));
    t->setAnchorPoint(Point(0, 0));
    t->setPosition(0, 0);
    Readback q;
    renderInto(q, 16, kClear, [&] { t->visit(); });
    // From 3 the 2x2 covers 3..4 in both directions. (2, 3) and (5, 5) lie inside the 6x6 content
    // but outside the kept pixels, so they must stay clear.
    EXPECT_TRUE(same(q.at(3, 3), yellow)) << str(q.at(3, 3));
    EXPECT_TRUE(same(q.at(4, 4), yellow));
    EXPECT_TRUE(same(q.at(2, 3), kClear));
    EXPECT_TRUE(same(q.at(5, 5), kClear));

    // setDisplayFrame swaps the picture in place.
    t->setDisplayFrame(turned);
    EXPECT_TRUE(t->isFrameDisplayed(turned));
    // The content size follows the new frame, from 6x6 to 4x2, which also moves where the anchor
    // point falls.
    EXPECT_EQ(t->getContentSize(), Size(4, 2));

    // Takes the path that was given to addSpriteFramesWithFile and drops both frames of that
    // plist. A lookup by a name that is gone gives null.
    cache->removeSpriteFramesFromFile(plist.c_str());
    EXPECT_EQ(cache->spriteFrameByName("turned.png"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("trimmed.png"), nullptr);
}

// Draws the same 64 sprites through a batch node and through a plain node, and expects one draw
// call and the same bytes from both.
TEST_F(SpriteDrawing, SpritesOfOneStateDrawInOneCallWithOrWithoutABatchNode)
{
    Texture2D* texture = quadrantTexture();
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 64);
    Node* loose = Node::create();
    for (int i = 0; i < 64; ++i) {
        for (Node* parent : {static_cast<Node*>(batch), loose}) {
            Sprite* s = Sprite::createWithTexture(texture);
            s->setAnchorPoint(Point(0, 0));
            // Lays 4x4 sprites out in an 8x8 grid that fills the 32x32 target without overlap. For
            // i = 63 the position is (28, 28), whose top left pixel is the (28, 31) checked at the
            // end.
            s->setPosition(static_cast<float>(i % 8 * 4), static_cast<float>(i / 8 * 4));
            parent->addChild(s);
        }
    }
    QuadBatcher& batcher = QuadBatcher::getInstance();
    Readback batched, oneByOne;
    // The counter adds up over everything the batcher draws, so it is reset before each of the two
    // passes.
    batcher.resetDrawCalls();
    renderInto(batched, 32, kClear, [&] { batch->visit(); });
    EXPECT_EQ(batcher.drawCallsSinceReset(), 1u);
    batcher.resetDrawCalls();
    renderInto(oneByOne, 32, kClear, [&] { loose->visit(); });
    EXPECT_EQ(batcher.drawCallsSinceReset(), 1u);
    EXPECT_EQ(0, std::memcmp(batched.image->getData(), oneByOne.image->getData(), batched.image->getDataLen()));
    EXPECT_TRUE(same(batched.at(28, 31), kRed));
}

// Quads batch across nodes while texture, program and blend function stay the same; a change
// starts a new draw call, unless the quad overlaps none of the quads since the last run of its
// state, which it then joins. Other drawing in between keeps its place in the visit order.
TEST_F(SpriteDrawing, BatchesSplitOnStateChangesAndKeepTheVisitOrder)
{
    Texture2D* red = textureOf(solid(8, 8, kRed), 8, 8);
    Texture2D* green = textureOf(solid(8, 8, kGreen), 8, 8);
    // Adds an 8x8 sprite with its lower-left corner at (x, y), so it covers x to x + 7. It returns
    // the sprite so that a case can change its blend function or program in the same statement.
    auto sprite = [](Node* parent, Texture2D* texture, float x, float y) {
        Sprite* s = Sprite::createWithTexture(texture);
        s->setAnchorPoint(Point(0, 0));
        s->setPosition(x, y);
        parent->addChild(s);
        return s;
    };
    struct Case {
        const char* name;
        std::function<void(Node*)> build;
        unsigned drawCalls;
        std::vector<std::pair<int, Rgba>> pixels; // x on row 1
    } cases[] = {
        {"one texture in nested nodes",
         [&](Node* root) {
             // inner is added first and is therefore visited first, but nesting is no state
             // change: the three quads share one run and cover 0..15.
             Node* inner = Node::create();
             root->addChild(inner);
             sprite(root, red, 0, 0);
             sprite(inner, red, 4, 0);
             sprite(root, red, 8, 0);
         },
         1,
         {{1, kRed}, {15, kRed}, {16, kClear}}},
        {"an overlapping texture change splits",
         [&](Node* root) {
             sprite(root, red, 0, 0);
             sprite(root, green, 4, 0);
             sprite(root, red, 8, 0); // over the green one: drawn after it
         },
         3,
         {{5, kGreen}, {9, kRed}, {13, kRed}}},
        {"a quad apart joins its texture's run",
         [&](Node* root) {
             // Red covers 0..7, green 8..15 and the second red 16..23. The last quad does not
             // touch any pixel of the green one, so drawing it early with the first red changes
             // nothing on screen and saves a call.
             sprite(root, red, 0, 0);
             sprite(root, green, 8, 0); // touching edges do not overlap
             sprite(root, red, 16, 0);
         },
         2,
         {{7, kRed}, {8, kGreen}, {15, kGreen}, {16, kRed}}},
        {"but not past an overlapping quad further back",
         [&](Node* root) {
             sprite(root, red, 0, 0);
             sprite(root, green, 4, 0);
             // The same green texture with another blend function is a state of its own, so it
             // opens a third run. The last red, at 10..17, is clear of this one but overlaps the
             // first green at 10..11; joining the first red run would put it underneath, so it
             // needs a fourth.
             sprite(root, green, 20, 0)->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
             sprite(root, red, 10, 0); // apart from the last, over the first green one
         },
         4,
         {{5, kGreen}, {11, kRed}, {21, kGreen}}},
        {"an overlapping blend change splits",
         [&](Node* root) {
             // All three quads are red, so pixels would not show the order; only the draw calls
             // are compared. The middle one shares the texture and differs in its blend function
             // alone.
             sprite(root, red, 0, 0);
             sprite(root, red, 4, 0)->setBlendFunc(GL_SRC_ALPHA, GL_ONE);
             sprite(root, red, 8, 0);
         },
         3,
         {}},
        {"an overlapping program change splits",
         [&](Node* root) {
             sprite(root, red, 0, 0);
             // Only the program differs here, and that is enough to end the run.
             sprite(root, red, 4, 0)->setShaderProgram(
                 ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTexture));
             sprite(root, red, 8, 0);
         },
         3,
         {}},
        {"two batch nodes of one texture join",
         [&](Node* root) {
             for (int b = 0; b < 2; ++b) {
                 // The quads at 0..7 and 4..11 overlap, but they have the same state and follow
                 // each other, so they stay in one run although they come from different batch
                 // nodes.
                 SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(red, 4);
                 root->addChild(batch);
                 sprite(batch, red, 4.0f * b, 0);
             }
         },
         1,
         {}},
        {"a layer between sprites is drawn in its place",
         [&](Node* root) {
             sprite(root, red, 0, 0);
             // The layer covers 4..11, across both sprites. Its draw must fall between theirs:
             // green hides the first sprite at 5, and the second sprite hides the layer at 9.
             LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 255), 8, 8);
             layer->setPosition(4, 0);
             root->addChild(layer);
             sprite(root, red, 8, 0);
         },
         3,
         {{1, kRed}, {5, kGreen}, {9, kRed}}},
    };
    QuadBatcher& batcher = QuadBatcher::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* root = Node::create();
        c.build(root);
        Readback r;
        renderInto(r, 32, kClear, [&] {
            // The count is taken inside the callback, around the visit, so drawing done by
            // renderInto itself stays out of it. The flush sends the quads still waiting in the
            // batcher; without it the last run would be missing from the difference.
            unsigned before = render::drawCallsSoFar();
            root->visit();
            batcher.flush();
            EXPECT_EQ(render::drawCallsSoFar() - before, c.drawCalls);
        });
        for (const auto& p : c.pixels)
            EXPECT_TRUE(same(r.at(p.first, 1), p.second)) << "x " << p.first << ": " << str(r.at(p.first, 1));
    }
}

TEST_F(SpriteDrawing, LayerColorAndPrimitives)
{
    // The layer's position is its lower-left corner, not its centre: 8x4 at (2, 2) covers x 2..9
    // and y 2..5. That makes (9, 5) its last pixel, and (10, 2) and (2, 6) the first ones outside.
    LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 255), 8, 4);
    layer->setPosition(2, 2);
    Readback r;
    renderInto(r, 16, kClear, [&] {
        layer->visit();
        // Sets the colour the line below is drawn with; the solid rectangle brings its own.
        drawColor4B(255, 0, 0, 255);
        // 12.5 is the middle of pixel row 12, so the line fills that row and leaves row 11 clear.
        // On a whole number it would run along the edge between two rows.
        drawLine(Point(0, 12.5f), Point(16, 12.5f));
        drawSolidRect(Point(12, 0), Point(16, 4), Color4F(0, 0, 1, 1));
    });
    EXPECT_TRUE(same(r.at(2, 2), kGreen));
    EXPECT_TRUE(same(r.at(9, 5), kGreen));
    EXPECT_TRUE(same(r.at(10, 2), kClear));
    EXPECT_TRUE(same(r.at(2, 6), kClear));
    EXPECT_TRUE(same(r.at(5, 12), kRed)) << str(r.at(5, 12));
    EXPECT_TRUE(same(r.at(5, 11), kClear));
    EXPECT_TRUE(same(r.at(14, 1), kBlue));

    // Half opacity blends with straight alpha over what is there (alpha too: .5 * .5 + 1 * .5).
    layer->setOpacity(128);
    Readback h;
    renderInto(h, 16, {0, 0, 255, 255}, [&] { layer->visit(); });
    // Green is 255 * 128 / 255 = 128, blue keeps 255 - 128 = 127, and alpha is 128 * 128 / 255 +
    // 127, about 191.
    EXPECT_TRUE(same(h.at(3, 3), {0, 128, 127, 191}, 3)) << str(h.at(3, 3));
}

TEST_F(SpriteDrawing, RenderTargetReadsBackTopRowFirstAndShowsUpright)
{
    // Lower half green: the image's last rows are green, its first rows clear.
    RenderTexture* target = RenderTexture::create(8, 8);
    ASSERT_NE(target, nullptr);
    target->beginWithClear(0, 0, 0, 0);
    // Visited between beginWithClear and end, so it is drawn into the target.
    LayerColor::create(Color4B(0, 255, 0, 255), 8, 4)->visit();
    target->end();
    Image* image = target->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 8);
    // Each pixel has 4 bytes and each row 8 pixels, so byte 4 * 56 + 1 = 225 is the green channel
    // of the first pixel in row 7, the last row.
    EXPECT_EQ(image->getData()[4 * (7 * 8) + 1], 255); // bottom row
    EXPECT_EQ(image->getData()[1], 0);                  // top row
    // newImage hands over an image that the caller must release; the pool does not do it.
    image->release();

    // Its sprite shows the picture the right way up when drawn elsewhere, centred on the target.
    target->setPosition(8, 8);
    Readback r;
    renderInto(r, 16, kClear, [&] { target->visit(); });
    // Centred on (8, 8), the 8x8 target covers 4..11, with its green half at y 4..7. Drawn upside
    // down, the two samples would swap.
    EXPECT_TRUE(same(r.at(5, 5), kGreen));
    EXPECT_TRUE(same(r.at(5, 10), kClear));
}

TEST_F(SpriteDrawing, PixelFormatsKeepTheirColours)
{
    // Each channel is either 0 or 255, values that 4, 5 and 6 bit channels hold without loss, and
    // full alpha survives a single bit. Formats with intensity in place of colour turn it into a
    // grey, the same in all three channels.
    const Rgba colour{255, 0, 255, 255};
    struct Case {
        Texture2DPixelFormat format;
        unsigned bits;
        Rgba expected;
    } cases[] = {
        {kTexture2DPixelFormat_RGBA8888, 32, colour},
        {kTexture2DPixelFormat_RGB888, 24, colour},
        {kTexture2DPixelFormat_RGB565, 16, colour},
        {kTexture2DPixelFormat_RGBA4444, 16, colour},
        {kTexture2DPixelFormat_RGB5A1, 16, colour},
        {kTexture2DPixelFormat_AI88, 16, {105, 105, 105, 255}},
        {kTexture2DPixelFormat_I8, 8, {105, 105, 105, 255}},
        {kTexture2DPixelFormat_A8, 8, {255, 255, 255, 255}}, // colour from the sprite, alpha from the texture
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(Texture2D::stringForFormat(k.format));
        Texture2D* texture = textureOf(solid(4, 4, colour), 4, 4, k.format);
        EXPECT_EQ(texture->getPixelFormat(), k.format);
        EXPECT_EQ(texture->bitsPerPixelForFormat(), k.bits);
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(4, 4);
        Readback r;
        renderInto(r, 8, kClear, [&] { sprite->visit(); });
        EXPECT_TRUE(same(r.at(4, 4), k.expected, 3)) << str(r.at(4, 4));
    }

    // The default format is used for textures made later.
    Texture2D::setDefaultAlphaPixelFormat(kTexture2DPixelFormat_RGBA4444);
    auto* image = new Image();
    auto png = pngOf(solid(2, 2, colour), 2, 2);
    image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
    auto* texture = new Texture2D();
    // No format is passed, so the texture takes the default set above, although the picture itself
    // was made from 8 bit channels.
    texture->initWithImage(image);
    EXPECT_EQ(texture->getPixelFormat(), kTexture2DPixelFormat_RGBA4444);
    // The default is static and outlives the test, so it is put back for the tests that follow.
    // The check before it is an EXPECT, which does not leave the function on failure, so this line
    // is still reached.
    Texture2D::setDefaultAlphaPixelFormat(kTexture2DPixelFormat_RGBA8888);
    texture->release();
    image->release();
}
