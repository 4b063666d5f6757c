// The TrueType label: UTF-8 text drawn with a FreeType font (by file or family name) at a size, in
// an optional box (width wraps words; height aligns vertically), aligned left, centre or right,
// tinted by a colour and an opacity. Glyphs come from the shared glyph atlas, so labels of one atlas
// page draw in one call. Changing the text lays out this label again and nothing else.
// Game thread only.
#pragma once

#include "engine/nodes/Node.h"
#include "engine/render/RenderTypes.h"
#include "engine/text/LabelCache.h"

#include <string>
#include <vector>

namespace engine {

class FontFace;

// Fixed to int so that any number a script passes is a value of the type; the label draws values
// outside the enumeration as the first one.
enum TextAlignment : int {
    kTextAlignmentLeft = 0,
    kTextAlignmentCenter = 1,
    kTextAlignmentRight = 2,
};

enum VerticalTextAlignment : int {
    kVerticalTextAlignmentTop = 0,
    kVerticalTextAlignmentCenter = 1,
    kVerticalTextAlignmentBottom = 2,
};

class LabelTTF : public Node {
public:
    // Return autoreleased labels; null when no font can be had at all (not even the default).
    static LabelTTF* create();
    static LabelTTF* create(const char* text, const char* fontName, float fontSize);
    static LabelTTF* create(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                            TextAlignment hAlignment);
    static LabelTTF* create(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                            TextAlignment hAlignment, VerticalTextAlignment vAlignment);
    LabelTTF();
    ~LabelTTF() override;

    bool init() override;
    // A font that cannot be had is logged and the default font is used instead.
    bool initWithString(const char* text, const char* fontName, float fontSize);
    bool initWithString(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                        TextAlignment hAlignment, VerticalTextAlignment vAlignment = kVerticalTextAlignmentTop);

    // The text as UTF-8; invalid bytes show as U+FFFD, zero bytes are dropped. Null is "".
    virtual void setString(const char* text);
    virtual const char* getString() const { return text_.c_str(); }
    void setFontName(const char* fontName);
    const char* getFontName() const { return fontName_.c_str(); }
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    // (0, 0): as large as the text. A width wraps lines at words (CJK text at any character).
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return dimensions_; }
    void setHorizontalAlignment(TextAlignment alignment);
    TextAlignment getHorizontalAlignment() const { return hAlignment_; }
    void setVerticalAlignment(VerticalTextAlignment alignment);
    VerticalTextAlignment getVerticalAlignment() const { return vAlignment_; }

    virtual void setColor(const Color3B& color);
    virtual const Color3B& getColor() const { return color_; }
    virtual void setOpacity(GLubyte opacity);
    virtual GLubyte getOpacity() const { return opacity_; }

    // The number of glyph quads laid out (for tests and statistics).
    size_t glyphQuadCount() const;
    // Whether the last draw was one quad from the label cache (see LabelCache.h).
    bool drawnFromCache() const { return picture_.drawnFromCache(); }
    // Whether labels may be drawn from the cache at all (on by default; for comparisons).
    static void setCacheEnabled(bool enabled) { LabelPicture::setEnabled(enabled); }

    void draw() override;

    // Text longer than this many characters is laid out up to here only (logged once per text).
    static constexpr size_t kMaxLaidOutGlyphs = 100000;

protected:
    // What is shown and in which colour; the text field shows its placeholder through this.
    void showText(const std::string& text, const Color3B& color);
    void relayout();
    void updateColors();
    void drawGlyphs();

    std::string text_;
    std::string shown_;
    Color3B shownColor_;
    std::string fontName_;
    float fontSize_ = 12;
    Size dimensions_;
    TextAlignment hAlignment_ = kTextAlignmentCenter;
    VerticalTextAlignment vAlignment_ = kVerticalTextAlignmentTop;
    Color3B color_;
    GLubyte opacity_ = 255;
    FontFace* face_ = nullptr;

    struct Run {
        int page;
        std::vector<V3F_C4B_T2F_Quad> quads;
    };
    std::vector<Run> runs_;

    LabelPicture picture_;
};

} // namespace engine
