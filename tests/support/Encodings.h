// Encodings that tests make their inputs with: base64 text, and zlib or gzip streams (through zlib,
// independently of the library's own decoders).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel_test {

inline std::string base64Of(const std::vector<uint8_t>& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                     (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += alphabet[v >> 18 & 63];
        text += alphabet[v >> 12 & 63];
        text += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return text;
}

// deflate of `bytes` at the best compression; windowBits 15 writes a zlib header, 15 + 16 a gzip one.
inline std::vector<uint8_t> deflateWith(const std::vector<uint8_t>& bytes, int windowBits)
{
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&s, bytes.size()) + 32);
    s.next_in = const_cast<Bytef*>(bytes.data());
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline std::vector<uint8_t> zlibOf(const std::vector<uint8_t>& bytes)
{
    return deflateWith(bytes, 15);
}

inline std::vector<uint8_t> gzipOf(const std::vector<uint8_t>& bytes)
{
    return deflateWith(bytes, 15 + 16);
}

} // namespace quarnel_test
