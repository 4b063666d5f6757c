// The encrypted-texture key.
#include "engine/render/TextureKey.h"

namespace engine {

namespace {
// Holds four 32-bit key parts for the whole process; setting replaces all four together, reading
// returns a copy.
std::array<uint32_t, 4> textureKey{};
} // namespace

void setEncryptedTextureKey(uint32_t part1, uint32_t part2, uint32_t part3, uint32_t part4)
{
    textureKey = {part1, part2, part3, part4};
}

std::array<uint32_t, 4> getEncryptedTextureKey()
{
    return textureKey;
}

} // namespace engine
