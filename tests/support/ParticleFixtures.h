// Particle descriptions made at test time: property lists with the usual keys, and embedded
// textures as base64 of gzip data. Used by the particle tests, the fuzz seeds and the benchmarks.
#pragma once

#include "tests/support/Encodings.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quarnel_test {

// Keys of a particle description and their values as they appear in the file (numbers as text).
using ParticleKeys = std::map<std::string, std::string>;

// A gravity emitter: 100 particles, 10 a second, 2 s life, size 32, white, no texture key.
inline ParticleKeys baseParticleKeys()
{
    return {
        {"maxParticles", "100"}, {"emissionRate", "10"}, {"particleLifespan", "2"}, {"duration", "-1"},
        {"startParticleSize", "32"}, {"finishParticleSize", "-1"}, {"emitterType", "0"}, {"speed", "0"},
        {"startColorRed", "1"}, {"startColorGreen", "1"}, {"startColorBlue", "1"}, {"startColorAlpha", "1"},
        {"finishColorRed", "1"}, {"finishColorGreen", "1"}, {"finishColorBlue", "1"}, {"finishColorAlpha", "1"},
        {"blendFuncSource", "1"}, {"blendFuncDestination", "771"},
    };
}

// The property-list text of `keys`: values that parse as numbers are <real>, others <string>.
inline std::string particlePlist(const ParticleKeys& keys)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : keys) {
        char* end = nullptr;
        std::strtod(value.c_str(), &end);
        bool isNumber = !value.empty() && end && *end == 0;
        text += "  <key>" + key + "</key>\n";
        text += isNumber ? "  <real>" + value + "</real>\n" : "  <string>" + value + "</string>\n";
    }
    return text + "</dict>\n</plist>\n";
}

} // namespace quarnel_test
