// TrueType labels: layout of UTF-8 text into atlas quads.
#include "engine/text/LabelTTF.h"

#include "engine/base/Log.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/LineBreaker.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/Texture2D.h"
#include "util/utf_codec.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

void decode(const std::string& text, std::vector<char32_t>& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();) {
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

bool cacheEnabled = true;

// Labels are cached once they were drawn the same way this many times running.
constexpr int kDrawsBeforeCaching = 2;

// The layout's scratch storage is kept for texts up to this many characters.
constexpr size_t kScratchKept = 4096;

// Sub-pixel offsets this close are the same placement (the rounding of the transforms of a label
// moved by whole pixels); far below the rasteriser's 1/256 pixel grid.
bool samePlacement(float scale, float fracX, float fracY, float scale2, float fracX2, float fracY2)
{
    constexpr float kClose = 1.f / 4096;
    return scale == scale2 && std::fabs(fracX - fracX2) < kClose && std::fabs(fracY - fracY2) < kClose;
}

} // namespace

void LabelTTF::setCacheEnabled(bool enabled)
{
    cacheEnabled = enabled;
}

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
LabelTTF::~LabelTTF()
{
    LabelCache::getInstance().release(slot_);
}

bool LabelTTF::init()
{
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
    face_ = FontLibrary::getInstance().faceFor(fontName_);
    if (!face_) {
        face_ = FontLibrary::getInstance().defaultFace();
        if (!face_)
            return false;
    }
    fontSize_ = fontSize > 0 && std::isfinite(fontSize) ? fontSize : 12;
    dimensions_ = dimensions;
    hAlignment_ = knownAlignment(hAlignment);
    vAlignment_ = knownAlignment(vAlignment);
    text_ = text ? text : "";
    showText(text_, color_);
    return true;
}

void LabelTTF::setString(const char* text)
{
    std::string value = text ? text : "";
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
    ++version_;
    Color4B c(shownColor_.r, shownColor_.g, shownColor_.b, opacity_);
    for (Run& run : runs_)
        for (V3F_C4B_T2F_Quad& q : run.quads)
            q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = c;
}

