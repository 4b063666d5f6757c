// Nine-slice sprites.
#include "engine/ui/NineSliceSprite.h"

#include "engine/base/Log.h"
#include "engine/nodes/SpriteBatchNode.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

Texture2D* textureOf(const char* file)
{
    return file ? TextureCache::getInstance()->addImage(file) : nullptr;
}

// The size is in points, as texCoord() expects; no texture gives an empty rectangle, for which
// layout() builds nothing.
Rect wholeRect(Texture2D* texture)
{
    Size size = texture ? texture->getContentSize() : Size();
    return Rect(0, 0, size.width, size.height);
}

} // namespace

NineSliceSprite* NineSliceSprite::create()
{
    return createWith<NineSliceSprite>([](NineSliceSprite* s) { return s->init(); });
}

NineSliceSprite* NineSliceSprite::create(const char* file, const Rect& rect, const Rect& capInsets)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithFile(file, rect, capInsets); });
}

NineSliceSprite* NineSliceSprite::create(const char* file, const Rect& rect)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithFile(file, rect); });
}

NineSliceSprite* NineSliceSprite::create(const Rect& capInsets, const char* file)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithFile(capInsets, file); });
}

NineSliceSprite* NineSliceSprite::create(const char* file)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithFile(file); });
}

NineSliceSprite* NineSliceSprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithSpriteFrame(frame, capInsets); });
}

NineSliceSprite* NineSliceSprite::createWithSpriteFrame(SpriteFrame* frame)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithSpriteFrame(frame); });
}

NineSliceSprite* NineSliceSprite::createWithSpriteFrameName(const char* name, const Rect& capInsets)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithSpriteFrameName(name, capInsets); });
}

NineSliceSprite* NineSliceSprite::createWithSpriteFrameName(const char* name)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithSpriteFrameName(name); });
}

NineSliceSprite* NineSliceSprite::createWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect,
                                                      const Rect& capInsets)
{
    return createWith<NineSliceSprite>([&](NineSliceSprite* s) { return s->initWithBatchNode(batchNode, rect, capInsets); });
}

NineSliceSprite::NineSliceSprite() = default;
NineSliceSprite::~NineSliceSprite() = default;

bool NineSliceSprite::init()
{
    // Without a texture there are no quads and nothing is drawn until a picture is set.
    return initWithPicture(nullptr, Rect(), false, Rect());
}

// Shared end of the init methods: takes the picture, sizes the node to it and builds the quads. It
// leaves frame_ alone, so callers that work with a frame or a batch node set or clear that
// themselves.
bool NineSliceSprite::initWithPicture(Texture2D* texture, const Rect& rect, bool rotated, const Rect& capInsets)
{
    anchorPoint_ = Point();
    setAnchorPoint(Point(0.5f, 0.5f));
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    capInsets_ = capInsets;
    originalSize_ = rect.size;
    preferredSize_ = rect.size;
    // Textures with premultiplied alpha need the tint multiplied by the opacity as well, which
    // updateColors() does when this is set.
    opacityModifyRGB_ = !texture || texture->hasPremultipliedAlpha();
    // The base class version is called because this class's override would run layout() a second
    // time.
    Node::setContentSize(rect.size);
    layout();
    return true;
}

// The batch node only lends its texture; the sprite is not added to it and draws its own quads.
bool NineSliceSprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                        const Rect& capInsets)
{
    if (!batchNode || !batchNode->getTexture())
        return false;
    // resizableSpriteWithCapInsets() prefers frame_ over the texture, so a frame left from before
    // would make it copy the wrong picture.
    frame_.reset();
    return initWithPicture(batchNode->getTexture(), rect, rotated, capInsets);
}

bool NineSliceSprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets)
{
    return initWithBatchNode(batchNode, rect, false, capInsets);
}

