// Image utilities for scripts: pictures registered as named sprite frames, the frame a sprite shows,
// picture sizes, a pixel-exact hit test, a sprite masked by another, an outline (stroke) drawn into
// a render target, and shader programs for nodes. Game thread with the GL context current (the hit
// test, the mask and the stroke draw into off-screen targets).
#pragma once

#include "engine/base/Geometry.h"

namespace engine {
class Node;
class RenderTexture;
class Sprite;
class SpriteFrame;
class Texture2D;
} // namespace engine

// The frame called `name`, or a new one covering the whole picture `name` (loaded through the texture
// cache, added to the sprite-frame cache under `name`); null when the picture does not load.
engine::SpriteFrame* cacheImage(const char* name);
// A frame covering all of `texture`, added to the sprite-frame cache under `name` (replacing a frame
// of that name). Null for a null texture.
engine::SpriteFrame* cacheImage(const char* name, engine::Texture2D* texture);

// Makes `node`, when it is a sprite, show the cached frame `frameName`; nothing otherwise or when
// there is no such frame.
void setDisplayImageForSprite(engine::Node* node, const char* frameName);

// The bounding-box size of a sprite made of the frame `name`, else of the picture file `name`;
// (0, 0) when neither exists.
engine::Size getTextureSize(const char* name);
float getTextureWidth(const char* name);
float getTextureHeight(const char* name);

// Whether the sprite shows a pixel with non-zero alpha at `point`, given in the sprite's own scaled
// coordinates (origin at its lower-left corner, y upward). Measured by rendering the sprite with its
// children into a target of its scaled size and reading it back. A point outside that area, or a
// sprite of no area, is a miss.
bool isClickedOnNonTransparent(engine::Sprite* sprite, const engine::Point& point);

// `sprite` with `mask` cut out of it: where the mask is opaque the result is transparent. Both are
// drawn at their current positions into a target of the sprite's scaled size, whose sprite is
// returned (autoreleased with its target). Leaves the blend functions it needs on both sprites.
// Null when the area is empty.
engine::Sprite* maskedSpriteWithSprite(engine::Sprite* sprite, engine::Sprite* mask);

// An outline of `size` pixels around the sprite in the colour (r, g, b) and `opacity` (0 to 1), drawn
// into a new render target placed over the sprite (not added to any parent; autoreleased). The
// sprite is left as it was. Null when the target cannot be made.
engine::RenderTexture* createStroke(engine::Sprite* sprite, int size, float r, float g, float b, float opacity);

// Gives `node` the program made of the two shader files (attributes a_position 0, a_color 1,
// a_texCoord 2), compiled and linked once per pair of sources and then taken from the shader cache.
// A file that cannot be read or a program that does not compile or link is logged and leaves the
// node's program as it was.
void setShaderProgram(engine::Node* node, const char* vertexFile, const char* fragmentFile);
