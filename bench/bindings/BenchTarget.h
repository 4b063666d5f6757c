// The native work behind the bound and the hand-written functions of the binding benchmark.
#pragma once

#include "engine/base/Geometry.h"

struct BenchTarget {
    void setPoint(const engine::Point& p) { sum += p.x + p.y; }
    void setThree(float a, float b, float c) { sum += a + b + c; }
    double sum = 0;
};

extern long benchCounter;
void benchTick();
