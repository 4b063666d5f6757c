// The image utilities over sprites, frames, render targets and shader programs.
#include "image/image_utils.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/Image.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/NineSliceSprite.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace engine;

namespace {

// A colour channel from 0 to 1 as a byte: times 255, truncated, the low 8 bits kept.
GLubyte channelByte(float value)
{
    double scaled = static_cast<double>(value) * 255.0;
    // The negated tests catch NaN, infinities and anything at or below -1, which become 0. The
    // upper bound of 2^32 keeps the casts below in range, since converting an out-of-range
    // floating value to an integer is undefined.
    if (!std::isfinite(scaled) || scaled <= -1 || scaled >= 4294967296.0)
        return 0;
    // 0.5 gives 127.5 and so 127. Values above 1 wrap rather than saturate: 2.0 gives 510, whose
    // low byte is 254.
    return static_cast<GLubyte>(static_cast<unsigned>(static_cast<long long>(scaled)) & 0xFF);
}

// The scaled content size as whole pixels, truncated toward zero.
bool scaledSize(Sprite* sprite, int& w, int& h)
{
    double fw = static_cast<double>(sprite->getContentSize().width) * sprite->getScaleX();
    double fh = static_cast<double>(sprite->getContentSize().height) * sprite->getScaleY();
    // Written as a negated conjunction so that a NaN size fails too. A negative scale, as on a
    // mirrored sprite, gives a negative extent and is refused; w and h then keep the values the
    // caller set.
    if (!(fw >= 1 && fh >= 1 && fw < 65536 && fh < 65536))
        return false;
    w = static_cast<int>(fw);
    h = static_cast<int>(fh);
    return true;
}

bool readText(const char* path, std::string& text)
{
    if (!path)
        return false;
    FileUtils& files = FileUtils::getInstance();
    unsigned long size = 0;
    // The array form of unique_ptr takes over the buffer and frees it with delete[] on both return
    // paths.
    std::unique_ptr<unsigned char[]> bytes(files.getFileData(files.fullPathForFilename(path).c_str(), "rb", &size));
    if (!bytes)
        return false;
    // The explicit length is needed because the buffer is raw file bytes, with no terminating zero
    // to rely on.
    text.assign(reinterpret_cast<const char*>(bytes.get()), size);
    return true;
}

} // namespace

SpriteFrame* cacheImage(const char* name)
{
    if (!name)
        return nullptr;
    // A registered frame wins over a picture file of the same name, so the texture cache is only
    // asked on a miss.
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->spriteFrameByName(name))
        return frame;
    Texture2D* texture = TextureCache::getInstance()->addImage(name);
    if (!texture)
        return nullptr;
    return cacheImage(name, texture);
}

SpriteFrame* cacheImage(const char* name, Texture2D* texture)
{
    if (!name || !texture)
        return nullptr;
    Size size = texture->getContentSize();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, size.width, size.height));
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, name);
    return frame;
}

void setDisplayImageForSprite(Node* node, const char* frameName)
{
    SpriteFrame* frame = frameName ? SpriteFrameCache::getInstance()->spriteFrameByName(frameName) : nullptr;
    if (!frame)
        return;
    // dynamic_cast of a null node yields null, so a null node passes through both branches without
    // effect.
    if (auto* sprite = dynamic_cast<Sprite*>(node))
        sprite->setDisplayFrame(frame);
    else if (auto* slices = dynamic_cast<NineSliceSprite*>(node))
        slices->setSpriteFrame(frame);
}

Size getTextureSize(const char* name)
{
    if (!name)
        return Size();
    // A temporary sprite is built on each call. A caller that needs both dimensions does half the
    // work by calling this once instead of getTextureWidth and getTextureHeight.
    Sprite* sprite = nullptr;
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->spriteFrameByName(name))
        sprite = Sprite::createWithSpriteFrame(frame);
    else
        sprite = Sprite::create(name);
    return sprite ? sprite->boundingBox().size : Size();
}

float getTextureWidth(const char* name)
{
    return getTextureSize(name).width;
}

float getTextureHeight(const char* name)
{
    return getTextureSize(name).height;
}

