// Image decoding: the format dispatch, the PNG, JPEG, Cat and raw paths, file and Base64 entries.
#include "engine/render/Image.h"

#include "engine/base/Base64.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/QuadBatcher.h"

#include <GLES2/gl2.h>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/time.h>
#include <vector>

namespace engine {

namespace {

// Compared with the start of the data only when the caller's format does not name a decoder.
const unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A Cat picture is this header, then a JPEG stream, then a PNG stream directly behind it. Bytes 4
// to 7 hold the JPEG length and bytes 8 to 11 the PNG length, both little-endian; bytes 0 to 3 are
// not checked.
constexpr size_t kCatHeaderSize = 12;

// Wall-clock time, so a clock adjustment between two calls distorts the difference; it is used for
// the log only.
long long microsecondsNow()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_usec;
}

uint32_t readLittleEndian32(const unsigned char* p)
{
    // Built byte by byte, so `p` needs no alignment and the host's byte order does not matter: 10
    // 27 00 00 (hex) gives 10000. The casts come before the shifts because a promoted int would
    // overflow for a top byte of 0x80 or more.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

Image* Image::create()
{
    return createWith<Image>([](Image*) { return true; });
}

Image::~Image()
{
    delete[] data_;
}

void Image::clearPixels()
{
    delete[] data_;
    data_ = nullptr;
    width_ = height_ = 0;
}

// Takes ownership of `pixels`, which must come from new[] because the destructor uses delete[].
// Callers get here only once decoding has succeeded, so a failed decode leaves the previous
// picture in place. The narrowing casts rely on sides already held to kMaxImageSide.
void Image::adopt(unsigned char* pixels, int width, int height, bool premultiplied)
{
    delete[] data_;
    data_ = pixels;
    width_ = static_cast<unsigned short>(width);
    height_ = static_cast<unsigned short>(height);
    bitsPerComponent_ = 8;
    // True for JPEG pictures too: the buffer has a fourth byte per pixel whatever the source held.
    hasAlpha_ = true;
    premultiplied_ = premultiplied;
}

bool Image::initWithImageData(void* data, int length, EImageFormat format, int width, int height,
                              int bitsPerComponent)
{
    if (!data || length <= 0)
        return false;
    // A named format goes straight to its decoder, with no fallback if the bytes are of another
    // kind. TIFF, WebP and unknown values leave the switch and are judged by their first bytes.
    switch (format) {
    case kFmtPng:
        return _initWithPngData(data, length);
    case kFmtJpg:
        return _initWithJpgData(data, length);
    case kFmtCat:
        return _initWithCatData(data, length);
    case kFmtRawData:
        return _initWithRawData(data, length, width, height, bitsPerComponent, false);
    default:
        break;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (length >= 9 && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return _initWithPngData(data, length);
    bool tiff = length >= 2 && ((bytes[0] == 0x49 && bytes[1] == 0x49) || (bytes[0] == 0x4D && bytes[1] == 0x4D));
    if (!tiff && length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return _initWithJpgData(data, length);
    log(1, "image: unrecognised picture data (%d bytes)", length);
    return false;
}

bool Image::_initWithPngData(void* data, int length)
{
    if (!data || length <= 0)
        return false;
    DecodedPicture picture;
    // Asking for 4 components gives RGBA for every PNG colour type; a file without transparency
    // gets alpha 255, which the loop below leaves unchanged.
    if (!decodePng(data, static_cast<size_t>(length), 4, picture))
        return false;
    unsigned char* pixels = picture.pixels.get();
    // Premultiply in place: c' = c * (a + 1) >> 8 keeps opaque colours and zeroes transparent ones.
    size_t count = picture.size;
    for (size_t i = 0; i < count; i += 4) {
        unsigned a = pixels[i + 3] + 1u;
        // For colour 200 with alpha 127, a is 128 and 200 * 128 >> 8 gives 100. The alpha byte
        // itself is not changed.
        pixels[i] = static_cast<unsigned char>((pixels[i] * a) >> 8);
        pixels[i + 1] = static_cast<unsigned char>((pixels[i + 1] * a) >> 8);
        pixels[i + 2] = static_cast<unsigned char>((pixels[i + 2] * a) >> 8);
    }
    // Read before release() is called, since the order in which the arguments of one call are
    // evaluated is unspecified.
    int width = picture.width, height = picture.height;
    adopt(picture.release(), width, height, true);
    return true;
}

bool Image::_initWithJpgData(void* data, int length)
{
    if (!data || length <= 0)
        return false;
    DecodedPicture picture;
    if (!decodeJpeg(data, static_cast<size_t>(length), 4, nullptr, picture))
        return false;
    int width = picture.width, height = picture.height;
    // With no alpha plane the pixels are opaque, so premultiplied and plain colours are the same.
    adopt(picture.release(), width, height, true);
    return true;
}

bool Image::_initWithCatData(void* data, int length)
{
    if (!data || length < static_cast<int>(kCatHeaderSize)) {
        log(1, "image: cat: %d bytes hold no header", length);
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t jpegLength = readLittleEndian32(bytes + 4);
    uint64_t pngLength = readLittleEndian32(bytes + 8);
    // The sum is taken in 64 bits, so two lengths near 2^32 cannot wrap round and pass. With 100
    // bytes of data, 60 + 28 fits exactly (12 + 60 + 28) and 60 + 29 is refused; bytes left over
    // at the end are accepted.
    if (jpegLength == 0 || pngLength == 0 || kCatHeaderSize + jpegLength + pngLength > static_cast<uint64_t>(length)) {
        log(1, "image: cat: stream lengths %llu + %llu do not fit %d bytes", static_cast<unsigned long long>(jpegLength),
            static_cast<unsigned long long>(pngLength), length);
        return false;
    }
    // The colour stream sets the size: a JPEG too short for its size is refused before the plane
    // of that size is decoded.
    if (!jpegCanHoldDeclaredSize(bytes + kCatHeaderSize, static_cast<size_t>(jpegLength))) {
        log(1, "image: cat: the colour stream does not decode");
        return false;
    }
    DecodedPicture plane;
    if (!decodePng(bytes + kCatHeaderSize + jpegLength, static_cast<size_t>(pngLength), 1, plane)) {
        log(1, "image: cat: the alpha plane does not decode");
        return false;
    }
    // Only borrows the plane's pixels, so `plane` must live until decodeJpeg returns.
    AlphaPlane alpha{plane.pixels.get(), plane.width, plane.height};
    DecodedPicture picture;
    // Writes the plane's bytes into the alpha of each row. A plane smaller than the picture fails;
    // of a larger one the top left part is used, so a 128-wide plane under a 100-wide picture
    // still advances 128 bytes a row.
    if (!decodeJpeg(bytes + kCatHeaderSize, static_cast<size_t>(jpegLength), 4, &alpha, picture)) {
        log(1, "image: cat: the colour stream does not decode");
        return false;
    }
    // The colour was stored already multiplied by alpha.
    int width = picture.width, height = picture.height;
    adopt(picture.release(), width, height, true);
    return true;
}

bool Image::_initWithRawData(void* data, int length, int width, int height, int bitsPerComponent,
                             bool premultiplied)
{
    if (!data || width == 0 || height == 0)
        return false;
    unsigned short w = static_cast<unsigned short>(width);
    unsigned short h = static_cast<unsigned short>(height);
    size_t size = static_cast<size_t>(w) * h * 4;
    // The copy reads width x height x 4 bytes: shorter data is refused, not read past.
    if (size == 0 || length < 0 || static_cast<size_t>(length) < size) {
        log(1, "image: raw: %d bytes for a %ux%u picture", length, w, h);
        return false;
    }
    // Allocated before the old pixels are freed, so running out of memory leaves the image as it
    // was.
    auto* pixels = new (std::nothrow) unsigned char[size];
    if (!pixels)
        return false;
    std::memcpy(pixels, data, size);
    delete[] data_;
    data_ = pixels;
    width_ = w;
    height_ = h;
    // Unlike adopt(), keeps the caller's value; the size check counts four bytes per pixel
    // whatever it is.
    bitsPerComponent_ = bitsPerComponent;
    hasAlpha_ = true;
    premultiplied_ = premultiplied;
    return true;
}

bool Image::initWithImageFile(const char* path, EImageFormat format)
{
    if (!path)
        return false;
    // Set before the read, so the path stays on the image even when loading fails.
    fullPath_ = FileUtils::getInstance().fullPathForFilename(path);
    long long start = microsecondsNow();
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getInstance().getFileData(fullPath_.c_str(), "rb", &size);
    long long loaded = microsecondsNow();
    log(1, "timemeasure: load file:%s, used(ms):%0.2f", fullPath_.c_str(), (loaded - start) / 1000.0);
    bool ok = false;
    if (bytes && size > 0) {
        // The zero sizes mean that kFmtRawData cannot be loaded from a file: _initWithRawData
        // refuses them.
        ok = initWithImageData(bytes, static_cast<int>(size), format, 0, 0, 8);
        log(1, "timemeasure: decode file:%s, used(ms):%.02f", fullPath_.c_str(), (microsecondsNow() - loaded) / 1000.0);
    }
    // The file buffer is owned here; the decoders keep no pointer into it.
    delete[] bytes;
    return ok;
}

bool Image::initWithImageFileThreadSafe(const char* fullPath, EImageFormat format)
{
    if (!fullPath)
        return false;
    fullPath_ = fullPath;
    long long start = microsecondsNow();
    unsigned long size = 0;
    // A static call, so no FileUtils instance is fetched and the path is used as given, without a
    // search.
    unsigned char* bytes = FileUtils::getFileDataThreadSafe(fullPath, "rb", &size);
    long long loaded = microsecondsNow();
    log(1, "timemeasure: load file:%s, used(ms):%0.2f", fullPath, (loaded - start) / 1000.0);
    bool ok = false;
    if (bytes && size > 0) {
        ok = initWithImageData(bytes, static_cast<int>(size), format, 0, 0, 8);
        log(1, "timemeasure: decode file:%s, used(ms):%0.2f", fullPath, (microsecondsNow() - loaded) / 1000.0);
    }
    delete[] bytes;
    return ok;
}

bool Image::initWithImageBase64String(unsigned char* text, unsigned int length, EImageFormat format, int width,
                                      int height, int bitsPerComponent)
{
    std::vector<unsigned char> bytes;
    if (!base64Decode(text, length, bytes) || bytes.empty())
        return false;
    // The vector ends with this call, which is fine because each decode path makes its own pixel
    // buffer.
    return initWithImageData(bytes.data(), static_cast<int>(bytes.size()), format, width, height, bitsPerComponent);
}

bool Image::initWithFramebuffer(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    QuadBatcher::getInstance().flush(); // what is queued belongs to the picture
    size_t stride = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> flipped(stride * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    auto* pixels = new (std::nothrow) unsigned char[flipped.size()];
    if (!pixels)
        return false;
    // GL delivers the bottom row first, so rows are copied in reverse: with height 3, rows 0, 1, 2
    // come from 2, 1, 0.
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels + row * stride, flipped.data() + (height - 1 - row) * stride, stride);
    adopt(pixels, width, height, true);
    return true;
}

bool Image::saveToFile(const char* path, bool isToRGB) const
{
    if (!path || !data_ || width_ == 0 || height_ == 0)
        return false;
    std::string name(path);
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The length test comes first because size() - 4 would wrap for shorter names. The comparison
    // uses the lowered copy, so ".PNG" passes too, while the file is opened under the name as
    // given.
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".png") != 0) {
        log(1, "image: only PNG files are written: %s", path);
        return false;
    }
    std::vector<unsigned char> bytes;
    if (isToRGB) {
        std::vector<unsigned char> rgb(static_cast<size_t>(width_) * height_ * 3);
        // Drops each fourth byte: pixel 2 is read at offset 8 and written at offset 6. The colour
        // bytes are copied as stored.
        for (size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3)
            std::memcpy(&rgb[j], data_ + i, 3);
        bytes = encodePng(rgb.data(), width_, height_, 3);
    } else {
        bytes = encodePng(data_, width_, height_, 4);
    }
    // encodePng reports failure as an empty result. Checking before fopen keeps a failed encode
    // from truncating an existing file.
    if (bytes.empty())
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        log(1, "image: cannot write %s", path);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands before the && so that the file is closed even after a short write; its result
    // counts because buffered bytes may fail to reach the disk only then.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace engine
