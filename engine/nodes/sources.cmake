# Sources of engine/nodes: the tree, scenes and layers, sprites, frames and animations.
list(APPEND ENGINE_SOURCES
  nodes/Node.cpp
  nodes/Scene.cpp
  nodes/Layer.cpp
  nodes/SpriteFrame.cpp
  nodes/Sprite.cpp
  nodes/SpriteFrameCache.cpp
  nodes/SpriteBatchNode.cpp
  nodes/Animation.cpp
  nodes/AnimationCache.cpp
  nodes/LayerColor.cpp
  nodes/NodeActions.cpp
  nodes/RenderTexture.cpp
)
