// The Cat picture container: a 12-byte header (bytes 0-3 "QCAT", then the JPEG length and the PNG
// length, little-endian 32-bit), the JPEG stream of the colour and the PNG stream of the alpha
// plane. The engine's image class decodes it (kFmtCat); this is the writing side, for tools,
// tests and benchmarks. Any thread.
#pragma once

#include "engine/render/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarnel {

constexpr size_t kCatHeaderSize = 12;

// Packs a JPEG stream and a PNG stream behind the header.
std::vector<unsigned char> packCat(const std::vector<unsigned char>& jpeg, const std::vector<unsigned char>& png);

// The chroma subsampling a Cat encoder uses unless told: 4:4:4 from quality 90 up, 4:2:0 below.
// Halved chroma blurs colour across sharp edges, most of all beside transparency (where the
// premultiplied colour drops to black), by more than the whole JPEG error of a high quality.
constexpr int kCatFullChromaQuality = 90;
engine::ChromaSubsampling catSubsamplingFor(int jpegQuality);

// Encodes RGBA pixels (straight alpha unless `premultiplied`) as a Cat picture: the colour,
// multiplied by alpha, as a JPEG (greyscale when every pixel has R = G = B and `allowGrey`;
// chroma subsampled as given, else as catSubsamplingFor(jpegQuality)), the alpha as a greyscale
// PNG. Empty on failure.
std::vector<unsigned char> encodeCat(const unsigned char* rgba, int width, int height, int jpegQuality = 90,
                                     bool premultiplied = false, bool allowGrey = true,
                                     std::optional<engine::ChromaSubsampling> subsampling = std::nullopt);

// Reverses the premultiplication of decoded RGBA pixels in place (for writing a straight PNG).
void unpremultiply(unsigned char* rgba, size_t pixelCount);

} // namespace quarnel
