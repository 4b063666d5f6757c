// TrueType labels: layout of UTF-8 text into atlas quads.
#include "engine/text/LabelTTF.h"

#include "engine/base/Log.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/LineBreaker.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/Texture2D.h"
#include "util/utf_codec.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Lays out the shown text as textured quads and draws them. Setters that affect shape or position
// store their value and call relayout(), which decodes the text, breaks it into lines in pixels,
// sizes the node and fills runs_. Colour and opacity changes go through updateColors(), which only
// rewrites the vertex colours. Both paths tell picture_ that the glyphs changed, or draw() could
// go on showing an outdated cached picture. draw() hands picture_ a way to queue the glyph quads
// and a way to measure them.
void decode(const std::string& text, std::vector<char32_t>& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();) {
        // Decoding moves i past the bytes it consumed, hence the loop without an increment. Zeros
        // are dropped, and the line breaker can therefore use 0 for "no previous character".
        char32_t cp = utf::decodeUtf8(text.data(), text.size(), i);
        if (cp != 0)
            out.push_back(cp);
    }
}

// Alignments outside the enumeration (a script may pass any number) become the first one.
TextAlignment knownAlignment(TextAlignment a)
{
    return a == kTextAlignmentCenter || a == kTextAlignmentRight ? a : kTextAlignmentLeft;
}

VerticalTextAlignment knownAlignment(VerticalTextAlignment a)
{
    return a == kVerticalTextAlignmentCenter || a == kVerticalTextAlignmentBottom ? a : kVerticalTextAlignmentTop;
}


// The layout's scratch storage is kept for texts up to this many characters.
constexpr size_t kScratchKept = 4096;

} // namespace

LabelTTF* LabelTTF::create()
{
    return createWith<LabelTTF>([](LabelTTF* l) { return l->init(); });
}

LabelTTF* LabelTTF::create(const char* text, const char* fontName, float fontSize)
{
    return createWith<LabelTTF>([&](LabelTTF* l) { return l->initWithString(text, fontName, fontSize); });
}

LabelTTF* LabelTTF::create(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                           TextAlignment hAlignment)
{
    return createWith<LabelTTF>([&](LabelTTF* l) {
        return l->initWithString(text, fontName, fontSize, dimensions, hAlignment, kVerticalTextAlignmentTop);
    });
}

