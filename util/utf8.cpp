// UTF-8 and surrogate helpers.
#include "util/utf8.h"

#include "util/utf_codec.h"

// Encodes through utf::encodeUtf8, whose returned count sizes the string, so a count of 0 gives an
// empty one. Validation does not use that codec: it walks the bytes itself, tracking how many
// continuation bytes are due. The surrogate functions are plain range checks and arithmetic on
// UTF-16 units.
std::string to_utf8(uint32_t cp)
{
    char bytes[4];
    return std::string(bytes, static_cast<size_t>(utf::encodeUtf8(cp, bytes)));
}

bool is_valid_utf8(const std::string& s)
{
    int remaining = 0; // continuation bytes still expected
    // Keeps the sequence's continuation count for the overlong check, since remaining is 0 by
    // then.
    int lengthClass = 0;
    uint32_t value = 0;
    for (unsigned char byte : s) {
        if (remaining > 0) {
            if ((byte & 0xC0) != 0x80)
                return false;
            // 0xC0 0x80 yields 0, which fits one byte and is rejected; 0xC2 0x80 yields 0x80 and
            // passes.
            value = (value << 6) | (byte & 0x3F);
            if (--remaining == 0) {
                // Overlong: the value would have fitted a shorter sequence.
                if ((lengthClass == 1 && value <= 0x7F) || (lengthClass == 2 && value < 0x800) ||
                    (lengthClass == 3 && value < 0x10000))
                    return false;
            }
        } else if (byte < 0x80) {
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            value = byte & 0x1F;
            remaining = lengthClass = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            value = byte & 0x0F;
            remaining = lengthClass = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            value = byte & 0x07;
            remaining = lengthClass = 3;
        } else {
            return false; // stray continuation byte, or 0xF8..0xFF
        }
    }
    // Text that ends inside a sequence fails here; empty text passes.
    return remaining == 0;
}

bool check_is_valid_utf8(const std::string& s)
{
    return is_valid_utf8(s);
}

int is_surrogate_pair(uint16_t unit)
{
    if (unit >= 0xD800 && unit < 0xDC00)
        return 1;
    if (unit >= 0xDC00 && unit < 0xE000)
        return 2;
    return 0;
}

uint32_t decode_surrogate_pair(uint16_t high, uint16_t low)
{
    // Each half carries ten bits: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000u + ((static_cast<uint32_t>(high) - 0xD800u) << 10) + (static_cast<uint32_t>(low) - 0xDC00u);
}
