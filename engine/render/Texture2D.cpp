// Textures and pixel-format conversion.
#include "engine/render/Texture2D.h"

#include "engine/base/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/Screen.h"
#include "engine/render/ShaderCache.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace engine {

namespace {

// Used by initWithImage when no format is given; a change affects later calls, not existing
// textures.
Texture2DPixelFormat defaultFormat = kTexture2DPixelFormat_Default;

// Plain pointers, added by the constructor and removed by the destructor, without retaining.
// Destroying a texture while walking the set invalidates an iterator that stands on it.
std::set<Texture2D*>& registry()
{
    static auto* textures = new std::set<Texture2D*>(); // lives for the process
    return *textures;
}

// OpenGL ES 2.0 requires the internal format to equal the format, so one value serves both
// arguments of glTexImage2D.
struct GLFormat {
    GLenum format;
    GLenum type;
};

// False for a value outside the enum, with out left as it was; upload and
// setDefaultAlphaPixelFormat use this as their validity check.
bool glFormatFor(Texture2DPixelFormat format, GLFormat& out)
{
    switch (format) {
    case kTexture2DPixelFormat_RGBA8888: out = {GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case kTexture2DPixelFormat_RGB888: out = {GL_RGB, GL_UNSIGNED_BYTE}; return true;
    case kTexture2DPixelFormat_RGB565: out = {GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case kTexture2DPixelFormat_A8: out = {GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case kTexture2DPixelFormat_I8: out = {GL_LUMINANCE, GL_UNSIGNED_BYTE}; return true;
    case kTexture2DPixelFormat_AI88: out = {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case kTexture2DPixelFormat_RGBA4444: out = {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}; return true;
    case kTexture2DPixelFormat_RGB5A1: out = {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; return true;
    }
    return false;
}

// The weights add up to 1000 and the 500 rounds to nearest. White gives 255500 / 1000 = 255, so
// the result fits a byte; pure red gives 76745 / 1000 = 76.
inline unsigned char luma(const unsigned char* p)
{
    return static_cast<unsigned char>((p[0] * 299u + p[1] * 587u + p[2] * 114u + 500u) / 1000u);
}

} // namespace

Texture2D::Texture2D()
{
    registry().insert(this);
}

Texture2D::~Texture2D()
{
    registry().erase(this);
    dropRestoreSource();
    if (name_)
        gl::deleteTexture(name_);
}

const std::set<Texture2D*>& Texture2D::liveTextures()
{
    return registry();
}

void Texture2D::setDefaultAlphaPixelFormat(Texture2DPixelFormat format)
{
    GLFormat unused;
    if (glFormatFor(format, unused))
        defaultFormat = format;
}

Texture2DPixelFormat Texture2D::defaultAlphaPixelFormat()
{
    return defaultFormat;
}

// An unknown format gives 0, which convertRGBA8888 takes as a reason to refuse.
unsigned Texture2D::bitsPerPixelForFormat(Texture2DPixelFormat format)
{
    switch (format) {
    case kTexture2DPixelFormat_RGBA8888: return 32;
    case kTexture2DPixelFormat_RGB888: return 24;
    case kTexture2DPixelFormat_RGB565:
    case kTexture2DPixelFormat_RGBA4444:
    case kTexture2DPixelFormat_RGB5A1:
    case kTexture2DPixelFormat_AI88: return 16;
    case kTexture2DPixelFormat_A8:
    case kTexture2DPixelFormat_I8: return 8;
    }
    return 0;
}

const char* Texture2D::stringForFormat(Texture2DPixelFormat format)
{
    switch (format) {
    case kTexture2DPixelFormat_RGBA8888: return "RGBA8888";
    case kTexture2DPixelFormat_RGB888: return "RGB888";
    case kTexture2DPixelFormat_RGB565: return "RGB565";
    case kTexture2DPixelFormat_A8: return "A8";
    case kTexture2DPixelFormat_I8: return "I8";
    case kTexture2DPixelFormat_AI88: return "AI88";
    case kTexture2DPixelFormat_RGBA4444: return "RGBA4444";
    case kTexture2DPixelFormat_RGB5A1: return "RGB5A1";
    }
    return "unknown";
}

// The caller owns the result and frees it with delete[]. Null means null input, an unknown format
// or no memory, and outSize is then not written. Zero pixels give a non-null buffer with a size of
// 0.
unsigned char* Texture2D::convertRGBA8888(const unsigned char* rgba, unsigned pixelCount, Texture2DPixelFormat format,
                                          unsigned* outSize)
{
    unsigned bytesPerPixel = bitsPerPixelForFormat(format) / 8;
    if (!rgba || bytesPerPixel == 0)
        return nullptr;
    size_t size = static_cast<size_t>(pixelCount) * bytesPerPixel;
    auto* out = new (std::nothrow) unsigned char[size > 0 ? size : 1];
    if (!out)
        return nullptr;
    const unsigned char* p = rgba;
    // GL reads the packed formats as 16-bit integers in native byte order, so they are written as
    // whole uint16_t values and not byte by byte.
    auto* out16 = reinterpret_cast<uint16_t*>(out);
    for (unsigned i = 0; i < pixelCount; ++i, p += 4) {
        switch (format) {
        case kTexture2DPixelFormat_RGBA8888:
            std::memcpy(out + i * 4, p, 4);
            break;
        case kTexture2DPixelFormat_RGB888:
            std::memcpy(out + i * 3, p, 3);
            break;
        case kTexture2DPixelFormat_RGB565:
            // Low bits are dropped without rounding: (255, 128, 64) becomes 31, 32 and 8, packed
            // as 0xFC08.
            out16[i] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            break;
        case kTexture2DPixelFormat_RGBA4444:
            // Each channel keeps its upper four bits: (255, 128, 64, 255) becomes 0xF84F.
            out16[i] = static_cast<uint16_t>((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4));
            break;
        case kTexture2DPixelFormat_RGB5A1:
            // Alpha keeps only its top bit, so 128 and above is opaque and 127 and below is fully
            // transparent.
            out16[i] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 | (p[3] >> 7));
            break;
        case kTexture2DPixelFormat_A8:
            out[i] = p[3];
            break;
        case kTexture2DPixelFormat_I8:
            out[i] = luma(p);
            break;
        case kTexture2DPixelFormat_AI88:
            out[i * 2] = luma(p);
            out[i * 2 + 1] = p[3];
            break;
        }
    }
    if (outSize)
        *outSize = static_cast<unsigned>(size);
    return out;
}

// After a successful upload, a copy of the pixels is kept so that restorePixels() can send them
// again, unless the owner does the restoring or data is null. A 512x512 RGBA8888 texture holds
// 1048576 bytes this way.
bool Texture2D::initWithData(const void* data, Texture2DPixelFormat format, unsigned pixelsWide, unsigned pixelsHigh,
                             const Size& contentSizeInPixels)
{
    if (!upload(data, format, pixelsWide, pixelsHigh, contentSizeInPixels))
        return false;
    if (!restoredByOwner_ && data) {
        // restorePixels() prefers an image over bytes, so an image kept from an earlier init would
        // otherwise win over this data.
        dropRestoreSource();
        const auto* bytes = static_cast<const unsigned char*>(data);
        restoreData_.assign(bytes, bytes + static_cast<size_t>(pixelsWide) * pixelsHigh * bitsPerPixelForFormat(format) / 8);
    }
    return true;
}

// Every path that fills the texture ends here. It replaces the GL texture and records format and
// sizes; null data reserves storage with undefined contents. The caller sets premultiplied_
// afterwards, since this clears it.
bool Texture2D::upload(const void* data, Texture2DPixelFormat format, unsigned pixelsWide, unsigned pixelsHigh,
                       const Size& contentSizeInPixels)
{
    GLFormat glFormat;
    if (!glFormatFor(format, glFormat) || pixelsWide == 0 || pixelsHigh == 0) {
        log(1, "texture: cannot make a %ux%u texture of format %d", pixelsWide, pixelsHigh, static_cast<int>(format));
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0 && (pixelsWide > static_cast<unsigned>(maxSize) || pixelsHigh > static_cast<unsigned>(maxSize))) {
        log(1, "texture: %ux%u is larger than the GL limit %d", pixelsWide, pixelsHigh, maxSize);
        return false;
    }
    unsigned rowBytes = pixelsWide * bitsPerPixelForFormat(format) / 8;
    // The rows are tightly packed, and GL skips to a multiple of the alignment after each one.
    // Three RGB888 pixels take 9 bytes and need alignment 1; with GL's default of 4 it would step
    // 12 bytes and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, rowBytes % 8 == 0 ? 8 : rowBytes % 4 == 0 ? 4 : rowBytes % 2 == 0 ? 2 : 1);
    // restorePixels() and recreateEmpty() set name_ to 0 beforehand so that this delete is
    // skipped.
    if (name_)
        gl::deleteTexture(name_);
    glGenTextures(1, &name_);
    gl::bindTexture2D(name_);
    GLenum filter = antiAlias_ ? GL_LINEAR : GL_NEAREST;
    // GL's default minifying filter needs mipmaps, and without them the texture would be
    // incomplete. Clamping is what OpenGL ES 2.0 requires for sizes that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // glGetError reports the oldest error still flagged: drop those of earlier calls first, so
    // that the test below judges this upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, glFormat.format, pixelsWide, pixelsHigh, 0, glFormat.format, glFormat.type, data);
    format_ = format;
    pixelsWide_ = pixelsWide;
    pixelsHigh_ = pixelsHigh;
    contentSize_ = contentSizeInPixels;
    // The share of the texture that the picture covers: 100 pixels of content in a width of 128
    // give 0.78125.
    maxS_ = contentSizeInPixels.width / pixelsWide;
    maxT_ = contentSizeInPixels.height / pixelsHigh;
    premultiplied_ = false;
    return glGetError() == GL_NO_ERROR;
}

bool Texture2D::initWithImage(Image* image)
{
    return initWithImage(image, defaultFormat);
}

// The image is retained as the restore source, so its pixels stay in memory until another source
// replaces it or dropRestoreSource() runs. If it is already the source, nothing changes hands.
bool Texture2D::initWithImage(Image* image, Texture2DPixelFormat format)
{
    if (!uploadImage(image, format))
        return false;
    if (!restoredByOwner_ && image != restoreImage_) {
        RefPtr<Image> keep(image); // the image may be what the old source held
        dropRestoreSource();
        restoreImage_ = std::move(keep);
    }
    return true;
}

// The image's data is taken as RGBA8888 and converted for any other format. glTexImage2D copies
// what it is given, so the converted buffer can go as soon as upload() returns.
bool Texture2D::uploadImage(Image* image, Texture2DPixelFormat format)
{
    if (!image || !image->getData() || image->getWidth() == 0 || image->getHeight() == 0) {
        log(1, "texture: no picture to make a texture of");
        return false;
    }
    unsigned w = image->getWidth(), h = image->getHeight();
    bool ok;
    if (format == kTexture2DPixelFormat_RGBA8888) {
        ok = upload(image->getData(), format, w, h, Size(static_cast<float>(w), static_cast<float>(h)));
    } else {
        std::unique_ptr<unsigned char[]> converted(convertRGBA8888(image->getData(), w * h, format, nullptr));
        if (!converted)
            return false;
        ok = upload(converted.get(), format, w, h, Size(static_cast<float>(w), static_cast<float>(h)));
    }
    // Has to follow upload(), which sets the flag to false.
    premultiplied_ = image->isPremultipliedAlpha();
    return ok;
}

// Turning this on frees the kept source at once. Turning it off brings none back; a later init or
// restoreFrom call has to supply one.
void Texture2D::setRestoredByOwner(bool byOwner)
{
    restoredByOwner_ = byOwner;
    if (byOwner)
        dropRestoreSource();
}

// Changes only the source used for a later restore, with no upload now, and makes the texture
// restore itself again. Passing the image already held changes nothing.
void Texture2D::restoreFromImage(Image* image)
{
    if (!image || image == restoreImage_)
        return;
    RefPtr<Image> keep(image);
    dropRestoreSource();
    restoreImage_ = std::move(keep);
    restoredByOwner_ = false;
}

// Keeps just the path and format, so no pixels stay in memory; restorePixels() reads and decodes
// the file again, which must still exist by then.
void Texture2D::restoreFromFile(const std::string& fullPath, EImageFormat format)
{
    dropRestoreSource();
    restorePath_ = fullPath;
    restoreFileFormat_ = format;
    restoredByOwner_ = false;
}

void Texture2D::dropRestoreSource()
{
    restoreImage_ = nullptr;
    // Swapping with a temporary frees the memory, whereas clear() would keep the capacity.
    std::vector<unsigned char>().swap(restoreData_);
    restorePath_.clear();
}

// Uses the first source present, in the order image, bytes, file. Returns false for a texture that
// was never sized or has no source, as when its owner restores it.
bool Texture2D::restorePixels()
{
    if (pixelsWide_ == 0 || pixelsHigh_ == 0)
        return false;
    // The texture keeps its format, filtering and alpha kind; only the GL texture is new.
    bool premultiplied = premultiplied_;
    bool ok = false;
    // The old name belongs to the lost context. Zero stops upload() from deleting it, as that
    // number may by now name another texture.
    name_ = 0;
    if (restoreImage_) {
        ok = uploadImage(restoreImage_, format_);
    } else if (!restoreData_.empty()) {
        ok = upload(restoreData_.data(), format_, pixelsWide_, pixelsHigh_, contentSize_);
    } else if (!restorePath_.empty()) {
        RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
        ok = image->initWithImageFile(restorePath_.c_str(), restoreFileFormat_) && uploadImage(image, format_);
    } else {
        return false;
    }
    // The uploads overwrite the flag, from the image or with false, so the value from before is
    // put back.
    premultiplied_ = premultiplied;
    if (!ok)
        log(1, "texture: cannot restore a %ux%u texture", pixelsWide_, pixelsHigh_);
    return ok;
}

bool Texture2D::recreateEmpty()
{
    if (pixelsWide_ == 0 || pixelsHigh_ == 0)
        return false;
    size_t size = static_cast<size_t>(pixelsWide_) * pixelsHigh_ * bitsPerPixelForFormat(format_) / 8;
    // Explicit zeros, because null data would leave the contents undefined. The old picture is not
    // recovered, only its size and format.
    std::vector<unsigned char> zeros(size, 0);
    bool premultiplied = premultiplied_;
    name_ = 0;
    bool ok = upload(zeros.data(), format_, pixelsWide_, pixelsHigh_, contentSize_);
    premultiplied_ = premultiplied;
    return ok;
}

// In points: 200 pixels at a content scale of 2 give 100. The result changes when the scale does.
Size Texture2D::getContentSize() const
{
    float scale = screen::contentScaleFactor();
    return Size(contentSize_.width / scale, contentSize_.height / scale);
}

// These values live in the GL texture alone; upload() gives each new one the filter chosen by
// antiAlias_ and clamped edges. Without a GL texture the call does nothing.
void Texture2D::setTexParameters(GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT)
{
    if (!name_)
        return;
    gl::bindTexture2D(name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
}

// The flag is set even before there is a GL texture, so the next upload() picks the linear filter.
void Texture2D::setAntiAliasTexParameters()
{
    antiAlias_ = true;
    setTexParameters(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

void Texture2D::setAliasTexParameters()
{
    antiAlias_ = false;
    setTexParameters(GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

// Alpha-only textures sample with black rgb and need the program that takes rgb from the vertex
// colour. The lookup runs on every call, so a program added over the default name is picked up.
ShaderProgram* Texture2D::getShaderProgram() const
{
    return ShaderCache::getInstance()->defaultProgram(format_ == kTexture2DPixelFormat_A8
                                                          ? DefaultShader::PositionTextureA8Color
                                                          : DefaultShader::PositionTextureColor);
}

} // namespace engine
