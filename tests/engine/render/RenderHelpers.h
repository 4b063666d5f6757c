// Drawing into a render target and reading pixels back, for the pixel tests.
#pragma once

#include "engine/nodes/Node.h"
#include "engine/render/Image.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "tests/support/TestPictures.h"

#include <functional>

namespace quarnel_test {

// The pixels of a target, addressed with GL's origin (bottom left), as drawing sees them.
struct Readback {
    engine::Image* image = nullptr;
    ~Readback()
    {
        if (image)
            image->release();
    }
    Rgba at(int x, int yFromBottom) const
    {
        int row = image->getHeight() - 1 - yFromBottom;
        const uint8_t* p = image->getData() + 4 * (row * image->getWidth() + x);
        return {p[0], p[1], p[2], p[3]};
    }
};

inline bool same(const Rgba& a, const Rgba& b, int tolerance = 2)
{
    return near(a.r, b.r, tolerance) && near(a.g, b.g, tolerance) && near(a.b, b.b, tolerance) &&
           near(a.a, b.a, tolerance);
}

inline std::string str(const Rgba& c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// Clears a size x size target to `clear`, runs `draw` inside it and reads it back into `out`
// (replacing what it held).
inline void renderInto(Readback& out, int size, Rgba clear, const std::function<void()>& draw)
{
    engine::RenderTexture* target = engine::RenderTexture::create(size, size);
    ASSERT_NE(target, nullptr);
    target->beginWithClear(clear.r / 255.f, clear.g / 255.f, clear.b / 255.f, clear.a / 255.f);
    draw();
    target->end();
    if (out.image) // a Readback used again lets go of the picture it held
        out.image->release();
    out.image = target->newImage();
    ASSERT_NE(out.image, nullptr);
}

// A texture of RGBA pixels (straight alpha; premultiplied like a decoded PNG), pixel-exact filtering.
inline engine::Texture2D* textureOf(const std::vector<uint8_t>& rgba, int width, int height,
                                    engine::Texture2DPixelFormat format = engine::kTexture2DPixelFormat_RGBA8888)
{
    auto png = pngOf(rgba, width, height);
    auto* image = new engine::Image();
    image->initWithImageData(png.data(), static_cast<int>(png.size()), engine::kFmtPng);
    auto* texture = new engine::Texture2D();
    texture->initWithImage(image, format);
    texture->setAliasTexParameters();
    texture->autorelease();
    image->release();
    return texture;
}

} // namespace quarnel_test