void LabelTTF::relayout()
{
    ++version_;
    // The runs keep their storage: a label whose text changes every frame allocates nothing for
    // its quads once they have grown to its longest text.
    size_t usedRuns = 0;
    auto finish = [&] { runs_.resize(usedRuns); };
    if (!face_) {
        finish();
        return;
    }
    const float scale = screen::contentScaleFactor() > 0 ? screen::contentScaleFactor() : 1;
    // Glyphs larger than an atlas page could not be kept: sizes stop at 1,000 pixels.
    const int pixelSize = std::clamp(static_cast<int>(std::lround(std::min(fontSize_ * scale, 1000.f))), 1, 1000);
    GlyphAtlas& atlas = GlyphAtlas::getInstance();
    // Scratch storage of the game thread, kept from one layout to the next.
    static std::vector<char32_t> cps;
    static std::vector<const GlyphInfo*> glyphs;
    decode(shown_, cps);
    if (cps.size() > kMaxLaidOutGlyphs) {
        log(1, "label: text of %zu characters shown up to %zu", cps.size(), kMaxLaidOutGlyphs);
        cps.resize(kMaxLaidOutGlyphs);
    }

    // Break into lines of glyphs with pen positions, in pixels.
    const float maxWidth = dimensions_.width > 0 ? dimensions_.width * scale : 0;
    LineBreaker breaker(maxWidth, 0.5f);
    glyphs.clear();
    for (char32_t cp : cps) {
        if (cp == '\n') {
            breaker.add(cp, 0, 0, true);
            continue;
        }
        const GlyphInfo& g = atlas.glyph(face_, cp, pixelSize);
        float kerning = breaker.previous() && g.face == face_ ? face_->kerning(breaker.previous(), cp, pixelSize) : 0;
        breaker.add(cp, glyphs.size(), g.advance, g.page < 0 && g.width == 0, kerning);
        glyphs.push_back(&g);
    }
    const std::vector<LineBreaker::Line>& lines = breaker.lines();
    std::vector<float> widths(lines.size(), 0);
    float widest = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        for (const LineBreaker::Placed& it : lines[li]) {
            const GlyphInfo& g = *glyphs[it.glyph];
            widths[li] = std::max(widths[li], it.x + std::max(g.advance, static_cast<float>(g.bearingX + g.width)));
        }
        widest = std::max(widest, widths[li]);
    }

    const float lineHeight = std::ceil(face_->lineHeight(pixelSize));
    const float ascender = std::ceil(face_->ascender(pixelSize));
    const float textHeight = lineHeight * static_cast<float>(lines.size());
    Size content(dimensions_.width > 0 ? dimensions_.width : std::ceil(widest) / scale,
                 dimensions_.height > 0 ? dimensions_.height : textHeight / scale);
    if (shown_.empty() && dimensions_.height <= 0)
        content.height = lineHeight / scale; // an empty label keeps the height of one line
    setContentSize(content);

    const float boxWidth = content.width * scale;
    const float boxHeight = content.height * scale;
    float top = boxHeight; // in pixels from the bottom of the box
    if (vAlignment_ == kVerticalTextAlignmentCenter)
        top = boxHeight - (boxHeight - textHeight) / 2;
    else if (vAlignment_ == kVerticalTextAlignmentBottom)
        top = textHeight;
    top = std::round(top);

    Color4B color(shownColor_.r, shownColor_.g, shownColor_.b, opacity_);
    const float inv = 1.f / static_cast<float>(GlyphAtlas::kPageSize);
    for (size_t li = 0; li < lines.size(); ++li) {
        float startX = 0;
        if (hAlignment_ == kTextAlignmentCenter)
            startX = std::round((boxWidth - widths[li]) / 2);
        else if (hAlignment_ == kTextAlignmentRight)
            startX = std::round(boxWidth - widths[li]);
        const float baseline = top - ascender - lineHeight * static_cast<float>(li);
        for (const LineBreaker::Placed& it : lines[li]) {
            const GlyphInfo& g = *glyphs[it.glyph];
            if (g.page < 0)
                continue;
            float x1 = (startX + std::round(it.x) + static_cast<float>(g.bearingX)) / scale;
            float y2 = (baseline + static_cast<float>(g.bearingY)) / scale;
            float x2 = x1 + static_cast<float>(g.width) / scale;
            float y1 = y2 - static_cast<float>(g.height) / scale;
            float u1 = static_cast<float>(g.x) * inv, u2 = static_cast<float>(g.x + g.width) * inv;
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
            if (usedRuns == 0 || runs_[usedRuns - 1].page != g.page) {
                if (usedRuns == runs_.size())
                    runs_.push_back({g.page, {}});
                runs_[usedRuns].page = g.page;
                runs_[usedRuns].quads.clear();
                ++usedRuns;
            }
            runs_[usedRuns - 1].quads.push_back(q);
        }
    }
    finish();
    if (cps.capacity() > kScratchKept) { // after a very long text
        std::vector<char32_t>().swap(cps);
        std::vector<const GlyphInfo*>().swap(glyphs);
    }
}

