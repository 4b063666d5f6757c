// The one UTF-8 / UTF-16 codec of the project: decode and encode one code point, and whole-text
// conversions between UTF-8 and UTF-16 with surrogate pairs. Malformed input never stops a
// conversion: each bad byte or lone surrogate becomes U+FFFD. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>

namespace utf {

constexpr char32_t kReplacement = 0xFFFD;

// Writes the UTF-8 bytes of `cp` to `out` and returns their count (1 to 4); 0 for code points from
// 0x110000 up. Surrogate code points are encoded like any other three-byte code point.
int encodeUtf8(char32_t cp, char out[4]);

// The code point of the UTF-8 sequence at text[i] (i < length); i moves past it. A byte that does
// not start a well-formed sequence (stray continuation byte, cut-short, overlong, an encoded
// surrogate, above U+10FFFF, lead byte 0xF8 or more) gives kReplacement and moves i by one byte.
char32_t decodeUtf8(const char* text, std::size_t length, std::size_t& i);

// The code point at units[i] (i < length); i moves past it. A high surrogate followed by a low one
// is one code point; any other surrogate gives kReplacement and moves i by one unit.
char32_t decodeUtf16(const char16_t* units, std::size_t length, std::size_t& i);

// Appends a code point; surrogates and values above U+10FFFF are appended as kReplacement.
void appendUtf8(std::string& out, char32_t cp);
void appendUtf16(std::u16string& out, char32_t cp);

std::u16string utf8ToUtf16(const char* text, std::size_t length);
inline std::u16string utf8ToUtf16(const std::string& text) { return utf8ToUtf16(text.data(), text.size()); }
std::string utf16ToUtf8(const char16_t* units, std::size_t length);
inline std::string utf16ToUtf8(const std::u16string& units) { return utf16ToUtf8(units.data(), units.size()); }

// Byte-level walks of UTF-8 text, for editing: a character is a byte that is not a continuation
// byte (0x80 to 0xBF) together with the continuation bytes after it.
inline bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The characters of the text: its bytes that are not continuation bytes.
std::size_t countCharacters(const char* text, std::size_t length);
inline std::size_t countCharacters(const std::string& text) { return countCharacters(text.data(), text.size()); }

// The start of the character that byte `at` belongs to (at <= length): back over continuation
// bytes, never before 0. A cut there never splits a character.
std::size_t characterStart(const char* text, std::size_t length, std::size_t at);

// The number of UTF-16 units that utf8ToUtf16 makes of the text, without making them.
std::size_t utf16Length(const char* text, std::size_t length);
inline std::size_t utf16Length(const std::string& text) { return utf16Length(text.data(), text.size()); }

} // namespace utf
