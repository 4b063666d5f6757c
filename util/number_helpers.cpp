// Digit counting and string hash.
#include "util/number_helpers.h"

#include <algorithm>
#include <cstring>

int getNumberLength(int n)
{
    char text[32] = {0};
    int len = 0;
    // Work on the magnitude as unsigned so that INT32_MIN has one.
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    do {
        text[len++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0)
        text[len++] = '-';
    std::reverse(text, text + len);
    return static_cast<int>(std::strlen(text));
}

uint32_t hashString(const char* bytes, uint32_t length)
{
    uint32_t h = 0;
    for (uint32_t i = 0; i < length; ++i)
        h = h * 65599u + static_cast<unsigned char>(bytes[i]);
    return h ^ (h >> 16);
}
