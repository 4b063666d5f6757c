// Base64 decoding.
#include "engine/base/Base64.h"

#include <cstring>

namespace engine {

namespace {

// 0-63 for the alphabet, 64 for whitespace, 65 for '=', 255 for anything else.
struct DecodeTable {
    unsigned char value[256];
    DecodeTable()
    {
        std::memset(value, 255, sizeof value);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
        for (unsigned char c : {' ', '\t', '\r', '\n'})
            value[c] = 64;
        value[static_cast<unsigned char>('=')] = 65;
    }
};

// Filled once during static initialisation and only read afterwards, so decodes on several threads
// share it without a lock.
const DecodeTable table;

} // namespace

bool base64Decode(const unsigned char* in, size_t length, std::vector<unsigned char>& out)
{
    out.clear();
    if (!in)
        return false;
    // Four characters give three bytes; the extra 3 covers the one or two bytes of a short last
    // group, so push_back never reallocates.
    out.reserve(length / 4 * 3 + 3);
    unsigned bits = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char v = table.value[in[i]];
        if (v == 64)
            continue;
        // Nothing after the first '=' is examined, so later characters neither add bytes nor cause
        // a failure.
        if (v == 65)
            break;
        if (v == 255) {
            out.clear();
            return false;
        }
        bits = (bits << 6) | v;
        if (++count == 4) {
            out.push_back(static_cast<unsigned char>(bits >> 16));
            out.push_back(static_cast<unsigned char>(bits >> 8));
            out.push_back(static_cast<unsigned char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries 6 bits, too few for a byte.
    if (count == 1) {
        out.clear();
        return false;
    }
    // Two characters hold 12 bits and the low 4 are dropped: "QQ" gives bits 1040, and 1040 >> 4
    // is 65, 'A'.
    if (count == 2) {
        out.push_back(static_cast<unsigned char>(bits >> 4));
    } else if (count == 3) {
        // Three characters hold 18 bits, the low 2 dropped: "QUI" gives 66824, whose shifts yield
        // 65 and, after the cast keeps the low byte, 66.
        out.push_back(static_cast<unsigned char>(bits >> 10));
        out.push_back(static_cast<unsigned char>(bits >> 2));
    }
    return true;
}

int base64Decode(const unsigned char* in, unsigned int length, unsigned char** out)
{
    if (!out)
        return 0;
    *out = nullptr;
    std::vector<unsigned char> bytes;
    if (!base64Decode(in, length, bytes) || bytes.empty())
        return 0;
    *out = new unsigned char[bytes.size()];
    std::memcpy(*out, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

} // namespace engine
