// Types bound only for the tests of the binding pipeline.
#pragma once

struct FixedText {
    char name[8] = "";
    int count = 0;
    float ratio = 0;
};
