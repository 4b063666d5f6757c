// Digit counting and the string hash.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "util/number_helpers.h"

namespace {

TEST(NumberHelpers, NumberLengthCountsDigitsAndSign)
{
    struct Case {
        int n;
        int length;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {-7, 2}, {-10, 3}, {12345, 5}, {INT_MAX, 10}, {INT_MIN, 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(getNumberLength(c.n), c.length) << c.n;
        EXPECT_EQ(getNumberLength(c.n), static_cast<int>(std::to_string(c.n).size()));
    }
}

TEST(NumberHelpers, HashStringKnownValuesAndZeroBytes)
{
    EXPECT_EQ(hashString("abc", 3), 0x3025C847u);
    EXPECT_EQ(hashString("", 0), 0u);
    // Bytes past a zero byte count, and bytes are taken as unsigned.
    EXPECT_NE(hashString("a\0b", 3), hashString("a\0c", 3));
    EXPECT_NE(hashString("a\0b", 3), hashString("a", 1));
    uint32_t h = 0xFFu;
    EXPECT_EQ(hashString("\xFF", 1), h ^ (h >> 16));
}

} // namespace
