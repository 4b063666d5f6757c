// The nine-slice sprite: a picture (a file, a rectangle of it, a sprite frame or a batch node's
// texture) cut by its cap insets into nine parts. Corners keep their size, edges stretch along
// their side and the centre stretches (or repeats) to fill any content size; the parts share their
// edges exactly, so no seam shows at any scale. Colour and opacity tint every part.
// Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/render/RenderTypes.h"

#include <vector>

namespace engine {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;

class NineSliceSprite : public Node {
public:
    // Cap insets are the centre part's rectangle in points of the picture (origin at its top left);
    // a zero rectangle means the middle third each way. All create functions return autoreleased
    // sprites, null when the picture cannot be had.
    static NineSliceSprite* create();
    static NineSliceSprite* create(const char* file, const Rect& rect, const Rect& capInsets);
    static NineSliceSprite* create(const char* file, const Rect& rect);
    static NineSliceSprite* create(const Rect& capInsets, const char* file);
    static NineSliceSprite* create(const char* file);
    static NineSliceSprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    static NineSliceSprite* createWithSpriteFrame(SpriteFrame* frame);
    static NineSliceSprite* createWithSpriteFrameName(const char* name, const Rect& capInsets);
    static NineSliceSprite* createWithSpriteFrameName(const char* name);
    static NineSliceSprite* createWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets);
    NineSliceSprite();
    ~NineSliceSprite() override;

    bool init() override;
    bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated, const Rect& capInsets);
    bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets);
    bool initWithFile(const char* file, const Rect& rect, const Rect& capInsets);
    bool initWithFile(const char* file, const Rect& rect);
    bool initWithFile(const Rect& capInsets, const char* file);
    bool initWithFile(const char* file);
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithSpriteFrameName(const char* name, const Rect& capInsets);
    bool initWithSpriteFrameName(const char* name);
    bool updateWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated, const Rect& capInsets);

    // A new autoreleased sprite of the same picture with other cap insets.
    NineSliceSprite* resizableSpriteWithCapInsets(const Rect& capInsets);

    // The content size is the drawn size; the preferred size is the same (kept for scripts).
    void setContentSize(const Size& size) override;
    void setContentSize(float width, float height) { setContentSize(Size(width, height)); }
    void setPreferredSize(const Size& size);
    void setPreferredSize(float width, float height) { setPreferredSize(Size(width, height)); }
    const Size& getPreferredSize() const { return preferredSize_; }
    const Size& getOriginalSize() const { return originalSize_; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return capInsets_; }

    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    // The centre part repeats at its own size instead of stretching.
    void setCentreRepeate(bool repeat);
    bool isCentreRepeate() const { return centreRepeat_; }

    virtual void setColor(const Color3B& color);
    virtual const Color3B& getColor() const { return color_; }
    virtual void setOpacity(GLubyte opacity);
    virtual GLubyte getOpacity() const { return opacity_; }
    virtual void setOpacityModifyRGB(bool modify);
    virtual bool isOpacityModifyRGB() const { return opacityModifyRGB_; }

    size_t quadCount() const { return quads_.size(); }
    void visit() override;
    void draw() override;

private:
    bool initWithPicture(Texture2D* texture, const Rect& rect, bool rotated, const Rect& capInsets);
    void layout();
    void updateColors();
    // Texture coordinates of a point of the picture (points from its top left).
    Tex2F texCoord(float fx, float fy) const;
    void addPart(float x1, float y1, float x2, float y2, float fx1, float fy1, float fx2, float fy2);

    RefPtr<Texture2D> texture_;
    RefPtr<SpriteFrame> frame_;
    Rect rect_;     // the picture in the texture, in points
    bool rotated_ = false;
    Rect capInsets_;
    Size originalSize_;
    Size preferredSize_;
    bool centreRepeat_ = false;
    Color3B color_;
    GLubyte opacity_ = 255;
    bool opacityModifyRGB_ = true;
    std::vector<V3F_C4B_T2F_Quad> quads_;
};

} // namespace engine
