// The sprite frame: a rectangle of a texture (in points) with the packer's trimming data: whether
// the rectangle is stored rotated by 90 degrees clockwise, the offset of the trimmed rectangle's
// centre from the original's, and the original (untrimmed) size. Game thread only.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/render/Texture2D.h"

#include <string>

namespace engine {

class SpriteFrame : public Object {
public:
    // Return autoreleased frames. A frame made with a file name loads its texture on first use.
    static SpriteFrame* create(const char* filename, const Rect& rect);
    static SpriteFrame* create(const char* filename, const Rect& rect, bool rotated, const Point& offset,
                               const Size& originalSize);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Point& offset,
                                          const Size& originalSize);
    SpriteFrame() = default;

    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Point& offset,
                         const Size& originalSize);
    bool initWithTextureFilename(const char* filename, const Rect& rect, bool rotated, const Point& offset,
                                 const Size& originalSize);

    const Rect& getRect() const { return rect_; }
    void setRect(const Rect& rect);
    Rect getRectInPixels() const;
    bool isRotated() const { return rotated_; }
    void setRotated(bool rotated) { rotated_ = rotated; }
    const Point& getOffset() const { return offset_; }
    void setOffset(const Point& offset) { offset_ = offset; }
    Point getOffsetInPixels() const;
    const Size& getOriginalSize() const { return originalSize_; }
    void setOriginalSize(const Size& size) { originalSize_ = size; }
    Size getOriginalSizeInPixels() const;

    // The texture, loaded through the texture cache for a frame made with a file name.
    Texture2D* getTexture();
    void setTexture(Texture2D* texture);
    const std::string& getTextureFilename() const { return textureFilename_; }

    // An autoreleased copy.
    SpriteFrame* clone() const;

private:
    RefPtr<Texture2D> texture_;
    std::string textureFilename_;
    Rect rect_;
    bool rotated_ = false;
    Point offset_;
    Size originalSize_;
};

} // namespace engine
