// Sprite frames.
#include "engine/nodes/SpriteFrame.h"

#include "engine/render/Screen.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {

// Holds a texture rectangle with its trimming data, stored in points and converted to pixels on
// request. A frame starts either with a texture or with just a file name; in the second case
// getTexture loads the texture through the cache when first asked and keeps it. The factories with
// fewer arguments describe an untrimmed, upright frame: no offset, and the rectangle's size as the
// original size.
float scaleFactor()
{
    return screen::contentScaleFactor();
}

} // namespace

SpriteFrame* SpriteFrame::create(const char* filename, const Rect& rect)
{
    return create(filename, rect, false, Point(), rect.size);
}

SpriteFrame* SpriteFrame::create(const char* filename, const Rect& rect, bool rotated, const Point& offset,
                                 const Size& originalSize)
{
    return createWith<SpriteFrame>([&](SpriteFrame* frame) {
        return frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize);
    });
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return createWithTexture(texture, rect, false, Point(), rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Point& offset,
                                            const Size& originalSize)
{
    return createWith<SpriteFrame>([&](SpriteFrame* frame) {
        return frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    });
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Point& offset,
                                  const Size& originalSize)
{
    setTexture(texture);
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

bool SpriteFrame::initWithTextureFilename(const char* filename, const Rect& rect, bool rotated, const Point& offset,
                                          const Size& originalSize)
{
    if (!filename)
        return false;
    // Drops any texture from an earlier initialisation; otherwise getTexture would return it and
    // never look at the new file name.
    setTexture(nullptr);
    textureFilename_ = filename;
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
}

void SpriteFrame::setRect(const Rect& rect)
{
    rect_ = rect;
}

// At a scale factor of 2, the rectangle (10, 20, 60, 40) becomes (20, 40, 120, 80).
Rect SpriteFrame::getRectInPixels() const
{
    float s = scaleFactor();
    return Rect(rect_.origin.x * s, rect_.origin.y * s, rect_.size.width * s, rect_.size.height * s);
}

Point SpriteFrame::getOffsetInPixels() const
{
    return offset_ * scaleFactor();
}

Size SpriteFrame::getOriginalSizeInPixels() const
{
    float s = scaleFactor();
    return Size(originalSize_.width * s, originalSize_.height * s);
}

// A failed load leaves the texture null, so the next call tries again. Null is also the result for
// a frame with neither texture nor file name.
Texture2D* SpriteFrame::getTexture()
{
    if (!texture_ && !textureFilename_.empty())
        setTexture(TextureCache::getInstance()->addImage(textureFilename_.c_str()));
    return texture_;
}

void SpriteFrame::setTexture(Texture2D* texture)
{
    texture_ = texture;
}

SpriteFrame* SpriteFrame::clone() const
{
    return createWith<SpriteFrame>([this](SpriteFrame* copy) {
        // The name is copied separately because initWithTexture does not set it. A copy of a frame
        // not yet loaded thus has no texture but can load it by itself later.
        copy->textureFilename_ = textureFilename_;
        copy->initWithTexture(texture_, rect_, rotated_, offset_, originalSize_);
        return true;
    });
}

} // namespace engine