bool LabelTTF::placement(Placement& out) const
{
    // local (x, y, 0) -> clip = m * (x, y, 0, 1); window = (clip / w + 1) * viewport / 2 + corner.
    const Mat4 mvp = MatrixStack::projection().top() * MatrixStack::modelView().top();
    const float* m = mvp.m;
    if (m[3] != 0 || m[7] != 0 || !(m[15] > 0))
        return false;
    // On the surface only: there the alpha left behind is not shown. Straight-alpha glyphs leave
    // coverage squared plus what was there times (1 - coverage) in a target's alpha, the cached
    // picture leaves the coverage itself (its colours are the same), and a render target's alpha
    // may be used later.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer != 0)
        return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float halfW = static_cast<float>(viewport[2]) / 2, halfH = static_cast<float>(viewport[3]) / 2;
    const float w = m[15];
    const float sx = m[0] / w * halfW, sy = m[5] / w * halfH;
    const float shearX = m[4] / w * halfW, shearY = m[1] / w * halfH;
    if (!(sx > 0) || std::fabs(sx - sy) > 1e-5f * sx || std::fabs(shearX) > 1e-6f * sx ||
        std::fabs(shearY) > 1e-6f * sx)
        return false;
    out.scale = sx;
    out.originX = (m[12] / w + 1) * halfW + static_cast<float>(viewport[0]);
    out.originY = (m[13] / w + 1) * halfH + static_cast<float>(viewport[1]);
    return std::isfinite(out.originX) && std::isfinite(out.originY) && std::isfinite(sx);
}

bool LabelTTF::renderIntoCache(const Placement& where, float fracX, float fracY)
{
    LabelCache& cache = LabelCache::getInstance();
    cache.release(slot_);
    if (noRoom_ && noRoomAt_ == cache.roomChanges())
        return false;
    // The glyphs' bounds in whole pixels from the label's whole-pixel origin: glyphs may reach
    // past the content box (bearings, descenders), the slot holds all of them.
    float minX = HUGE_VALF, minY = HUGE_VALF, maxX = -HUGE_VALF, maxY = -HUGE_VALF;
    for (const Run& run : runs_)
        for (const V3F_C4B_T2F_Quad& q : run.quads)
            for (const V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
                minX = std::min(minX, v->vertices.x), maxX = std::max(maxX, v->vertices.x);
                minY = std::min(minY, v->vertices.y), maxY = std::max(maxY, v->vertices.y);
            }
    const float s = where.scale;
    const int left = static_cast<int>(std::floor(minX * s + fracX)), right = static_cast<int>(std::ceil(maxX * s + fracX));
    const int bottom = static_cast<int>(std::floor(minY * s + fracY)), top = static_cast<int>(std::ceil(maxY * s + fracY));
    slot_ = cache.allocate(right - left, top - bottom);
    if (!slot_.valid()) {
        noRoom_ = true;
        noRoomAt_ = cache.roomChanges();
        return false;
    }
    noRoom_ = false;

    QuadBatcher& batcher = QuadBatcher::getInstance();
    batcher.flush(); // what is queued belongs to the current framebuffer
    GLint oldFramebuffer = 0, viewport[4], scissorBox[4];
    GLfloat clearColor[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (!cache.bindPageFramebuffer(slot_.page)) {
        cache.release(slot_);
        return false;
    }
    const int page = LabelCache::kPageSize;
    glViewport(0, 0, page, page);
    glEnable(GL_SCISSOR_TEST);
    glScissor(slot_.x, slot_.y, slot_.width, slot_.height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // Slot pixel = local point * scale + fraction - corner + slot position: the glyphs fall on
    // the same sub-pixel positions as on the surface.
    Mat4 toSlot = Mat4::identity();
    toSlot.m[0] = toSlot.m[5] = 2 * s / static_cast<float>(page);
    toSlot.m[12] = (fracX - static_cast<float>(left) + static_cast<float>(slot_.x)) * 2 / static_cast<float>(page) - 1;
    toSlot.m[13] = (fracY - static_cast<float>(bottom) + static_cast<float>(slot_.y)) * 2 / static_cast<float>(page) - 1;
    MatrixStack& projection = MatrixStack::projection();
    MatrixStack& modelView = MatrixStack::modelView();
    projection.push();
    projection.load(toSlot);
    modelView.push();
    modelView.loadIdentity();
    // Colour as on the surface (the same source-alpha products), alpha composed as coverage, so
    // the slot holds the glyphs premultiplied. The batcher asks for the blend function the state
    // cache already has, so the separate alpha factors set here stay for its draw.
    gl::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawGlyphs();
    batcher.flush();
    gl::blendResetToCache();
    modelView.pop();
    projection.pop();

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (!scissor)
        glDisable(GL_SCISSOR_TEST);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);

    slotVersion_ = version_;
    slotScale_ = s;
    slotFracX_ = fracX;
    slotFracY_ = fracY;
    slotLeft_ = left;
    slotBottom_ = bottom;
    return true;
}

void LabelTTF::drawCachedQuad()
{
    // Corners at whole surface pixels: (corner - fraction) / scale in the label's points.
    const float s = slotScale_;
    const float x1 = (static_cast<float>(slotLeft_) - slotFracX_) / s;
    const float x2 = (static_cast<float>(slotLeft_ + slot_.width) - slotFracX_) / s;
    const float y1 = (static_cast<float>(slotBottom_) - slotFracY_) / s;
    const float y2 = (static_cast<float>(slotBottom_ + slot_.height) - slotFracY_) / s;
    const float inv = 1.f / static_cast<float>(LabelCache::kPageSize);
    const float u1 = static_cast<float>(slot_.x) * inv, u2 = static_cast<float>(slot_.x + slot_.width) * inv;
    const float v1 = static_cast<float>(slot_.y) * inv, v2 = static_cast<float>(slot_.y + slot_.height) * inv;
    V3F_C4B_T2F_Quad q;
    q.bl.vertices = {x1, y1, 0};
    q.tl.vertices = {x1, y2, 0};
    q.br.vertices = {x2, y1, 0};
    q.tr.vertices = {x2, y2, 0};
    q.bl.texCoords = {u1, v1};
    q.tl.texCoords = {u1, v2};
    q.br.texCoords = {u2, v1};
    q.tr.texCoords = {u2, v2};
    q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = Color4B(255, 255, 255, 255);
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTextureColor);
    QuadBatcher::getInstance().queueQuads(&q, 1, LabelCache::getInstance().pageTexture(slot_.page), program,
                                          blendFuncPremultiplied());
}

