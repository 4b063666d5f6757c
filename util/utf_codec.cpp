// UTF-8 and UTF-16 decoding and encoding, one code point at a time.
#include "util/utf_codec.h"

namespace utf {

namespace {

bool isSurrogate(char32_t cp)
{
    return cp >= 0xD800 && cp <= 0xDFFF;
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// The ranges are tested from the smallest up, so the first match gives the shortest form. U+20AC
// falls in the third: 0x20AC >> 12 is 2, giving E2, and the two lower groups of six bits give 82
// and AC.
int encodeUtf8(char32_t cp, char out[4])
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp < 0x110000) {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

char32_t decodeUtf8(const char* text, std::size_t length, std::size_t& i)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = s[i];
    std::size_t extra;
    char32_t cp, min;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this many bytes; a smaller result is an
        // overlong form. C0 80 has the right shape but decodes to 0, below 0x80, and is refused
        // further down.
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // Measured by what is left, so that the loop below never reads past length: with length 5, i 3
    // and extra 2, two bytes are left where three are needed.
    if (length - i <= extra) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char next = s[i + k];
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is given up, since the byte that broke the sequence may itself
            // start a character: C3 41 gives U+FFFD and then 'A'.
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || isSurrogate(cp)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

char32_t decodeUtf16(const char16_t* units, std::size_t length, std::size_t& i)
{
    const char32_t unit = units[i++];
    if (!isSurrogate(unit))
        return unit;
    if (isHighSurrogate(unit) && i < length && isLowSurrogate(units[i])) {
        const char32_t low = units[i++];
        // For D83D DE00, 0x3D << 10 is 0xF400 and the low half adds 0x200; with 0x10000 the result
        // is U+1F600.
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
}

void appendUtf8(std::string& out, char32_t cp)
{
    // After this, encodeUtf8 can no longer return 0, so something is appended for every input.
    if (isSurrogate(cp) || cp > 0x10FFFF)
        cp = kReplacement;
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(encodeUtf8(cp, bytes)));
}

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (isSurrogate(cp) || cp > 0x10FFFF)
        cp = kReplacement;
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
        return;
    }
    // U+1F600 leaves 0xF600: its upper ten bits are 0x3D and its lower ten 0x200, giving D83D
    // DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
}

std::u16string utf8ToUtf16(const char* text, std::size_t length)
{
    std::u16string out;
    // One unit per byte is the most that can come out: four bytes make two units, and a bad byte
    // makes one.
    out.reserve(length);
    for (std::size_t i = 0; i < length;)
        appendUtf16(out, decodeUtf8(text, length, i));
    return out;
}

std::string utf16ToUtf8(const char16_t* units, std::size_t length)
{
    std::string out;
    // Just a first guess: a single unit such as U+20AC takes three bytes, so the string may still
    // grow.
    out.reserve(length);
    for (std::size_t i = 0; i < length;)
        appendUtf8(out, decodeUtf16(units, length, i));
    return out;
}

std::size_t utf16Length(const char* text, std::size_t length)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < length;)
        units += decodeUtf8(text, length, i) > 0xFFFF ? 2 : 1;
    return units;
}

std::size_t countCharacters(const char* text, std::size_t length)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i)
        n += !isContinuationByte(text[i]);
    return n;
}

std::size_t characterStart(const char* text, std::size_t length, std::size_t at)
{
    at = at < length ? at : length;
    while (at > 0 && at < length && isContinuationByte(text[at]))
        --at;
    return at;
}

} // namespace utf
