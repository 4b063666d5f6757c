// Whole-picture PNG and JPEG codecs over memory (libpng, libjpeg-turbo). Any thread; each call
// touches only its own buffers. Pictures wider or taller than kMaxImageSide are refused: no GL
// texture can hold them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

constexpr int kMaxImageSide = 16384;

struct DecodedPicture {
    std::unique_ptr<unsigned char[]> pixels; // width x height x components, top row first
    size_t size = 0;
    int width = 0;
    int height = 0;

    void reset() { pixels.reset(), size = 0, width = height = 0; }
    // Hands the buffer over (release it with delete[]).
    unsigned char* release() { size = 0, width = height = 0; return pixels.release(); }
};

// Decodes a PNG to 8-bit RGBA (components 4) or 8-bit greyscale (components 1). False on any
// error or truncation; `out` is then empty.
bool decodePng(const void* data, size_t length, int components, DecodedPicture& out);

// One alpha byte per pixel, row-major from the top row.
struct AlphaPlane {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// The JPEG decoder's whole-image entry. components is 3 (RGB) or 4 (RGBA). A greyscale JPEG gives
// R = G = B = grey. With 4 components the alpha byte of pixel (x, y) is alpha->data[y *
// alpha->width + x] when a plane is given (merged row by row as the rows are decoded), 255 when
// not; a plane narrower or lower than the JPEG is refused. False on any error, truncation or a
// colour space the decoder cannot turn into RGB.
bool decodeJpeg(const void* data, size_t length, int components, const AlphaPlane* alpha, DecodedPicture& out);

// Whether a JPEG's scans have enough bytes for the size its frame header declares (the check
// decodeJpeg makes before it allocates); for a caller with other work to do before decodeJpeg.
bool jpegCanHoldDeclaredSize(const void* data, size_t length);

// How a colour JPEG samples its two chroma planes against the luma: every pixel (4:4:4), every
// other column (4:2:2), or every other column of every other row (4:2:0, the smallest files).
enum class ChromaSubsampling { k444, k422, k420 };

// Encoders. components: PNG 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA); JPEG 1 or 3 (the
// subsampling matters for 3 only). Empty on failure.
std::vector<unsigned char> encodePng(const unsigned char* pixels, int width, int height, int components,
                                     int compressionLevel = 6);
std::vector<unsigned char> encodeJpeg(const unsigned char* pixels, int width, int height, int components,
                                      int quality = 90, ChromaSubsampling subsampling = ChromaSubsampling::k420);

} // namespace engine
