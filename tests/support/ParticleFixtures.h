// Particle descriptions made at test time: property lists with the usual keys, and embedded
// textures as base64 of gzip data. Used by the particle tests, the fuzz seeds and the benchmarks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quarnel_test {

// gzip of `bytes` (zlib's deflate with a gzip wrapper).
inline std::vector<uint8_t> gzipOf(const std::vector<uint8_t>& bytes)
{
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&zs, bytes.size()) + 32);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline std::string base64Of(const std::vector<uint8_t>& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out += alphabet[(v >> s) & 63];
    }
    if (i + 1 == bytes.size()) {
        uint32_t v = bytes[i] << 16;
        out += alphabet[(v >> 18) & 63], out += alphabet[(v >> 12) & 63], out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[(v >> 18) & 63], out += alphabet[(v >> 12) & 63], out += alphabet[(v >> 6) & 63], out += '=';
    }
    return out;
}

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
