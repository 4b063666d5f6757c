// Shelf packing of label pictures into RGBA pages with framebuffers.
#include "engine/text/LabelCache.h"

#include "engine/base/Log.h"
#include "engine/render/GLStateCache.h"

namespace engine {

namespace {

// Slot heights go up in steps, so that a label that grew by a pixel finds its shelf again.
int shelfHeightFor(int height)
{
    return (height + 3) & ~3;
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

} // namespace engine
