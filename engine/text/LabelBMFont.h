// The bitmap-font label: UTF-8 text drawn from the glyph pictures of a ".fnt" description and its
// page pictures (found beside the description), with kerning, an optional width that wraps words,
// alignment of its lines, colour and opacity. The page pictures are textures of the texture cache,
// so they come back after a context loss with the cache. Game thread only.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/text/BMFont.h"
#include "engine/text/LabelCache.h"
#include "engine/text/LabelTTF.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Texture2D;

class LabelBMFont : public Node {
public:
    // Autoreleased; null (logged) when the description is missing or unusable or a page picture
    // cannot be loaded.
    static LabelBMFont* create(const char* text, const char* fntFile);
    static LabelBMFont* create(const char* text, const char* fntFile, float width, TextAlignment alignment);
    LabelBMFont();
    ~LabelBMFont() override;

    bool initWithString(const char* text, const char* fntFile, float width, TextAlignment alignment);

    virtual void setString(const char* text);
    virtual const char* getString() const { return text_.c_str(); }
    const char* getFntFile() const { return fntFile_.c_str(); }
    void setWidth(float width);
    void setAlignment(TextAlignment alignment);

    virtual void setColor(const Color3B& color);
    virtual const Color3B& getColor() const { return color_; }
    virtual void setOpacity(GLubyte opacity);
    virtual GLubyte getOpacity() const { return opacity_; }

    size_t glyphQuadCount() const { return quads_.size(); }
    // Whether the last draw was one quad from the label cache (see LabelCache.h).
    bool drawnFromCache() const { return picture_.drawnFromCache(); }
    void draw() override;

    // Forgets the parsed descriptions (they are kept by file name).
    static void purgeCachedData();

private:
    void relayout();
    void updateColors();
    void drawGlyphs();

    std::string text_;
    std::string fntFile_;
    std::shared_ptr<const BMFontData> font_;
    std::vector<RefPtr<Texture2D>> pages_;
    float width_ = 0;
    TextAlignment alignment_ = kTextAlignmentLeft;
    Color3B color_;
    GLubyte opacity_ = 255;
    std::vector<V3F_C4B_T2F_Quad> quads_;
    std::vector<int> quadPages_;
    LabelPicture picture_;
};

} // namespace engine
