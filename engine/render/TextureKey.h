// The key of encrypted compressed textures, set by the game and read by texture loaders.
#pragma once

#include <array>
#include <cstdint>

namespace engine {

void setEncryptedTextureKey(uint32_t part1, uint32_t part2, uint32_t part3, uint32_t part4);
std::array<uint32_t, 4> getEncryptedTextureKey();

} // namespace engine
