// The coloured layer.
#include "engine/nodes/LayerColor.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "engine/render/Screen.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"

namespace engine {

// Draws a rectangle of one colour, by default as large as the window. The creators all end in the
// three-argument initWithColor, which sets colour, opacity, blending and size. setContentSize
// keeps the corner positions and updateColor the corner colours, so draw only hands both arrays to
// GL.
LayerColor* LayerColor::create()
{
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color)
{
    return createWith<LayerColor>([&](LayerColor* layer) {
        layer->initWithColor(color);
        return true;
    });
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    return createWith<LayerColor>([&](LayerColor* layer) {
        layer->initWithColor(color, width, height);
        return true;
    });
}

bool LayerColor::init()
{
    Size size = screen::winSize();
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color)
{
    Size size = screen::winSize();
    return initWithColor(color, size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    // Runs before the settings below, so that they replace whatever the base class set up.
    Layer::init();
    realColor_ = Color3B(color.r, color.g, color.b);
    realOpacity_ = color.a;
    blendFunc_ = blendFuncStraight();
    setContentSize(Size(width, height));
    refreshDisplayedColor();
    return true;
}

LayerColor::LayerColor()
{
    // The layer's colour and opacity are its own fill and are not passed on to its children.
    cascadeColor_ = cascadeOpacity_ = false;
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, contentSize_.height));
}

void LayerColor::changeHeight(float height)
{
    setContentSize(Size(contentSize_.width, height));
}

void LayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(Size(width, height));
}

// The corners are rebuilt with each size change; a size of 30 by 20 ends at (30, 20).
void LayerColor::setContentSize(const Size& size)
{
    // bl, br, tl, tr as a triangle strip
    vertices_[0] = 0, vertices_[1] = 0;
    vertices_[2] = size.width, vertices_[3] = 0;
    vertices_[4] = 0, vertices_[5] = size.height;
    vertices_[6] = size.width, vertices_[7] = size.height;
    Layer::setContentSize(size);
}

void LayerColor::updateColor()
{
    // Bytes become 0 to 1, so an opacity of 51 gives 0.2. The colour is not multiplied by it,
    // which suits the straight blend function.
    for (Color4F& c : colors_)
        c = Color4F(displayedColor_.r / 255.f, displayedColor_.g / 255.f, displayedColor_.b / 255.f,
                    displayedOpacity_ / 255.f);
}

void LayerColor::draw()
{
    // Quads batched earlier must be drawn first, or they would land on top of this layer.
    QuadBatcher::getInstance().flush();
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionColor);
    if (!program)
        return;
    program->use();
    program->setUniformsForBuiltins();
    gl::enableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_Color);
    // With no buffer bound, GL reads the pointers below as addresses of the member arrays.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices_);
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, colors_);
    gl::blendFunc(blendFunc_.src, blendFunc_.dst);
    engine::render::countDrawCall();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace engine
