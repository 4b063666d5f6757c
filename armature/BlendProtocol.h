// What a drawable with a blend function offers (the armature is one).
#pragma once

#include "engine/render/RenderTypes.h"

namespace armature {

class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;
    virtual void setBlendFunc(const engine::BlendFunc& blend) = 0;
    virtual const engine::BlendFunc& getBlendFunc() const = 0;
};

} // namespace armature
