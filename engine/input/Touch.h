// One finger on the screen: its id and where it is, was and began, in points. "Location" is in GL
// coordinates (origin at the bottom left); "location in view" is the host's (origin at the top left).
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"

#include <vector>

namespace engine {

class Touch : public Object {
public:
    int getID() const { return id_; }
    Point getLocation() const { return location_; }
    Point getPreviousLocation() const { return previousLocation_; }
    Point getStartLocation() const { return startLocation_; }
    // location - previous location.
    Point getDelta() const { return location_ - previousLocation_; }
    Point getLocationInView() const { return viewLocation_; }
    Point getPreviousLocationInView() const { return previousViewLocation_; }
    Point getStartLocationInView() const { return startViewLocation_; }

    // The first call also sets the start and the previous location; later calls move the current
    // location to the previous one.
    void setTouchInfo(int id, const Point& viewLocation, const Point& location);

private:
    int id_ = 0;
    bool started_ = false;
    Point location_, previousLocation_, startLocation_;
    Point viewLocation_, previousViewLocation_, startViewLocation_;
};

// The touches of one event, in the order the host reported them.
using TouchList = std::vector<Touch*>;

} // namespace engine