LabelTTF* LabelTTF::create(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                           TextAlignment hAlignment, VerticalTextAlignment vAlignment)
{
    return createWith<LabelTTF>([&](LabelTTF* l) {
        return l->initWithString(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
    });
}

LabelTTF::LabelTTF() = default;
LabelTTF::~LabelTTF() = default;

bool LabelTTF::init()
{
    // Laying out the empty text still matters: it gives the node the height of one line.
    return initWithString("", "DejaVu Sans", 12);
}

bool LabelTTF::initWithString(const char* text, const char* fontName, float fontSize)
{
    return initWithString(text, fontName, fontSize, Size(), kTextAlignmentCenter, kVerticalTextAlignmentTop);
}

bool LabelTTF::initWithString(const char* text, const char* fontName, float fontSize, const Size& dimensions,
                              TextAlignment hAlignment, VerticalTextAlignment vAlignment)
{
    anchorPoint_ = Point();
    setAnchorPoint(Point(0.5f, 0.5f));
    fontName_ = fontName ? fontName : "";
    // fontName_ keeps the name that was asked for even when the default face stands in for it, so
    // getFontName() does not tell which face is used.
    face_ = FontLibrary::getInstance().faceFor(fontName_);
    if (!face_) {
        face_ = FontLibrary::getInstance().defaultFace();
        if (!face_)
            return false;
    }
    // NaN fails the comparison and infinity fails isfinite, so both become 12, as do zero and
    // negative sizes.
    fontSize_ = fontSize > 0 && std::isfinite(fontSize) ? fontSize : 12;
    dimensions_ = dimensions;
    hAlignment_ = knownAlignment(hAlignment);
    vAlignment_ = knownAlignment(vAlignment);
    text_ = text ? text : "";
    // Calls showText() rather than the virtual setString(), which the text field overrides to
    // replace its input text.
    showText(text_, color_);
    return true;
}

void LabelTTF::setString(const char* text)
{
    // The copy is taken before text_ changes, since the argument may be the pointer getString()
    // returned.
    std::string value = text ? text : "";
    // Both are compared because showText() can display something other than text_; an equal text_
    // alone does not prove that it is on screen.
    if (value == text_ && value == shown_)
        return;
    text_ = std::move(value);
    showText(text_, color_);
}

void LabelTTF::setFontName(const char* fontName)
{
    std::string name = fontName ? fontName : "";
    FontFace* face = FontLibrary::getInstance().faceFor(name);
    if (!face)
        return; // logged by the library; the label keeps its font
    fontName_ = name;
    face_ = face;
    relayout();
}

void LabelTTF::setFontSize(float size)
{
    // Written as a negation so that NaN is rejected too. The label then keeps its size, unlike in
    // initWithString(), which falls back to 12.
    if (!(size > 0) || !std::isfinite(size))
        return;
    fontSize_ = size;
    relayout();
}

void LabelTTF::setDimensions(const Size& dimensions)
{
    dimensions_ = dimensions;
    relayout();
}

void LabelTTF::setHorizontalAlignment(TextAlignment alignment)
{
    hAlignment_ = knownAlignment(alignment);
    relayout();
}

void LabelTTF::setVerticalAlignment(VerticalTextAlignment alignment)
{
    vAlignment_ = knownAlignment(alignment);
    relayout();
}

void LabelTTF::setColor(const Color3B& color)
{
    // Must be read before color_ is overwritten. Text shown in a colour of its own keeps it: with
    // grey shown over a white color_, setting red changes color_ only.
    bool followsColor = shownColor_ == color_;
    color_ = color;
    if (followsColor)
        shownColor_ = color;
    updateColors();
}

void LabelTTF::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    updateColors();
}

void LabelTTF::showText(const std::string& text, const Color3B& color)
{
    // text_ stays untouched here. The colour has to be stored before relayout(), which writes it
    // into each new quad.
    shown_ = text;
    shownColor_ = color;
    relayout();
}

size_t LabelTTF::glyphQuadCount() const
{
    size_t n = 0;
    for (const Run& run : runs_)
        n += run.quads.size();
    return n;
}

void LabelTTF::updateColors()
{
    // The cached picture holds the old tint, so it has to be marked outdated even though no quad
    // moves.
    picture_.changed();
    Color4B c(shownColor_.r, shownColor_.g, shownColor_.b, opacity_);
    for (Run& run : runs_)
        for (V3F_C4B_T2F_Quad& q : run.quads)
            q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = c;
}

