// UTF-8 encoding and validation, and UTF-16 surrogate helpers. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>

// The UTF-8 bytes of one code point; empty for code points from 0x110000 up. Surrogate code points
// are encoded like any other three-byte code point.
std::string to_utf8(uint32_t codePoint);

// True when every sequence is complete, no continuation byte stands alone, no form is overlong and
// no lead byte is 0xF8 or above. Encoded surrogates and four-byte values above U+10FFFF pass.
bool is_valid_utf8(const std::string& s);
bool check_is_valid_utf8(const std::string& s);

// 1 for a high (leading) surrogate, 2 for a low (trailing) one, 0 for any other code unit.
int is_surrogate_pair(uint16_t unit);

// The code point of a high/low pair; meaningless for units that are not such a pair.
uint32_t decode_surrogate_pair(uint16_t high, uint16_t low);
