// Digit counting and a small string hash. Pure functions, any thread.
#pragma once

#include <cstdint>

// Number of characters in the decimal text of n, minus sign included: 1 for 0..9, 11 for INT32_MIN.
int getNumberLength(int n);

// h = h * 65599 + byte over `length` bytes (zero bytes included), then h ^ (h >> 16).
uint32_t hashString(const char* bytes, uint32_t length);
