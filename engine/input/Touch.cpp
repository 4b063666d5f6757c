// One finger on the screen.
#include "engine/input/Touch.h"

namespace engine {

// Shifts the current position to previous before storing the new one, in both coordinate systems.
void Touch::setTouchInfo(int id, const Point& viewLocation, const Point& location)
{
    id_ = id;
    if (!started_) {
        started_ = true;
        // Start and previous equal the first position, so the first delta is zero.
        startLocation_ = previousLocation_ = location;
        startViewLocation_ = previousViewLocation_ = viewLocation;
    } else {
        previousLocation_ = location_;
        previousViewLocation_ = viewLocation_;
    }
    location_ = location;
    viewLocation_ = viewLocation;
}

} // namespace engine