// Swaps the picture but, unlike the init methods, keeps the box: a sprite stretched to 200 by 80
// stays that size and the new picture is sliced to fit.
bool NineSliceSprite::updateWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                          const Rect& capInsets)
{
    if (!batchNode || !batchNode->getTexture())
        return false;
    Size keep = contentSize_;
    texture_ = batchNode->getTexture();
    frame_.reset();
    rect_ = rect;
    rotated_ = rotated;
    capInsets_ = capInsets;
    originalSize_ = rect.size;
    // A box with no area has nothing worth keeping, so the sprite takes the size of the new
    // picture.
    Node::setContentSize(keep.width > 0 && keep.height > 0 ? keep : rect.size);
    preferredSize_ = contentSize_;
    layout();
    return true;
}

bool NineSliceSprite::initWithFile(const char* file, const Rect& rect, const Rect& capInsets)
{
    Texture2D* texture = textureOf(file);
    if (!texture) {
        log(1, "nineslice: no picture %s", file ? file : "(null)");
        return false;
    }
    // An empty rectangle stands for the whole texture; the overloads without a rectangle rely on
    // this.
    Rect r = rect.size.width > 0 && rect.size.height > 0 ? rect : wholeRect(texture);
    return initWithPicture(texture, r, false, capInsets);
}

bool NineSliceSprite::initWithFile(const char* file, const Rect& rect)
{
    return initWithFile(file, rect, Rect());
}

bool NineSliceSprite::initWithFile(const Rect& capInsets, const char* file)
{
    return initWithFile(file, Rect(), capInsets);
}

bool NineSliceSprite::initWithFile(const char* file)
{
    return initWithFile(file, Rect(), Rect());
}

bool NineSliceSprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets)
{
    if (!frame || !frame->getTexture())
        return false;
    if (!initWithPicture(frame->getTexture(), frame->getRect(), frame->isRotated(), capInsets))
        return false;
    // Stored only after the picture was taken, so a failed init leaves frame_ as it was.
    frame_ = frame;
    return true;
}

bool NineSliceSprite::initWithSpriteFrame(SpriteFrame* frame)
{
    return initWithSpriteFrame(frame, Rect());
}

bool NineSliceSprite::initWithSpriteFrameName(const char* name, const Rect& capInsets)
{
    SpriteFrame* frame = name ? SpriteFrameCache::getInstance()->spriteFrameByName(name) : nullptr;
    if (!frame) {
        log(1, "nineslice: no sprite frame named %s", name ? name : "(null)");
        return false;
    }
    return initWithSpriteFrame(frame, capInsets);
}

bool NineSliceSprite::initWithSpriteFrameName(const char* name)
{
    return initWithSpriteFrameName(name, Rect());
}

// Makes a new sprite from the same picture with other insets. It starts at the picture's own size,
// not at the size this one was stretched to.
NineSliceSprite* NineSliceSprite::resizableSpriteWithCapInsets(const Rect& capInsets)
{
    Texture2D* texture = texture_.get();
    Rect rect = rect_;
    bool rotated = rotated_;
    SpriteFrame* frame = frame_.get();
    NineSliceSprite* copy = createWith<NineSliceSprite>([&](NineSliceSprite* s) {
        if (frame)
            return s->initWithSpriteFrame(frame, capInsets);
        return s->initWithPicture(texture, rect, rotated, capInsets);
    });
    return copy;
}

// Changes the picture while the content size stays, so the new frame is stretched to the present
// box.
void NineSliceSprite::setSpriteFrame(SpriteFrame* frame)
{
    if (!frame || !frame->getTexture())
        return;
    frame_ = frame;
    texture_ = frame->getTexture();
    rect_ = frame->getRect();
    rotated_ = frame->isRotated();
    originalSize_ = rect_.size;
    // The old insets were measured in the old picture; cleared, they make layout() use the middle
    // third of the new one.
    capInsets_ = Rect();
    layout();
}

// Each resize rebuilds the quads, because the caps keep their size while the parts between them
// stretch.
void NineSliceSprite::setContentSize(const Size& size)
{
    Node::setContentSize(size);
    preferredSize_ = size;
    layout();
}

