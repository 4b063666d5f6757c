// The UTF-8 / UTF-16 codec: round trips, surrogate pairs, and replacement of malformed input.
#include <gtest/gtest.h>

#include "util/utf_codec.h"

namespace {

// Drives the codec at three levels: whole-string conversions, appenders for one code point, and
// decoders that advance an index. Well-formed text must survive the trip in both directions, while
// malformed input turns into U+FFFD and so is checked in one direction only. The length function
// is compared with the converted string in the UTF-8 tables, so counting and converting cannot
// drift apart unnoticed.
TEST(UtfCodec, Utf8ToUtf16AndBack)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"x\xF0\x9F\x98\x80y", u"x\U0001F600y"}, // a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf::utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(utf::utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
        // The length is in UTF-16 units, not characters: "x", a four-byte emoji and "y" are 6
        // bytes, 3 characters and 4 units.
        EXPECT_EQ(utf::utf16Length(c.utf8), c.utf16.size()) << c.utf8;
    }
}

TEST(UtfCodec, MalformedUtf8BecomesOneReplacementPerByte)
{
    // A bad sequence gives up one byte at a time, so E2 82 at the end becomes two replacements
    // rather than one, and the "z" that cuts a sequence short is kept. The first literal is split
    // because "\x80b" would read the "b" as another hex digit.
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
        {"cut at the end", "cut\xE2\x82", u"cut\uFFFD\uFFFD"},
        {"cut by an ASCII byte", "\xE2\x82z", u"\uFFFD\uFFFDz"},
        {"overlong two bytes", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead byte 0xF8", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"0xFF", "\xFF", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf::utf8ToUtf16(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(utf::utf16Length(c.utf8), c.utf16.size()) << c.what;
    }
}

TEST(UtfCodec, LoneSurrogatesBecomeReplacements)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // A high surrogate without a low one after it uses up one unit only. In the last row the first
    // 0xD83D is therefore replaced, and the second still pairs with 0xDE00.
    struct Case {
        const char* what;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"lone high", std::u16string{u'a', 0xD800, u'b'}, "a" + fffd + "b"},
        {"high at the end", std::u16string{u'a', 0xDBFF}, "a" + fffd},
        {"lone low", std::u16string{0xDC00}, fffd},
        {"pair reversed", std::u16string{0xDE00, 0xD83D}, fffd + fffd},
        {"two highs then a low", std::u16string{0xD83D, 0xD83D, 0xDE00}, fffd + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf::utf16ToUtf8(c.utf16), c.utf8) << c.what;
}

TEST(UtfCodec, EncodingOneCodePoint)
{
    // Four bytes hold the longest form; the return value is the only length, and 0 means that the
    // value has no encoding.
    char bytes[4];
    EXPECT_EQ(utf::encodeUtf8(0x7F, bytes), 1);
    EXPECT_EQ(utf::encodeUtf8(0x7FF, bytes), 2);
    EXPECT_EQ(utf::encodeUtf8(0xD800, bytes), 3); // the raw encoder writes surrogates as they are
    EXPECT_EQ(utf::encodeUtf8(0x10FFFF, bytes), 4);
    EXPECT_EQ(utf::encodeUtf8(0x110000, bytes), 0);

    // The appenders never write what the decoders would refuse.
    std::string utf8;
    // Unlike encodeUtf8, which writes a surrogate as three bytes and refuses 0x110000, the
    // appender puts U+FFFD in place of both.
    utf::appendUtf8(utf8, 0xDC00);
    utf::appendUtf8(utf8, 0x110000);
    EXPECT_EQ(utf8, "\xEF\xBF\xBD\xEF\xBF\xBD");
    std::u16string utf16;
    utf::appendUtf16(utf16, 0xD800);
    utf::appendUtf16(utf16, 0x1F600);
    // The lone 0xD800 became one unit; 0x1F600 became the pair D83D DE00.
    EXPECT_EQ(utf16, (std::u16string{0xFFFD, 0xD83D, 0xDE00}));
}

TEST(UtfCodec, DecodersMoveByWhatTheyRead)
{
    // Two bytes for U+00E9, one stray FF and four for U+1F600, so the index must go 0, 2, 3, 7. It
    // carries over from call to call, and a bad byte has to move it as well or a decoding loop
    // would never end.
    const std::string text = "\xC3\xA9\xFF\xF0\x9F\x98\x80";
    size_t i = 0;
    EXPECT_EQ(utf::decodeUtf8(text.data(), text.size(), i), U'\u00E9');
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(utf::decodeUtf8(text.data(), text.size(), i), utf::kReplacement);
    EXPECT_EQ(i, 3u);
    EXPECT_EQ(utf::decodeUtf8(text.data(), text.size(), i), U'\U0001F600');
    EXPECT_EQ(i, 7u);

    // A pair moves the index by two units and the lone low surrogate by one.
    const std::u16string units{0xD83D, 0xDE00, 0xDC00};
    i = 0;
    EXPECT_EQ(utf::decodeUtf16(units.data(), units.size(), i), U'\U0001F600');
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(utf::decodeUtf16(units.data(), units.size(), i), utf::kReplacement);
    EXPECT_EQ(i, 3u);
}

} // namespace
