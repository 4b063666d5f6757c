// Types bound only for the tests of the binding pipeline.
#pragma once

#include <stdexcept>

struct FixedText {
    char name[8] = "";
    int count = 0;
    float ratio = 0;
    unsigned mask = 0;
    unsigned char level = 0;
    long long wide = 0;
    // Throws, for the test that C++ exceptions become Lua errors; returns its argument otherwise.
    int check(int value)
    {
        if (value < 0)
            throw std::runtime_error("negative value");
        return value;
    }
};