void NineSliceSprite::setPreferredSize(const Size& size)
{
    setContentSize(size);
}

void NineSliceSprite::setCapInsets(const Rect& capInsets)
{
    capInsets_ = capInsets;
    layout();
}

void NineSliceSprite::setCentreRepeate(bool repeat)
{
    centreRepeat_ = repeat;
    layout();
}

// Turns a point of the upright picture, measured from its top left corner, into texture
// coordinates. It divides by the texture's size and reads texture_ unchecked, so it may run only
// once layout() has found a texture.
Tex2F NineSliceSprite::texCoord(float fx, float fy) const
{
    float s = screen::contentScaleFactor();
    float w = static_cast<float>(texture_->getPixelsWide()), h = static_cast<float>(texture_->getPixelsHigh());
    float u, v;
    if (rotated_) {
        // Stored turned clockwise: the picture's width runs down the texture.
        u = rect_.origin.x + (rect_.size.height - fy);
        v = rect_.origin.y + fx;
    } else {
        u = rect_.origin.x + fx;
        v = rect_.origin.y + fy;
    }
    Tex2F t;
    // Points become pixels and then a fraction of the texture: 100 points at scale 2 in a texture
    // 400 pixels wide give 0.5.
    t.u = u * s / w;
    t.v = v * s / h;
    return t;
}

void NineSliceSprite::addPart(float x1, float y1, float x2, float y2, float fx1, float fy1, float fx2, float fy2)
{
    // Parts without area are dropped here, so layout() can pass all nine cells even when a cap is
    // zero or the centre is squeezed out.
    if (x2 <= x1 || y2 <= y1 || fx2 <= fx1 || fy2 <= fy1)
        return;
    // (x, y): node space, y up; (fx, fy): picture space, y down.
    V3F_C4B_T2F_Quad q;
    q.tl.vertices = {x1, y2, 0};
    q.bl.vertices = {x1, y1, 0};
    q.tr.vertices = {x2, y2, 0};
    q.br.vertices = {x2, y1, 0};
    // The upper vertices at y2 take the smaller picture row fy1, since the two spaces run in
    // opposite directions vertically.
    q.tl.texCoords = texCoord(fx1, fy1);
    q.bl.texCoords = texCoord(fx1, fy2);
    q.tr.texCoords = texCoord(fx2, fy1);
    q.br.texCoords = texCoord(fx2, fy2);
    quads_.push_back(q);
}

