// Zooming the whole scene about the window centre: a projection delegate of the director that
// builds the usual 3D perspective with the eye distance multiplied by a process-wide factor.
// Install it on the director, switch the director to its custom projection, then change the
// factor with updateDirectorScaleFactor. Game thread only (the matrix stacks belong to it).
#pragma once

#include "engine/platform/Director.h"

// Multiplies the director's eye distance: 2 draws the scene at half size, 0.5 at double size.
// Starts at 1.0 and keeps its value for the process.
extern float _DirectorScaleFactor;

class XScaleDirectorDelegate : public engine::DirectorDelegate {
public:
    // A new delegate owned by nobody: it lives until the process ends (the director holds it by
    // plain pointer).
    static XScaleDirectorDelegate* create();

    // Projection: perspective of 60 degrees, the window's aspect, near 0.1, far 2 z; model-view:
    // looking from (w/2, h/2, z) at (w/2, h/2, 0), with z the eye distance times the factor.
    void updateProjection() override;
};

// Stores the factor, then rebuilds the projection through the director's delegate at once. With no
// delegate installed the factor is only stored (the director uses it once a delegate is set).
void updateDirectorScaleFactor(float factor);
