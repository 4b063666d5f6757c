// The coloured layer: a layer that fills its content rectangle with a colour and an opacity
// (straight alpha, blended with SRC_ALPHA by default). Game thread only.
#pragma once

#include "engine/nodes/Layer.h"
#include "engine/render/RenderTypes.h"

namespace engine {

class LayerColor : public Layer {
public:
    // Return autoreleased layers: window-sized, or width x height points.
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);

    LayerColor();
    // Colour and opacity are the node's (Node::setColor, setOpacity); the layer fills with the
    // displayed pair.
    void setBlendFunc(const BlendFunc& blend) { blendFunc_ = blend; }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);
    void setContentSize(const Size& size) override;

    void draw() override;

protected:
    // Sets the corner colours (bottom left, bottom right, top left, top right) from the displayed
    // colour and opacity.
    virtual void updateColor();
    void displayedColorChanged() override { updateColor(); }
    BlendFunc blendFunc_ = blendFuncStraight();
    GLfloat vertices_[8] = {};
    Color4F colors_[4];
};

} // namespace engine
