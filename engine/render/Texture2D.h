// The texture: a GL texture made from an image (converted to one of the pixel formats) or from
// raw data, with its size in pixels and in points. Game thread with a current context.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"

#include <GLES2/gl2.h>
#include <set>

namespace engine {

class Image;
class ShaderProgram;

// Int-based, so that any number a script passes is a value of the type (unknown ones are refused).
enum Texture2DPixelFormat : int {
    kTexture2DPixelFormat_RGBA8888 = 0,
    kTexture2DPixelFormat_RGB888 = 1,
    kTexture2DPixelFormat_RGB565 = 2,
    kTexture2DPixelFormat_A8 = 3,
    kTexture2DPixelFormat_I8 = 4,
    kTexture2DPixelFormat_AI88 = 5,
    kTexture2DPixelFormat_RGBA4444 = 6,
    kTexture2DPixelFormat_RGB5A1 = 7,
    kTexture2DPixelFormat_Default = kTexture2DPixelFormat_RGBA8888,
};

class Texture2D : public Object {
public:
    Texture2D();
    ~Texture2D() override;

    // Uploads `data` (already in `format`, rows back to back) as a pixelsWide x pixelsHigh texture.
    bool initWithData(const void* data, Texture2DPixelFormat format, unsigned pixelsWide, unsigned pixelsHigh,
                      const Size& contentSizeInPixels);
    // Converts the image's RGBA pixels to the default pixel format, or to `format`.
    bool initWithImage(Image* image);
    bool initWithImage(Image* image, Texture2DPixelFormat format);

    GLuint getName() const { return name_; }
    Texture2DPixelFormat getPixelFormat() const { return format_; }
    unsigned getPixelsWide() const { return pixelsWide_; }
    unsigned getPixelsHigh() const { return pixelsHigh_; }
    // The picture's size in points (pixels / content scale factor).
    Size getContentSize() const;
    const Size& getContentSizeInPixels() const { return contentSize_; }
    // The part of the texture coordinates the picture covers; textures are never padded.
    GLfloat getMaxS() const { return maxS_; }
    GLfloat getMaxT() const { return maxT_; }
    bool hasPremultipliedAlpha() const { return premultiplied_; }
    bool isAntiAlias() const { return antiAlias_; }

    // Linear filtering (smooth when scaled) or nearest (pixel-exact).
    void setAntiAliasTexParameters();
    void setAliasTexParameters();
    void setTexParameters(GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT);

    // The program sprites of this texture draw with by default.
    ShaderProgram* getShaderProgram() const;

    unsigned bitsPerPixelForFormat() const { return bitsPerPixelForFormat(format_); }
    static unsigned bitsPerPixelForFormat(Texture2DPixelFormat format);
    static const char* stringForFormat(Texture2DPixelFormat format);

    // The format that initWithImage uses; textures already made keep theirs.
    static void setDefaultAlphaPixelFormat(Texture2DPixelFormat format);
    static Texture2DPixelFormat defaultAlphaPixelFormat();

    // Converts RGBA8888 pixels into `format`; returns a new[] buffer (null for a bad format).
    static unsigned char* convertRGBA8888(const unsigned char* rgba, unsigned pixelCount, Texture2DPixelFormat format,
                                          unsigned* outSize);

    // After the context was lost: forget the dead GL name (it must not be deleted in the new
    // context), then make a fresh texture of the same size and format with transparent pixels.
    void forgetGLName() { name_ = 0; }
    bool recreateEmpty();
    // Every texture alive, for the context restore.
    static const std::set<Texture2D*>& liveTextures();

private:
    GLuint name_ = 0;
    Texture2DPixelFormat format_ = kTexture2DPixelFormat_RGBA8888;
    unsigned pixelsWide_ = 0;
    unsigned pixelsHigh_ = 0;
    Size contentSize_;
    GLfloat maxS_ = 0;
    GLfloat maxT_ = 0;
    bool premultiplied_ = false;
    bool antiAlias_ = true;
};

} // namespace engine
