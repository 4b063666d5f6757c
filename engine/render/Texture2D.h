// The texture: a GL texture made from an image (converted to one of the pixel formats) or from
// raw data, with its size in pixels and in points. Game thread with a current context.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/render/Image.h"

#include <GLES2/gl2.h>
#include <set>
#include <string>
#include <vector>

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
    // Unless its owner restores it (setRestoredByOwner), the texture keeps a copy of the data to
    // make itself again after a context restore.
    bool initWithData(const void* data, Texture2DPixelFormat format, unsigned pixelsWide, unsigned pixelsHigh,
                      const Size& contentSizeInPixels);
    // Converts the image's RGBA pixels to the default pixel format, or to `format`. Unless its
    // owner restores it, the texture retains the image for a context restore.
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
    // context), then make the texture again from what it kept (restorePixels; false when it kept
    // nothing) or as a fresh texture of the same size and format with transparent pixels.
    void forgetGLName() { name_ = 0; }
    bool restorePixels();
    bool recreateEmpty();
    // The texture's owner brings its pixels back after a context restore (the texture cache
    // decodes its file again, a render target uploads what it read back), so the texture keeps
    // nothing for it. Set before the texture is filled; setting it drops what was kept.
    void setRestoredByOwner(bool byOwner);
    // For an owner that lets go of the texture while others still use it (the texture cache):
    // what the texture is made again from after a context restore, an image (retained) or a file.
    void restoreFromImage(Image* image);
    void restoreFromFile(const std::string& fullPath, EImageFormat format);
    // Every texture alive, for the context restore.
    static const std::set<Texture2D*>& liveTextures();

private:
    bool upload(const void* data, Texture2DPixelFormat format, unsigned pixelsWide, unsigned pixelsHigh,
                const Size& contentSizeInPixels);
    bool uploadImage(Image* image, Texture2DPixelFormat format);
    void dropRestoreSource();

    GLuint name_ = 0;
    Texture2DPixelFormat format_ = kTexture2DPixelFormat_RGBA8888;
    unsigned pixelsWide_ = 0;
    unsigned pixelsHigh_ = 0;
    Size contentSize_;
    GLfloat maxS_ = 0;
    GLfloat maxT_ = 0;
    bool premultiplied_ = false;
    bool antiAlias_ = true;
    // What a context restore makes the texture from, when its owner does not: one of these.
    bool restoredByOwner_ = false;
    RefPtr<Image> restoreImage_;
    std::vector<unsigned char> restoreData_; // in format_
    std::string restorePath_;
    EImageFormat restoreFileFormat_ = kFmtUnKnown;
};

} // namespace engine