void LabelTTF::draw()
{
    drawnFromCache_ = false;
    if (runs_.empty())
        return;
    GlyphAtlas::getInstance().flushUploads();
    Placement where;
    if (!cacheEnabled || !placement(where)) {
        seenVersion_ = 0;
        drawGlyphs();
        return;
    }
    const float fracX = where.originX - std::floor(where.originX);
    const float fracY = where.originY - std::floor(where.originY);
    LabelCache& cache = LabelCache::getInstance();
    if (cache.current(slot_) && slotVersion_ == version_ &&
        samePlacement(slotScale_, slotFracX_, slotFracY_, where.scale, fracX, fracY)) {
        drawCachedQuad();
        drawnFromCache_ = true;
        return;
    }
    cache.release(slot_); // out of date
    const bool same =
        seenVersion_ == version_ && samePlacement(seenScale_, seenFracX_, seenFracY_, where.scale, fracX, fracY);
    seenDraws_ = same ? seenDraws_ + 1 : 1;
    seenVersion_ = version_;
    seenScale_ = where.scale;
    seenFracX_ = fracX;
    seenFracY_ = fracY;
    if (seenDraws_ >= kDrawsBeforeCaching && renderIntoCache(where, fracX, fracY)) {
        drawCachedQuad();
        drawnFromCache_ = true;
        return;
    }
    drawGlyphs();
}

void LabelTTF::drawGlyphs()
{
    GlyphAtlas& atlas = GlyphAtlas::getInstance();
    ShaderProgram* program = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTextureA8Color);
    for (const Run& run : runs_) {
        Texture2D* texture = atlas.pageTexture(run.page);
        if (!texture || !texture->getName())
            continue;
        QuadBatcher::getInstance().queueQuads(run.quads.data(), run.quads.size(), texture->getName(), program,
                                              blendFuncStraight());
    }
}

} // namespace engine
