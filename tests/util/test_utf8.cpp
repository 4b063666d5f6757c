// UTF-8 encoding and validation, and surrogate helpers.
#include <gtest/gtest.h>

#include "util/utf8.h"

namespace {

// Checks the UTF-8 helpers with tables of edge values and one sweep that feeds the encoder's
// output to the validator. Strings are built from integer lists, so malformed sequences and a zero
// byte can be written directly and keep their full length. The tables also pin how lenient the
// helpers are: surrogates pass through both encoder and validator, and the validator judges the
// byte pattern rather than the upper limit of Unicode.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

TEST(Utf8, EncodesEachLengthClassAndNothingPastTheRange)
{
    // The rows sit on both sides of each length change: 0x7F/0x80, 0x7FF/0x800 and 0xFFFF/0x10000.
    // For 0x20AC the bits split as 0010 000010 101100, which gives E2 82 AC.
    struct Case {
        uint32_t cp;
        std::string expected;
    } cases[] = {
        {0x00, bytes({0x00})},
        {0x41, "A"},
        {0x7F, bytes({0x7F})},
        {0x80, bytes({0xC2, 0x80})},
        {0xE9, bytes({0xC3, 0xA9})},
        {0x7FF, bytes({0xDF, 0xBF})},
        {0x800, bytes({0xE0, 0xA0, 0x80})},
        {0x20AC, bytes({0xE2, 0x82, 0xAC})},
        {0xD800, bytes({0xED, 0xA0, 0x80})}, // surrogates encode like any 3-byte code point
        {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
        {0x10000, bytes({0xF0, 0x90, 0x80, 0x80})},
        {0x1F600, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {0x10FFFF, bytes({0xF4, 0x8F, 0xBF, 0xBF})},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_utf8(c.cp), c.expected) << std::hex << c.cp;
}

TEST(Utf8, EverythingItEncodesValidates)
{
    // Steps by 1 below 0x1000, which covers the one- and two-byte forms and the first three-byte
    // ones, then by 97 to keep the sweep short. The range includes surrogates, so it relies on the
    // validator letting them through.
    for (uint32_t cp = 0; cp < 0x110000; cp += (cp < 0x1000 ? 1 : 97))
        ASSERT_TRUE(is_valid_utf8(to_utf8(cp))) << std::hex << cp;
}

TEST(Utf8, ValidationAcceptsAndRejects)
{
    // Overlong means that the value fits a shorter form: F0 8F BF BF would decode to 0xFFFF, which
    // needs three bytes. F7 BF BF BF passes because it is a well-formed four-byte pattern,
    // although its value is 0x1FFFFF.
    struct Case {
        std::string s;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {bytes({0xC3, 0xA9}), true},
        {bytes({0xED, 0xA0, 0x80}), true},             // encoded surrogate is let through
        {bytes({0xF4, 0x90, 0x80, 0x80}), true},       // above U+10FFFF is let through
        {bytes({0xF7, 0xBF, 0xBF, 0xBF}), true},
        {bytes({'a', 0xC3, 0xA9, 'b'}), true},
        {bytes({0xC3}), false},                        // truncated
        {bytes({0xE2, 0x82}), false},
        {bytes({0xC0, 0x80}), false},                  // overlong 2-byte
        {bytes({0xC1, 0xBF}), false},
        {bytes({0xE0, 0x80, 0x80}), false},            // overlong 3-byte
        {bytes({0xE0, 0x9F, 0xBF}), false},
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},      // overlong 4-byte
        {bytes({0x80}), false},                        // stray continuation
        {bytes({0xC3, 0xA9, 0xA9}), false},
        {bytes({0xC3, 'a'}), false},                   // lead without continuation
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false},
        {bytes({0xFF}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.s), c.valid) << ::testing::PrintToString(c.s);
        // Both validators must give the same answer for each row.
        EXPECT_EQ(check_is_valid_utf8(c.s), c.valid);
    }
}

TEST(Utf8, SurrogateClassificationAndDecoding)
{
    // Kind 1 is a high surrogate, 2 a low one and 0 neither; the rows take both ends of each range
    // and the units just outside.
    struct Case {
        uint16_t unit;
        int kind;
    } cases[] = {{0xD7FF, 0}, {0xD800, 1}, {0xDBFF, 1}, {0xDC00, 2}, {0xDFFF, 2}, {0xE000, 0}, {0x0041, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(is_surrogate_pair(c.unit), c.kind) << std::hex << c.unit;

    // 0xD83D carries 0x3D and 0xDE00 carries 0x200, so the result is 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    EXPECT_EQ(decode_surrogate_pair(0xD83D, 0xDE00), 0x1F600u);
    EXPECT_EQ(decode_surrogate_pair(0xD800, 0xDC00), 0x10000u);
    EXPECT_EQ(decode_surrogate_pair(0xDBFF, 0xDFFF), 0x10FFFFu);
}

} // namespace
