// The sprite batch node.
#include "engine/nodes/SpriteBatchNode.h"

#include "engine/base/Containers.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

#include <algorithm>

namespace engine {

// Makes a node that holds one texture and has room reserved for its children; create loads the
// texture through the cache and passes it here, where null from a failed load ends in a null node.
SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, unsigned capacity)
{
    if (!texture)
        return nullptr;
    return createWith<SpriteBatchNode>([&](SpriteBatchNode* node) {
        node->initWithTexture(texture, capacity);
        return true;
    });
}

SpriteBatchNode* SpriteBatchNode::create(const char* filename, unsigned capacity)
{
    return createWithTexture(filename ? TextureCache::getInstance()->addImage(filename) : nullptr, capacity);
}

SpriteBatchNode::~SpriteBatchNode() = default;

bool SpriteBatchNode::initWithTexture(Texture2D* texture, unsigned capacity)
{
    // Only avoids reallocation while children are added; the cap keeps a huge hint from claiming
    // memory, and more children still fit.
    children_.reserve(std::min(capacity, kMaxReservedCapacity));
    setTexture(texture);
    return true;
}

void SpriteBatchNode::setTexture(Texture2D* texture)
{
    texture_ = texture;
}

} // namespace engine
