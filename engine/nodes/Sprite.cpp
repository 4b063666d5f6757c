// Sprites.
#include "engine/nodes/Sprite.h"

#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/AnimationCache.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

#include <utility>

namespace engine {

namespace {

// Builds one textured quad from a texture, a rectangle in points, trimming data, flips and a tint,
// and hands it to the quad batcher in draw. Initialisation ends up in the three-argument
// initWithTexture, which resets the state and then sets the texture and the rectangle. Changes of
// rectangle, frame or flip go through the three-argument setTextureRect, which rewrites corners
// and texture coordinates together; colour changes go through updateColor. The texture must be set
// before the rectangle, since texture coordinates are fractions of its pixel size.
float scaleFactor()
{
    return screen::contentScaleFactor();
}

} // namespace

Sprite* Sprite::create()
{
    return createWith<Sprite>([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const char* filename)
{
    return createWith<Sprite>([&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const char* filename, const Rect& rect)
{
    return createWith<Sprite>([&](Sprite* s) { return s->initWithFile(filename, rect); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return createWith<Sprite>([&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return createWith<Sprite>([&](Sprite* s) { return s->initWithTexture(texture, rect); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    return createWith<Sprite>([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const char* frameName)
{
    return createWith<Sprite>([&](Sprite* s) { return s->initWithSpriteFrameName(frameName); });
}

Sprite::Sprite()
{
    cascadeColor_ = cascadeOpacity_ = false;
}

Sprite::~Sprite() = default;

// A sprite without a texture is valid: the rectangle is empty, setTextureCoords returns early and
// draw adds nothing until a texture is set.
bool Sprite::init()
{
    return initWithTexture(nullptr, Rect());
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    // The whole-texture form needs a texture to take its size from, so null fails here, while the
    // forms with a rectangle accept it.
    if (!texture)
        return false;
    Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, size.width, size.height), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    return initWithTexture(texture, rect, false);
}

// Resets what an earlier initialisation may have left, so a sprite can be initialised again. The
// blend function and the opacity flag set here are provisional: setTexture below chooses both
// again from the texture's alpha.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    anchorPoint_ = Point(); // setAnchorPoint below computes the anchor in points
    setAnchorPoint(Point(0.5f, 0.5f));
    flipX_ = flipY_ = false;
    realOpacity_ = 255;
    realColor_ = Color3B(255, 255, 255);
    opacityModifyRGB_ = true;
    blendFunc_ = blendFuncPremultiplied();
    quad_ = V3F_C4B_T2F_Quad();
    // The trimming offset must be zero before setTextureRect, which adds it to the corners; a
    // frame's own offset comes later, through setDisplayFrame.
    offsetPosition_ = unflippedOffsetPositionFromCenter_ = Point();
    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    // Opacity and colour were written straight to their fields above, so the displayed pair that
    // updateColor reads has to be brought up to date.
    refreshDisplayedColor();
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame || !frame->getTexture())
        return false;
    if (!initWithTexture(frame->getTexture(), frame->getRect()))
        return false;
    // The call above knows only texture and rectangle; this adds the frame's rotation, offset and
    // untrimmed size and recomputes the quad.
    setDisplayFrame(frame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const char* frameName)
{
    SpriteFrame* frame = frameName ? SpriteFrameCache::getInstance()->spriteFrameByName(frameName) : nullptr;
    if (!frame) {
        log(1, "sprite: no sprite frame named %s", frameName ? frameName : "(null)");
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithFile(const char* filename)
{
    Texture2D* texture = filename ? TextureCache::getInstance()->addImage(filename) : nullptr;
    return texture && initWithTexture(texture);
}

bool Sprite::initWithFile(const char* filename, const Rect& rect)
{
    Texture2D* texture = filename ? TextureCache::getInstance()->addImage(filename) : nullptr;
    return texture && initWithTexture(texture, rect);
}

// Replaces any blend function set earlier with the one that fits the new texture. Texture
// coordinates are not touched, so a texture of another size needs a setTextureRect call
// afterwards.
void Sprite::setTexture(Texture2D* texture)
{
    texture_ = texture;
    updateBlendFunc();
}

void Sprite::updateBlendFunc()
{
    // No texture counts as premultiplied, matching the defaults set in initWithTexture.
    bool premultiplied = !texture_ || texture_->hasPremultipliedAlpha();
    blendFunc_ = premultiplied ? blendFuncPremultiplied() : blendFuncStraight();
    setOpacityModifyRGB(premultiplied);
}

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

// The order matters: setTextureCoords reads the rotation flag, and updateQuadVertices reads the
// content size and the stored rectangle, so these are stored first.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    rectRotated_ = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);
    updateQuadVertices();
}

// Centres the trimmed rectangle in the content size, then shifts it by the trimming offset,
// mirrored on a flipped axis. With content 100 x 80, rectangle 60 x 40 and offset (5, -3), the
// lower-left corner is (5 + 20, -3 + 20) = (25, 17) and the upper-right (85, 57); with flipX it
// starts at x = -5 + 20 = 15.
void Sprite::updateQuadVertices()
{
    Point relativeOffset = unflippedOffsetPositionFromCenter_;
    if (flipX_)
        relativeOffset.x = -relativeOffset.x;
    if (flipY_)
        relativeOffset.y = -relativeOffset.y;
    offsetPosition_.x = relativeOffset.x + (contentSize_.width - rect_.size.width) / 2;
    offsetPosition_.y = relativeOffset.y + (contentSize_.height - rect_.size.height) / 2;
    float x1 = offsetPosition_.x, y1 = offsetPosition_.y;
    float x2 = x1 + rect_.size.width, y2 = y1 + rect_.size.height;
    quad_.bl.vertices = {x1, y1, 0};
    quad_.br.vertices = {x2, y1, 0};
    quad_.tl.vertices = {x1, y2, 0};
    quad_.tr.vertices = {x2, y2, 0};
}

void Sprite::setTextureCoords(const Rect& rectInPoints)
{
    if (!texture_)
        return;
    // The rectangle is in points but the texture's size is in pixels, so it is scaled before the
    // division.
    float s = scaleFactor();
    Rect rect(rectInPoints.origin.x * s, rectInPoints.origin.y * s, rectInPoints.size.width * s,
              rectInPoints.size.height * s);
    float atlasWidth = static_cast<float>(texture_->getPixelsWide());
    float atlasHeight = static_cast<float>(texture_->getPixelsHigh());
    float left, right, top, bottom;
    if (rectRotated_) {
        // Stored turned clockwise: the picture's width runs down the texture.
        left = rect.origin.x / atlasWidth;
        // The rectangle keeps the upright picture's width and height, so they trade places in the
        // texture. For (10, 20, 60, 40) at scale 1 in a 256 x 128 texture, x runs from 10/256 to
        // 50/256 and y from 20/128 to 80/128.
        right = (rect.origin.x + rect.size.height) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.width) / atlasHeight;
        // The picture's horizontal axis is the texture's vertical one here, so flipX swaps top and
        // bottom and flipY swaps left and right.
        if (flipX_)
            std::swap(top, bottom);
        if (flipY_)
            std::swap(left, right);
        quad_.bl.texCoords = {left, top};
        quad_.br.texCoords = {left, bottom};
        quad_.tl.texCoords = {right, top};
        quad_.tr.texCoords = {right, bottom};
    } else {
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.width) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.height) / atlasHeight;
        if (flipX_)
            std::swap(left, right);
        if (flipY_)
            std::swap(top, bottom);
        // Texture rows count downwards from the picture's top while node coordinates go up, so the
        // lower corners take the larger coordinate, bottom, unless flipY swapped them.
        quad_.bl.texCoords = {left, bottom};
        quad_.br.texCoords = {right, bottom};
        quad_.tl.texCoords = {left, top};
        quad_.tr.texCoords = {right, top};
    }
}

void Sprite::setDisplayFrame(SpriteFrame* frame)
{
    if (!frame)
        return;
    // Stored before setTextureRect, which places the corners with it.
    unflippedOffsetPositionFromCenter_ = frame->getOffset();
    Texture2D* texture = frame->getTexture();
    // Skipping an unchanged texture keeps a blend function the caller chose while frames of one
    // sheet are switched.
    if (texture != texture_)
        setTexture(texture);
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    if (!frame)
        return false;
    // Asking can load the frame's texture, as getTexture loads it on first use.
    return frame->getRect() == rect_ && frame->getTexture() == texture_ &&
           frame->getOffset() == unflippedOffsetPositionFromCenter_;
}

SpriteFrame* Sprite::displayFrame() const
{
    return SpriteFrame::createWithTexture(texture_, rect_, rectRotated_, unflippedOffsetPositionFromCenter_,
                                          contentSize_);
}

void Sprite::setDisplayFrameWithAnimationName(const char* animationName, int frameIndex)
{
    Animation* animation = animationName ? AnimationCache::getInstance()->animationByName(animationName) : nullptr;
    if (!animation || frameIndex < 0) {
        log(1, "sprite: no animation %s", animationName ? animationName : "(null)");
        return;
    }
    // The cast to unsigned relies on the negative check above. A null entry and an object of
    // another type both give null and are logged below.
    auto* frame = dynamic_cast<AnimationFrame*>(animation->getFrames()->objectAtIndex(static_cast<unsigned>(frameIndex)));
    if (!frame) {
        log(1, "sprite: animation %s has no frame %d", animationName, frameIndex);
        return;
    }
    setDisplayFrame(frame->getSpriteFrame());
}

void Sprite::setFlipX(bool flip)
{
    if (flip == flipX_)
        return;
    flipX_ = flip;
    // Coordinates are computed afresh from the unflipped rectangle, so flips never accumulate; the
    // corners move too when the frame was trimmed off centre.
    setTextureRect(rect_, rectRotated_, contentSize_);
}

void Sprite::setFlipY(bool flip)
{
    if (flip == flipY_)
        return;
    flipY_ = flip;
    setTextureRect(rect_, rectRotated_, contentSize_);
}

// Copies the displayed colour into all four corners, scaled by opacity when the flag is set. The
// products are computed as int, so they do not overflow a byte: 200 at opacity 128 gives 25600 /
// 255 = 100, rounded down.
void Sprite::updateColor()
{
    GLubyte opacity = displayedOpacity_;
    Color4B c(displayedColor_.r, displayedColor_.g, displayedColor_.b, opacity);
    if (opacityModifyRGB_) {
        c.r = static_cast<GLubyte>(c.r * opacity / 255);
        c.g = static_cast<GLubyte>(c.g * opacity / 255);
        c.b = static_cast<GLubyte>(c.b * opacity / 255);
    }
    quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = c;
}

void Sprite::setOpacityModifyRGB(bool modify)
{
    opacityModifyRGB_ = modify;
    updateColor();
}

ShaderProgram* Sprite::getShaderProgram() const
{
    if (shaderProgram_)
        return shaderProgram_.get();
    return texture_ ? texture_->getShaderProgram() : nullptr;
}

void Sprite::draw()
{
    // A texture name of 0 is no texture object in OpenGL, so nothing is queued.
    if (!texture_ || !texture_->getName())
        return;
    QuadBatcher::getInstance().addQuad(quad_, texture_->getName(), getShaderProgram(), blendFunc_);
}

} // namespace engine
