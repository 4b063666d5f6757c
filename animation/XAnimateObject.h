// XAnimateObject: one record of the animation library — an animation's frame count, declared frame
// size, frame rate, display time and pause between repetitions. Scripts read and write the numeric
// fields; the name is the registry key, at most 31 bytes.
#pragma once

#include "engine/base/Object.h"

#include <cstddef>

class XAnimateLoader;

class XAnimateObject : public engine::Object {
public:
    static constexpr size_t kNameCapacity = 32;

    // Every number 0, the name empty, duration and delayTime -1.0 (none).
    XAnimateObject();

    char name[kNameCapacity];
    int FrameCount = 0;
    int Width = 0;
    int Height = 0;
    int Fps = 0;
    float duration;  // seconds an animated sprite shows the animation; -1.0: none
    float delayTime; // pause between repetitions in seconds; -1.0: none

private:
    friend class XAnimateLoader;
    // The registry's bookkeeping: entries naming this record, and whether the registry has taken
    // over the reference the record was created with (released when its last entry goes).
    unsigned registryEntries_ = 0;
    bool creationReferenceHeld_ = false;
};
