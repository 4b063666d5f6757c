// The draw node: dots, segments with a width, and filled polygons with an outline, kept as
// coloured triangles in the node's own space and drawn together in one call. Colours are straight
// (not premultiplied) and blend with SRC_ALPHA by default; the node's colour and opacity tint
// everything it holds. Game thread with a current context.
#pragma once

#include "engine/nodes/Node.h"
#include "engine/render/RenderTypes.h"

#include <vector>

namespace engine {

class DrawNode : public Node {
public:
    // Returns an autoreleased, empty draw node.
    static DrawNode* create();

    // A filled circle.
    void drawDot(const Point& position, float radius, const Color4F& color);
    // A line `radius` thick on each side, with round ends.
    void drawSegment(const Point& from, const Point& to, float radius, const Color4F& color);
    // A polygon of `count` points (convex, in order), filled with `fillColor` and outlined
    // `borderWidth` thick on each side of its edges (no outline when the width is 0 or less).
    void drawPolygon(const Point* vertices, unsigned count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawPolygon(const std::vector<Point>& vertices, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor)
    {
        drawPolygon(vertices.data(), static_cast<unsigned>(vertices.size()), fillColor, borderWidth, borderColor);
    }
    // Forgets everything drawn.
    void clear();
    unsigned triangleCount() const { return static_cast<unsigned>(vertices_.size() / 3); }

    void setColor(const Color3B& color) { color_ = color; }
    const Color3B& getColor() const { return color_; }
    void setOpacity(GLubyte opacity) { opacity_ = opacity; }
    GLubyte getOpacity() const { return opacity_; }
    void setBlendFunc(const BlendFunc& blend) { blendFunc_ = blend; }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }

    void draw() override;

    // Draw calls of draw nodes since the last reset (for tests).
    static unsigned drawCallsSinceReset();
    static void resetDrawCalls();

private:
    struct Vertex {
        GLfloat x, y;
        Color4B color;
    };
    void triangle(const Point& a, const Point& b, const Point& c, const Color4F& color);

    std::vector<Vertex> vertices_;
    std::vector<Vertex> tinted_;
    Color3B color_;
    GLubyte opacity_ = 255;
    BlendFunc blendFunc_ = blendFuncStraight();
};

} // namespace engine