bool isClickedOnNonTransparent(Sprite* sprite, const Point& point)
{
    int w = 0, h = 0;
    if (!sprite || !scaledSize(sprite, w, h))
        return false;
    // The bounds are the truncated sizes: a sprite 100.7 wide accepts x from 0 up to, but not
    // including, 100.
    if (!(point.x >= 0 && point.y >= 0 && point.x < w && point.y < h))
        return false;
    RenderTexture* target = RenderTexture::create(w, h, kTexture2DPixelFormat_RGBA8888);
    if (!target)
        return false;
    const Point saved = sprite->getPosition();
    const Point anchor = sprite->getAnchorPoint();
    // Moves the sprite's lower-left corner to the target's origin, so that target pixels match the
    // point's coordinates. For an 80 by 40 sprite anchored at (0.5, 0.5) the position is (40, 20).
    sprite->setPosition(Point(w * anchor.x, h * anchor.y));
    // The clear to zero alpha matters: a pixel the sprite does not cover must read back as
    // transparent.
    target->beginWithClear(0, 0, 0, 0);
    sprite->visit();
    target->end();
    // Restored before the read-back, so the early return below also leaves the sprite where it
    // was.
    sprite->setPosition(saved);

    Image* image = target->newImage(true);
    if (!image)
        return false;
    const int wi = image->getWidth(), hi = image->getHeight();
    bool hit = false;
    if (wi > 0 && hi > 0) {
        // Rows are stored top first; the point's y grows upward from the bottom row.
        int x = std::min(wi - 1, static_cast<int>(point.x * wi / w));
        // Scaling by the image's own size allows for an image that differs from w by h. The min
        // keeps the index on the last row or column if the float product rounds up to the full
        // extent.
        int y = std::min(hi - 1, static_cast<int>(point.y * hi / h));
        int row = hi - 1 - y;
        // Four bytes per pixel with alpha last: x 2 in row 1 of an image 10 wide reads byte 4 * 12
        // + 3 = 51. The cast makes the row product size_t arithmetic.
        hit = image->getData()[4 * (x + static_cast<size_t>(row) * wi) + 3] != 0;
    }
    image->release();
    return hit;
}

Sprite* maskedSpriteWithSprite(Sprite* sprite, Sprite* mask)
{
    int w = 0, h = 0;
    if (!sprite || !mask || !scaledSize(sprite, w, h))
        return nullptr;
    RenderTexture* target = RenderTexture::create(w, h, kTexture2DPixelFormat_RGBA8888);
    if (!target)
        return nullptr;
    // Both factors are one minus the mask's alpha. Alpha 1 wipes the pixel to zero, while alpha 0
    // keeps what is there and adds the mask's own colour, which must therefore be black in its
    // transparent parts.
    mask->setBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // GL_ZERO discards what the target held under the sprite, so its pixels replace the old
    // contents, multiplied by their alpha.
    sprite->setBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    // Drawn with their own flips: the target's sprite already shows the framebuffer's rows the right
    // way up, so flipping them here would turn the result upside down.
    target->begin();
    // The sprite must come first, because the mask's blend works on the pixels already in the
    // target.
    sprite->visit();
    mask->visit();
    target->end();
    return target->getSprite();
}

