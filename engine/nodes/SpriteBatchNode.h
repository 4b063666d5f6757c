// The sprite batch node: a node that groups sprites of one texture. Like every quad, its
// descendants draw through the quad batcher, so sprites of its texture, in drawing order, become a
// single draw call (up to 16384 quads). Children may be anything; a change of texture, program or
// blend function, or any other kind of drawing, only splits the batch. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/render/Texture2D.h"

namespace engine {

class SpriteBatchNode : public Node {
public:
    // Return autoreleased nodes; null when the texture cannot be had. capacity is a hint of the
    // number of children (at most kMaxReservedCapacity are reserved).
    static SpriteBatchNode* createWithTexture(Texture2D* texture, unsigned capacity = 29);
    static SpriteBatchNode* create(const char* filename, unsigned capacity = 29);
    SpriteBatchNode() = default;
    ~SpriteBatchNode() override;
    bool initWithTexture(Texture2D* texture, unsigned capacity);

    Texture2D* getTexture() const { return texture_; }
    void setTexture(Texture2D* texture);

private:
    RefPtr<Texture2D> texture_;
};

} // namespace engine