void LabelTTF::relayout()
{
    picture_.changed();
    // The runs keep their storage: a label whose text changes every frame allocates nothing for
    // its quads once they have grown to its longest text.
    size_t usedRuns = 0;
    // Drops runs left over from a longer layout. Each way out that follows must call it, or draw()
    // would show old glyphs.
    auto finish = [&] { runs_.resize(usedRuns); };
    if (!face_) {
        finish();
        return;
    }
    // Layout works in surface pixels and divides by scale at the end: 12 points at scale 2 are
    // laid out at 24 pixels. The fallback to 1 keeps those divisions defined.
    const float scale = screen::contentScaleFactor() > 0 ? screen::contentScaleFactor() : 1;
    // Glyphs larger than an atlas page could not be kept: sizes stop at 1,000 pixels.
    const int pixelSize = std::clamp(static_cast<int>(std::lround(std::min(fontSize_ * scale, 1000.f))), 1, 1000);
    GlyphAtlas& atlas = GlyphAtlas::getInstance();
    // Scratch storage of the game thread, kept from one layout to the next.
    static std::vector<char32_t> cps;
    // Holds pointers to what atlas.glyph() returns, so these entries must stay in place until the
    // quads are built. Both vectors are shared by all labels; a nested layout would overwrite
    // them.
    static std::vector<const GlyphInfo*> glyphs;
    decode(shown_, cps);
    if (cps.size() > kMaxLaidOutGlyphs) {
        log(1, "label: text of %zu characters shown up to %zu", cps.size(), kMaxLaidOutGlyphs);
        cps.resize(kMaxLaidOutGlyphs);
    }

    // Break into lines of glyphs with pen positions, in pixels.
    const float maxWidth = dimensions_.width > 0 ? dimensions_.width * scale : 0;
    // With a width of 200 points at scale 2 the limit is 400 pixels, and a glyph may end at up to
    // 400.5 before it wraps. A limit of 0 turns wrapping off.
    LineBreaker breaker(maxWidth, 0.5f);
    glyphs.clear();
    for (char32_t cp : cps) {
        if (cp == '\n') {
            // A newline gets no entry in glyphs; the index 0 is never used, because the breaker
            // starts a line without placing anything.
            breaker.add(cp, 0, 0, true);
            continue;
        }
        const GlyphInfo& g = atlas.glyph(face_, cp, pixelSize);
        // Kerning is asked of face_ only when this glyph came from it, not from another face.
        // previous() is 0 at the start of a line, so the first glyph gets none.
        float kerning = breaker.previous() && g.face == face_ ? face_->kerning(breaker.previous(), cp, pixelSize) : 0;
        // glyphs.size() is the index this glyph is about to get, so add() has to come before
        // push_back().
        breaker.add(cp, glyphs.size(), g.advance, g.page < 0 && g.width == 0, kerning);
        glyphs.push_back(&g);
    }
    const std::vector<LineBreaker::Line>& lines = breaker.lines();
    std::vector<float> widths(lines.size(), 0);
    float widest = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        for (const LineBreaker::Placed& it : lines[li]) {
            const GlyphInfo& g = *glyphs[it.glyph];
            // Takes the ink's right edge when it reaches past the advance: at pen 50 with advance
            // 10, bearing 2 and width 11, the line is 63 wide, not 60.
            widths[li] = std::max(widths[li], it.x + std::max(g.advance, static_cast<float>(g.bearingX + g.width)));
        }
        widest = std::max(widest, widths[li]);
    }

    // Whole-pixel line height and ascender, together with the rounded top, put every baseline on a
    // whole pixel.
    const float lineHeight = std::ceil(face_->lineHeight(pixelSize));
    const float ascender = std::ceil(face_->ascender(pixelSize));
    const float textHeight = lineHeight * static_cast<float>(lines.size());
    // Each axis is settled on its own: a positive dimension is kept, otherwise the text decides. A
    // widest line of 101.3 pixels at scale 2 gives 51 points.
    Size content(dimensions_.width > 0 ? dimensions_.width : std::ceil(widest) / scale,
                 dimensions_.height > 0 ? dimensions_.height : textHeight / scale);
    if (shown_.empty() && dimensions_.height <= 0)
        content.height = lineHeight / scale; // an empty label keeps the height of one line
    setContentSize(content);

    const float boxWidth = content.width * scale;
    const float boxHeight = content.height * scale;
    float top = boxHeight; // in pixels from the bottom of the box
    // For a box of 100 and text of 40 pixels, top is 100, 70 or 40 for top, centre and bottom.
    // Text taller than the box sticks out; nothing is cut off here.
    if (vAlignment_ == kVerticalTextAlignmentCenter)
        top = boxHeight - (boxHeight - textHeight) / 2;
    else if (vAlignment_ == kVerticalTextAlignmentBottom)
        top = textHeight;
    top = std::round(top);

    Color4B color(shownColor_.r, shownColor_.g, shownColor_.b, opacity_);
    const float inv = 1.f / static_cast<float>(GlyphAtlas::kPageSize);
    for (size_t li = 0; li < lines.size(); ++li) {
        float startX = 0;
        // Rounded so that glyphs start on whole pixels: a 151-pixel line in a 200-pixel box starts
        // at 25.
        if (hAlignment_ == kTextAlignmentCenter)
            startX = std::round((boxWidth - widths[li]) / 2);
        else if (hAlignment_ == kTextAlignmentRight)
            startX = std::round(boxWidth - widths[li]);
        // y grows upwards, so later lines subtract more: top 70, ascender 19 and line height 24
        // give baselines 51, 27 and so on.
        const float baseline = top - ascender - lineHeight * static_cast<float>(li);
        for (const LineBreaker::Placed& it : lines[li]) {
            const GlyphInfo& g = *glyphs[it.glyph];
            // Without an atlas page there is nothing to draw; the glyph's advance is already part
            // of the positions after it.
            if (g.page < 0)
                continue;
            float x1 = (startX + std::round(it.x) + static_cast<float>(g.bearingX)) / scale;
            float y2 = (baseline + static_cast<float>(g.bearingY)) / scale;
            float x2 = x1 + static_cast<float>(g.width) / scale;
            float y1 = y2 - static_cast<float>(g.height) / scale;
            float u1 = static_cast<float>(g.x) * inv, u2 = static_cast<float>(g.x + g.width) * inv;
            // v1 is the glyph's upper edge in the atlas and belongs to the top corners, although
            // y2 is the larger y.
            float v1 = static_cast<float>(g.y) * inv, v2 = static_cast<float>(g.y + g.height) * inv;
            V3F_C4B_T2F_Quad q;
            q.tl.vertices = {x1, y2, 0};
            q.bl.vertices = {x1, y1, 0};
            q.tr.vertices = {x2, y2, 0};
            q.br.vertices = {x2, y1, 0};
            q.tl.texCoords = {u1, v1};
            q.bl.texCoords = {u1, v2};
            q.tr.texCoords = {u2, v1};
            q.br.texCoords = {u2, v2};
            q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = color;
            // A run covers consecutive glyphs of one page, which keeps text order: pages 0, 0, 1,
            // 0 make three runs.
            if (usedRuns == 0 || runs_[usedRuns - 1].page != g.page) {
                if (usedRuns == runs_.size())
                    runs_.push_back({g.page, {}});
                runs_[usedRuns].page = g.page;
                // Clearing keeps the capacity, which is what lets a reused run fill up without
                // allocating.
                runs_[usedRuns].quads.clear();
                ++usedRuns;
            }
            runs_[usedRuns - 1].quads.push_back(q);
        }
    }
    finish();
    if (cps.capacity() > kScratchKept) { // after a very long text
        // Swapping with an empty vector releases the memory, which clear() would not. Testing cps
        // is enough, as glyphs gets at most one entry per character.
        std::vector<char32_t>().swap(cps);
        std::vector<const GlyphInfo*>().swap(glyphs);
    }
}

void LabelTTF::draw()
{
    if (runs_.empty()) {
        picture_.skip();
        return;
    }
    // Comes before picture_.draw() because the glyph quads sample the atlas, whether they go to
    // the surface or into a new picture.
    GlyphAtlas::getInstance().flushUploads();
    picture_.draw([this] { drawGlyphs(); }, [this] {
        LabelPicture::Bounds b;
        for (const Run& run : runs_)
            for (const V3F_C4B_T2F_Quad& q : run.quads)
                b.add(q);
        return b;
    });
}

void LabelTTF::drawGlyphs()
{
    GlyphAtlas& atlas = GlyphAtlas::getInstance();
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTextureA8Color);
    for (const Run& run : runs_) {
        Texture2D* texture = atlas.pageTexture(run.page);
        // Only this run is left out when its page has no texture; the others still draw.
        if (!texture || !texture->getName())
            continue;
        QuadBatcher::getInstance().queueQuads(run.quads.data(), run.quads.size(), texture->getName(), program,
                                              blendFuncStraight());
    }
}

} // namespace engine
