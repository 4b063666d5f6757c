// libFuzzer target: Image::initWithImageData on outside bytes, with the format picked at build
// time (FUZZ_IMAGE_FORMAT): kFmtUnKnown exercises detection and the PNG and JPEG paths, kFmtCat
// the Cat container.
#include "engine/base/Log.h"
#include "engine/render/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::setLogLevel(100); // refusals log a line each; keep the run quiet
    return 0;
}

namespace {

void decodeOnce(std::vector<uint8_t>& bytes)
{
    auto* image = new engine::Image();
    if (image->initWithImageData(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()),
                                 static_cast<engine::EImageFormat>(FUZZ_IMAGE_FORMAT))) {
        // Touch every pixel: the promised buffer must be whole.
        const uint8_t* p = image->getData();
        unsigned sum = 0;
        for (int i = 0; i < image->getDataLen(); ++i)
            sum += p[i];
        if (image->getWidth() == 0 || image->getHeight() == 0 || (sum == 1 && bytes.empty()))
            __builtin_trap();
    }
    image->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past the input hits ASan's redzone.
    std::vector<uint8_t> bytes(data, data + size);
    decodeOnce(bytes);
#if FUZZ_IMAGE_FORMAT == 5
    // Most mutations break the header's lengths and stop at the length check; also try the same
    // bytes with lengths that fit, so the two streams reach the decoders.
    if (size >= 12) {
        uint32_t j = 0;
        for (int i = 0; i < 4; ++i)
            j |= static_cast<uint32_t>(bytes[4 + i]) << (8 * i);
        uint32_t room = static_cast<uint32_t>(size - 12);
        j = room ? j % (room + 1) : 0;
        uint32_t p = room - j;
        for (int i = 0; i < 4; ++i) {
            bytes[4 + i] = static_cast<uint8_t>(j >> (8 * i));
            bytes[8 + i] = static_cast<uint8_t>(p >> (8 * i));
        }
        decodeOnce(bytes);
    }
#endif
    return 0;
}
