// The motion streak: a ribbon that follows the node's position, `stroke` points wide, each of its
// points fading out over `fade` seconds. New points are taken once the node has moved at least
// `minSeg` points from the last one. The ribbon lies in the parent's space: the node's own
// rotation and scale do not turn it, and its children are not drawn. Textured along its length
// when a texture is given, plain colour otherwise. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/render/RenderTypes.h"

#include <vector>

namespace engine {

class Texture2D;

class MotionStreak : public Node {
public:
    // Return autoreleased streaks; null for a fade of 0 or less (or NaN). A texture file that cannot
    // be loaded leaves the streak untextured.
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, const char* textureFile);
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    void onEnter() override;
    void onExit() override;
    // Ages the points, drops the faded ones, and takes the node's position when it has moved enough.
    void update(float dt) override;
    // Forgets the ribbon.
    void reset();
    unsigned pointCount() const { return static_cast<unsigned>(points_.size()); }

    void setColor(const Color3B& color) { color_ = color; }
    const Color3B& getColor() const { return color_; }
    void tintWithColor(const Color3B& color) { color_ = color; }
    void setOpacity(GLubyte opacity) { opacity_ = opacity; }
    GLubyte getOpacity() const { return opacity_; }
    Texture2D* getTexture() const { return texture_.get(); }
    void setTexture(Texture2D* texture) { texture_ = texture; }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }
    void setBlendFunc(const BlendFunc& blend) { blendFunc_ = blend; }
    float getStroke() const { return stroke_; }
    void setStroke(float stroke) { stroke_ = stroke; }

    void visit() override;
    void draw() override;

private:
    struct StreakPoint {
        Point position;
        float age = 0;
    };
    struct Vertex {
        GLfloat x, y, z;
        Color4B color;
        GLfloat u, v;
    };

    std::vector<StreakPoint> points_; // oldest first
    std::vector<Vertex> vertices_;
    float fade_ = 1, minSeg_ = 0, stroke_ = 1;
    Color3B color_;
    GLubyte opacity_ = 255;
    RefPtr<Texture2D> texture_;
    BlendFunc blendFunc_ = blendFuncStraight();
};

} // namespace engine
