// Cat encoding.
#include "image/CatImage.h"

namespace quarnel {

namespace {

// Encodes an RGBA image as a JPEG for the colour and a PNG for the alpha, joined behind a small
// header. encodeCat splits the pixels and compresses both planes, and packCat writes the lengths a
// reader needs to separate them. unpremultiply reverses the alpha scaling on decoded pixels,
// within rounding.
void putLittleEndian32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

std::vector<unsigned char> packCat(const std::vector<unsigned char>& jpeg, const std::vector<unsigned char>& png)
{
    std::vector<unsigned char> out(kCatHeaderSize);
    out[0] = 'Q', out[1] = 'C', out[2] = 'A', out[3] = 'T';
    // Lengths are stored lowest byte first: 300 becomes 2C 01 00 00.
    putLittleEndian32(&out[4], static_cast<uint32_t>(jpeg.size()));
    putLittleEndian32(&out[8], static_cast<uint32_t>(png.size()));
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

engine::ChromaSubsampling catSubsamplingFor(int jpegQuality)
{
    return jpegQuality >= kCatFullChromaQuality ? engine::ChromaSubsampling::k444 : engine::ChromaSubsampling::k420;
}

std::vector<unsigned char> encodeCat(const unsigned char* rgba, int width, int height, int jpegQuality,
                                     bool premultiplied, bool allowGrey,
                                     std::optional<engine::ChromaSubsampling> subsampling)
{
    if (!rgba || width <= 0 || height <= 0)
        return {};
    size_t count = static_cast<size_t>(width) * height;
    std::vector<unsigned char> colour(count * 3);
    std::vector<unsigned char> alpha(count);
    bool grey = allowGrey;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = rgba + i * 4;
        unsigned a = p[3];
        // Using a + 1 with a shift by 8 leaves colours unchanged at alpha 255 and gives 0 at alpha
        // 0. For example, 200 at alpha 128 becomes 25800 >> 8 = 100.
        for (int c = 0; c < 3; ++c)
            colour[i * 3 + c] = premultiplied ? p[c] : static_cast<unsigned char>((p[c] * (a + 1)) >> 8);
        alpha[i] = p[3];
        // One coloured pixel makes the whole image colour, even if it is fully transparent. Equal
        // channels stay equal after scaling, so the first one can serve as luminance.
        grey = grey && p[0] == p[1] && p[1] == p[2];
    }
    std::vector<unsigned char> jpeg;
    if (grey) {
        std::vector<unsigned char> luminance(count);
        for (size_t i = 0; i < count; ++i)
            luminance[i] = colour[i * 3];
        jpeg = engine::encodeJpeg(luminance.data(), width, height, 1, jpegQuality);
    } else {
        jpeg = engine::encodeJpeg(colour.data(), width, height, 3, jpegQuality,
                                  subsampling.value_or(catSubsamplingFor(jpegQuality)));
    }
    std::vector<unsigned char> png = engine::encodePng(alpha.data(), width, height, 1);
    if (jpeg.empty() || png.empty())
        return {};
    return packCat(jpeg, png);
}

void unpremultiply(unsigned char* rgba, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i) {
        unsigned char* p = rgba + i * 4;
        unsigned a = p[3];
        // Alpha 0 would divide by zero, and alpha 255 needs no change.
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            // Adding a / 2 rounds to nearest: 100 at alpha 128 gives 25564 / 128 = 199. A colour
            // above its alpha would exceed 255, hence the clamp.
            unsigned v = (p[c] * 255u + a / 2) / a;
            p[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
    }
}

} // namespace quarnel
