// The sprite: a node that draws a rectangle of a texture (in points), possibly a rotated or
// trimmed sheet frame, flipped, tinted by a colour and an opacity, with a blend function. It draws
// through the quad batcher: inside a sprite batch node many sprites of one texture become one
// draw call. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/Texture2D.h"

namespace engine {

class SpriteFrame;

class Sprite : public Node {
public:
    // Return autoreleased sprites, null when the texture or frame cannot be had.
    static Sprite* create();
    static Sprite* create(const char* filename);
    static Sprite* create(const char* filename, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const char* frameName);
    Sprite();
    ~Sprite() override;

    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const char* frameName);
    virtual bool initWithFile(const char* filename);
    virtual bool initWithFile(const char* filename, const Rect& rect);

    // The texture (retained). Setting one keeps the texture rectangle.
    virtual void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return texture_; }
    // The rectangle of the texture shown, in points; the content size becomes its size.
    void setTextureRect(const Rect& rect);
    // rotated: the rectangle is stored turned 90 degrees clockwise in the texture;
    // untrimmedSize: the content size (the frame's original size).
    void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return rect_; }
    bool isTextureRectRotated() const { return rectRotated_; }
    const Point& getOffsetPosition() const { return offsetPosition_; }

    // Shows a frame: its texture, rectangle, rotation, offset and original size.
    virtual void setDisplayFrame(SpriteFrame* frame);
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // An autoreleased frame of what is shown.
    SpriteFrame* displayFrame() const;
    // Shows frame `frameIndex` (0-based) of the animation cached under `animationName`.
    void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);

    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool isFlipX() const { return flipX_; }
    bool isFlipY() const { return flipY_; }

    // Colour and opacity are the node's (Node::setColor, setOpacity); the sprite draws the displayed
    // pair. With opacity-modifies-colour (the default for premultiplied textures) the vertex colour
    // is the colour times opacity / 255, as premultiplied alpha wants.
    virtual void setOpacityModifyRGB(bool modify);
    bool isOpacityModifyRGB() const { return opacityModifyRGB_; }

    void setBlendFunc(const BlendFunc& blend) { blendFunc_ = blend; }
    void setBlendFunc(GLenum src, GLenum dst) { blendFunc_ = BlendFunc(src, dst); }
    const BlendFunc& getBlendFunc() const { return blendFunc_; }

    // The program the sprite draws with (Node's member); the texture's default when none is set.
    ShaderProgram* getShaderProgram() const override;

    const V3F_C4B_T2F_Quad& getQuad() const { return quad_; }

    void draw() override;

protected:
    void updateColor();
    void displayedColorChanged() override { updateColor(); }
    void setTextureCoords(const Rect& rectInPoints);
    void setVertexRect(const Rect& rect) { rect_ = rect; }
    void updateBlendFunc();
    void updateQuadVertices();

    RefPtr<Texture2D> texture_;
    V3F_C4B_T2F_Quad quad_;
    Rect rect_;
    bool rectRotated_ = false;
    Point offsetPosition_;
    Point unflippedOffsetPositionFromCenter_;
    bool flipX_ = false;
    bool flipY_ = false;
    bool opacityModifyRGB_ = true;
    BlendFunc blendFunc_;
};

} // namespace engine
