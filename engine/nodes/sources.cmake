# Sources of engine/nodes.
list(APPEND ENGINE_SOURCES
  nodes/Node.cpp
  nodes/Scene.cpp
  nodes/Layer.cpp
)
list(APPEND ENGINE_SOURCES nodes/SpriteFrame.cpp nodes/Sprite.cpp nodes/SpriteFrameCache.cpp nodes/SpriteBatchNode.cpp nodes/Animation.cpp nodes/AnimationCache.cpp nodes/LayerColor.cpp)
