// Shelf packing of label pictures into RGBA pages with framebuffers.
#include "engine/text/LabelCache.h"

#include "engine/base/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/ShaderCache.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Slot heights go up in steps, so that a label that grew by a pixel finds its shelf again.
int shelfHeightFor(int height)
{
    return (height + 3) & ~3;
}

bool enabled = true;

// Labels are cached once they were drawn the same way this many times running.
constexpr int kDrawsBeforeCaching = 2;

// Sub-pixel offsets this close are the same placement (the rounding of the transforms of a label
// moved by whole pixels); far below the rasteriser's 1/256 pixel grid.
bool samePlacement(float scale, float fracX, float fracY, float scale2, float fracX2, float fracY2)
{
    constexpr float kClose = 1.f / 4096;
    return scale == scale2 && std::fabs(fracX - fracX2) < kClose && std::fabs(fracY - fracY2) < kClose;
}

} // namespace

LabelCache& LabelCache::getInstance()
{
    static LabelCache* cache = new LabelCache(); // labels released at exit still give their slots back
    return *cache;
}

void LabelCache::setBudget(size_t bytes)
{
    budget_ = bytes;
    ++freed_;
    while (!pages_.empty() && bytesInUse() > budget_ && pages_.back()->slots == 0) {
        Page& page = *pages_.back();
        if (page.framebuffer)
            glDeleteFramebuffers(1, &page.framebuffer);
        if (page.texture)
            gl::deleteTexture(page.texture);
        pages_.pop_back();
    }
}

bool LabelCache::place(Page& page, int width, int height, Slot& slot)
{
    const int shelfHeight = shelfHeightFor(height);
    for (size_t i = 0; i < page.shelves.size(); ++i) {
        Shelf& shelf = page.shelves[i];
        if (shelf.height != shelfHeight)
            continue;
        for (size_t f = 0; f < shelf.free.size(); ++f) {
            auto [x, w] = shelf.free[f];
            if (w < width)
                continue;
            if (w == width)
                shelf.free.erase(shelf.free.begin() + static_cast<std::ptrdiff_t>(f));
            else
                shelf.free[f] = {x + width, w - width};
            slot = {0, static_cast<int>(i), x, shelf.y, width, height, generation_};
            return true;
        }
        if (kPageSize - shelf.end >= width) {
            slot = {0, static_cast<int>(i), shelf.end, shelf.y, width, height, generation_};
            shelf.end += width;
            return true;
        }
    }
    if (kPageSize - page.top < shelfHeight)
        return false;
    page.shelves.push_back({page.top, shelfHeight, width, {}});
    slot = {0, static_cast<int>(page.shelves.size() - 1), 0, page.top, width, height, generation_};
    page.top += shelfHeight;
    return true;
}

