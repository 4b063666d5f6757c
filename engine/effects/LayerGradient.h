// The gradient layer: a coloured layer whose colour runs from a start colour and opacity to an end
// colour and opacity along a direction (by default from the top edge down). With compressed
// interpolation (the default) the corners reach the start and end colours exactly for every
// direction; without it every direction runs at the rate of a diagonal, so the edges of an
// axis-aligned gradient fall short of its colours. Game thread only.
#pragma once

#include "engine/nodes/LayerColor.h"

namespace engine {

class LayerGradient : public LayerColor {
public:
    // Return autoreleased layers, window-sized unless resized.
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Point& vector);
    bool init() override;
    bool initWithColor(const Color4B& start, const Color4B& end, const Point& vector);

    void setStartColor(const Color3B& color);
    const Color3B& getStartColor() const { return startColor_; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return endColor_; }
    void setStartOpacity(GLubyte opacity);
    GLubyte getStartOpacity() const { return startOpacity_; }
    void setEndOpacity(GLubyte opacity);
    GLubyte getEndOpacity() const { return endOpacity_; }
    // The direction from start to end; a zero vector keeps the previous one.
    void setVector(const Point& vector);
    const Point& getVector() const { return vector_; }
    void setCompressedInterpolation(bool compressed);
    bool isCompressedInterpolation() const { return compressedInterpolation_; }

protected:
    void updateColor() override;

private:
    Color3B startColor_, endColor_;
    GLubyte startOpacity_ = 255, endOpacity_ = 255;
    Point vector_ = Point(0, -1);
    bool compressedInterpolation_ = true;
};

} // namespace engine