// Rebuilds all quads from the picture, the insets and the content size; every setter that changes
// one of these ends here. A 90 by 90 picture with zero insets in a 200 by 100 box has picture
// edges 0, 30, 60, 90, node columns 0, 30, 170, 200 and node rows 100, 70, 30, 0.
void NineSliceSprite::layout()
{
    quads_.clear();
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0)
        return;
    const float W = rect_.size.width, H = rect_.size.height;
    // The centre rectangle, clipped into the picture; zero means the middle third.
    Rect centre = capInsets_;
    // A NaN origin would pass through the clamps below unchanged, so it is treated like missing
    // insets.
    if (centre.size.width <= 0 || centre.size.height <= 0 || !std::isfinite(centre.origin.x) ||
        !std::isfinite(centre.origin.y))
        centre = Rect(W / 3, H / 3, W / 3, H / 3);
    float cl = std::clamp(centre.origin.x, 0.f, W), ct = std::clamp(centre.origin.y, 0.f, H);
    // The lower bound is cl, so the right edge cannot fall left of the left one, even for insets
    // outside the picture.
    float cr = std::clamp(centre.origin.x + centre.size.width, cl, W);
    float cb = std::clamp(centre.origin.y + centre.size.height, ct, H);
    // Column and row edges in the picture: left cap, centre, right cap (top cap, centre, bottom cap).
    const float fxs[4] = {0, cl, cr, W};
    const float fys[4] = {0, ct, cb, H};
    const float width = std::max(0.f, contentSize_.width), height = std::max(0.f, contentSize_.height);
    // Caps keep their size; when the box is smaller than both caps they shrink in proportion.
    float leftCap = cl, rightCap = W - cr, topCap = ct, bottomCap = H - cb;
    if (leftCap + rightCap > width && leftCap + rightCap > 0) {
        // Two caps of 30 in a box 30 wide get k = 0.5 and become 15 each; the columns are then 0,
        // 15, 15, 30 and the centre vanishes.
        float k = width / (leftCap + rightCap);
        leftCap *= k;
        rightCap *= k;
    }
    if (topCap + bottomCap > height && topCap + bottomCap > 0) {
        float k = height / (topCap + bottomCap);
        topCap *= k;
        bottomCap *= k;
    }
    const float xs[4] = {0, leftCap, width - rightCap, width};
    const float ys[4] = {height, height - topCap, bottomCap, 0}; // node y of picture rows (y up)
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Only the centre cell is tiled; the edges are stretched in either mode.
            if (row == 1 && col == 1 && centreRepeat_) {
                float tileW = cr - cl, tileH = cb - ct;
                // A tile without size would never advance the loops below.
                if (tileW <= 0 || tileH <= 0)
                    continue;
                // Tiling starts at the top left of the centre. The small tolerance keeps rounding
                // errors in the running sums from adding a sliver of a tile at the end.
                for (float y = ys[1]; y > ys[2] + 1e-4f; y -= tileH) {
                    float y1 = std::max(ys[2], y - tileH);
                    for (float x = xs[1]; x < xs[2] - 1e-4f; x += tileW) {
                        float x2 = std::min(xs[2], x + tileW);
                        // The last tile in a row or column is cut, not squeezed: a centre 140 wide
                        // with tiles of 30 gets four whole ones and a fifth showing the first 20
                        // of the tile.
                        addPart(x, y1, x2, y, cl, ct, cl + (x2 - x), ct + (y - y1));
                    }
                }
                continue;
            }
            addPart(xs[col], ys[row + 1], xs[col + 1], ys[row], fxs[col], fys[row], fxs[col + 1], fys[row + 1]);
        }
    }
    // The quads are new and do not carry the tint yet.
    updateColors();
}

// Works from color_ and opacity_ each time, never from the colours in the quads, so repeated calls
// do not darken the sprite further.
void NineSliceSprite::updateColors()
{
    Color4B c(color_.r, color_.g, color_.b, opacity_);
    if (opacityModifyRGB_) {
        // The product is computed as int, so it does not overflow a byte: colour 200 at opacity
        // 128 gives 25600 / 255, stored as 100.
        c.r = static_cast<GLubyte>(c.r * opacity_ / 255);
        c.g = static_cast<GLubyte>(c.g * opacity_ / 255);
        c.b = static_cast<GLubyte>(c.b * opacity_ / 255);
    }
    for (V3F_C4B_T2F_Quad& q : quads_)
        q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = c;
}

void NineSliceSprite::setColor(const Color3B& color)
{
    color_ = color;
    updateColors();
}

void NineSliceSprite::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    updateColors();
}

void NineSliceSprite::setOpacityModifyRGB(bool modify)
{
    opacityModifyRGB_ = modify;
    updateColors();
}

void NineSliceSprite::visit()
{
    Node::visit();
}

void NineSliceSprite::draw()
{
    if (!texture_ || !texture_->getName() || quads_.empty())
        return;
    // The blend follows the texture's own alpha format, not opacityModifyRGB_, which affects only
    // the vertex colours.
    BlendFunc blend = texture_->hasPremultipliedAlpha() ? blendFuncPremultiplied() : blendFuncStraight();
    QuadBatcher& batcher = QuadBatcher::getInstance();
    for (const V3F_C4B_T2F_Quad& q : quads_)
        batcher.addQuad(q, texture_->getName(), texture_->getShaderProgram(), blend);
}

} // namespace engine