bool LabelCache::makeGLObjects(Page& page)
{
    GLuint previous = gl::boundTexture2D();
    glGenTextures(1, &page.texture);
    gl::bindTexture2D(page.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPageSize, kPageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::bindTexture2D(previous);
    GLint oldFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    glGenFramebuffers(1, &page.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, page.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, page.texture, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    if (!complete) {
        log(1, "label cache: no framebuffer for a page; labels draw their glyphs");
        glDeleteFramebuffers(1, &page.framebuffer);
        gl::deleteTexture(page.texture);
        page.framebuffer = page.texture = 0;
    }
    return complete;
}

LabelCache::Slot LabelCache::allocate(int width, int height)
{
    Slot slot;
    if (width <= 0 || height <= 0 || width > kPageSize || height > kPageSize)
        return {};
    for (size_t p = 0; p < pages_.size(); ++p) {
        if (!pages_[p]->texture)
            continue;
        if (place(*pages_[p], width, height, slot)) {
            slot.page = static_cast<int>(p);
            ++pages_[p]->slots;
            ++slotsInUse_;
            return slot;
        }
    }
    if (bytesInUse() + kPageBytes > budget_)
        return {};
    auto page = std::make_unique<Page>();
    if (!makeGLObjects(*page) || !place(*page, width, height, slot))
        return {};
    slot.page = static_cast<int>(pages_.size());
    ++page->slots;
    ++slotsInUse_;
    pages_.push_back(std::move(page));
    return slot;
}

void LabelCache::release(Slot& slot)
{
    if (!current(slot) || static_cast<size_t>(slot.page) >= pages_.size()) {
        slot = {};
        return;
    }
    Page& page = *pages_[static_cast<size_t>(slot.page)];
    --slotsInUse_;
    ++freed_;
    if (--page.slots == 0) {
        page.shelves.clear(); // an empty page starts over
        page.top = 0;
    } else {
        Shelf& shelf = page.shelves[static_cast<size_t>(slot.shelf)];
        if (slot.x + slot.width == shelf.end)
            shelf.end = slot.x;
        else
            shelf.free.push_back({slot.x, slot.width});
    }
    slot = {};
}

GLuint LabelCache::pageTexture(int page) const
{
    return page >= 0 && static_cast<size_t>(page) < pages_.size() ? pages_[static_cast<size_t>(page)]->texture : 0;
}

bool LabelCache::bindPageFramebuffer(int page)
{
    if (page < 0 || static_cast<size_t>(page) >= pages_.size() || !pages_[static_cast<size_t>(page)]->framebuffer)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, pages_[static_cast<size_t>(page)]->framebuffer);
    return true;
}

void LabelCache::forgetGLObjects()
{
    pages_.clear(); // the names died with the context
    slotsInUse_ = 0;
    ++generation_;
    ++freed_;
}

// ---- LabelPicture ----

void LabelPicture::setEnabled(bool on)
{
    enabled = on;
}

void LabelPicture::Bounds::add(const V3F_C4B_T2F_Quad& q)
{
    for (const V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
        minX = std::min(minX, v->vertices.x), maxX = std::max(maxX, v->vertices.x);
        minY = std::min(minY, v->vertices.y), maxY = std::max(maxY, v->vertices.y);
    }
}

bool LabelPicture::placement(Placement& out)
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

bool LabelPicture::render(const std::function<void()>& drawGlyphs, const Bounds& bounds, float s, float fracX,
                          float fracY)
{
    LabelCache& cache = LabelCache::getInstance();
    cache.release(slot_);
    if (noRoom_ && noRoomAt_ == cache.roomChanges() && noRoomVersion_ == version_)
        return false;
    // The glyphs' bounds in whole pixels from the label's whole-pixel origin: glyphs may reach
    // past the content box (bearings, descenders), the slot holds all of them.
    const float minX = bounds.minX, maxX = bounds.maxX, minY = bounds.minY, maxY = bounds.maxY;
    if (!(minX <= maxX) || !(minY <= maxY))
        return false;
    const int left = static_cast<int>(std::floor(minX * s + fracX)), right = static_cast<int>(std::ceil(maxX * s + fracX));
    const int bottom = static_cast<int>(std::floor(minY * s + fracY)), top = static_cast<int>(std::ceil(maxY * s + fracY));
    slot_ = cache.allocate(right - left, top - bottom);
    if (!slot_.valid()) {
        noRoom_ = true;
        noRoomAt_ = cache.roomChanges();
        noRoomVersion_ = version_;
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

void LabelPicture::drawQuad()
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

void LabelPicture::draw(const std::function<void()>& drawGlyphs, const std::function<Bounds()>& bounds,
                        bool cacheable)
{
    drawnFromCache_ = false;
    Placement where;
    if (!enabled || !cacheable || !placement(where)) {
        seenVersion_ = 0;
        drawGlyphs();
        return;
    }
    const float fracX = where.originX - std::floor(where.originX);
    const float fracY = where.originY - std::floor(where.originY);
    LabelCache& cache = LabelCache::getInstance();
    if (cache.current(slot_) && slotVersion_ == version_ &&
        samePlacement(slotScale_, slotFracX_, slotFracY_, where.scale, fracX, fracY)) {
        drawQuad();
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
    if (seenDraws_ >= kDrawsBeforeCaching && render(drawGlyphs, bounds(), where.scale, fracX, fracY)) {
        drawQuad();
        drawnFromCache_ = true;
        return;
    }
    drawGlyphs();
}

} // namespace engine