RenderTexture* createStroke(Sprite* sprite, int size, float r, float g, float b, float opacity)
{
    if (!sprite || !sprite->getTexture())
        return nullptr;
    const Color3B strokeColor(channelByte(r), channelByte(g), channelByte(b));
    const GLubyte strokeOpacity = channelByte(opacity);
    const Size textureSize = sprite->getTexture()->getContentSize();
    const float w = textureSize.width * sprite->getScaleX();
    const float h = textureSize.height * sprite->getScaleY();
    // The outline needs room on both sides: a width of 100 with size 3 gives 106. Using 2.0 keeps
    // the doubling out of int arithmetic, where a huge size would overflow.
    const double tw = 2.0 * size + w, th = 2.0 * size + h;
    if (!(tw >= 1 && th >= 1 && tw < 65536 && th < 65536))
        return nullptr;
    RenderTexture* target = RenderTexture::create(static_cast<int>(tw), static_cast<int>(th),
                                                  kTexture2DPixelFormat_RGBA8888);
    if (!target)
        return nullptr;

    // Everything changed for drawing is saved here and put back after target->end(). An early
    // return added in between would leave the sprite recoloured and displaced.
    const Point position = sprite->getPosition();
    const Color3B color = sprite->getColor();
    const GLubyte spriteOpacity = sprite->getOpacity();
    const bool visible = sprite->isVisible();
    const BlendFunc blend = sprite->getBlendFunc();

    // The sprite keeps its own flip (the target's sprite shows the framebuffer the right way up).
    sprite->setColor(strokeColor);
    // This opacity also applies to the final centre copy, since only the colour is put back before
    // that draw.
    sprite->setOpacity(strokeOpacity);
    sprite->setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    const Point anchor = sprite->getAnchorPoint();
    // Leaves a margin of size on each side. With anchor 0.5, width 100 and size 3 the centre is
    // 53, the middle of 106.
    const Point centre(anchor.x * w + size, anchor.y * h + size);
    auto offsetFor = [](float a, float extent) { return a == 0.5f ? 0.0f : a == 0.0f ? -extent / 2 : extent / 2; };
    // The distance from the sprite's middle to its anchor, used to place the target: for width
    // 100, anchor 0 gives -50, 0.5 gives 0 and 1 gives 50.
    const Point offset(offsetFor(anchor.x, w), offsetFor(anchor.y, h));

    target->begin();
    // Draws 24 tinted copies on a circle of radius size, starting straight up and going clockwise;
    // together they form the outline.
    for (int degrees = 0; degrees < 360; degrees += 15) {
        const double a = degrees * 0.01745329238474369;
        sprite->setPosition(Point(centre.x + static_cast<float>(std::sin(a) * size),
                                  centre.y + static_cast<float>(std::cos(a) * size)));
        sprite->visit();
    }
    // The centre copy goes last and in the sprite's own colour, so that it covers the inner part
    // of the tinted copies.
    sprite->setColor(color);
    sprite->setPosition(centre);
    sprite->visit();
    target->end();

    sprite->setPosition(position);
    sprite->setColor(color);
    sprite->setBlendFunc(blend);
    sprite->setVisible(visible);
    sprite->setOpacity(spriteOpacity);

    // Subtracting the offset moves from the anchor to the sprite's middle: anchor 0 at x 200 with
    // width 100 gives 250.
    target->setPosition(Point(position.x - offset.x, position.y - offset.y));
    target->getSprite()->getTexture()->setAntiAliasTexParameters();
    return target;
}

void setShaderProgram(Node* node, const char* vertexFile, const char* fragmentFile)
{
    if (!node || !vertexFile || !fragmentFile)
        return;
    std::string vertex, fragment;
    if (!readText(vertexFile, vertex) || !readText(fragmentFile, fragment)) {
        log(1, "shader: cannot read %s or %s; the node keeps its program", vertexFile, fragmentFile);
        return;
    }
    // Cached by the two sources: the same pair of files (or of texts) compiles once.
    const std::string key = "shader sources:" + std::to_string(vertex.size()) + ":" + vertex + fragment;
    // The vertex length in the key marks where the two texts divide. Without it, "ab" with "c" and
    // "a" with "bc" would share a key.
    ShaderCache* cache = ShaderCache::getInstance();
    if (ShaderProgram* cached = cache->programForKey(key.c_str())) {
        node->setShaderProgram(cached);
        return;
    }
    ShaderProgram* program = ShaderProgram::createWithByteArrays(vertex.c_str(), fragment.c_str());
    if (!program) {
        log(1, "shader: %s and %s do not compile; the node keeps its program", vertexFile, fragmentFile);
        return;
    }
    // Attribute locations take effect at link time, so these bindings must precede link().
    program->addAttribute(kAttributeNamePosition, 0);
    program->addAttribute(kAttributeNameColor, 1);
    program->addAttribute(kAttributeNameTexCoord, 2);
    if (!program->link()) {
        log(1, "shader: %s and %s do not link; the node keeps its program", vertexFile, fragmentFile);
        return;
    }
    // Uniform locations exist only once the program has linked.
    program->updateUniforms();
    // Only a linked program reaches the cache, so a pair that failed is compiled again on the next
    // call.
    cache->addProgram(program, key.c_str());
    node->setShaderProgram(program);
}
