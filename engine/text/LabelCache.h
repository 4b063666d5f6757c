// Pictures of labels that stopped changing: a label drawn the same way in two frames running is
// rendered once into a slot of a shared page (an RGBA texture with a framebuffer) and from then on
// drawn as one quad from it, so that many static labels are as cheap as as many sprites (and the
// labels of one page draw in one call).
//
// A slot holds the label's glyphs composed over transparent black with premultiplied alpha, at the
// label's sub-pixel offset on the surface; the quad is drawn at whole pixels with nearest
// filtering, so each surface pixel gets exactly the slot pixel the glyphs made. Only labels whose
// transform onto the surface is a translation with one scale on both axes use it (a rotated or
// unevenly scaled label resamples the atlas directly, as before). Pages are made up to a budget of
// texture memory; a label that finds no room draws its glyphs. After a context loss every slot is
// stale and labels render again into new pages. Game thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class LabelCache {
public:
    static LabelCache& getInstance();

    struct Slot {
        int page = -1;
        int shelf = -1;
        int x = 0, y = 0, width = 0, height = 0;
        uint32_t generation = 0;
        bool valid() const { return page >= 0; }
    };

    static constexpr int kPageSize = 1024;
    static constexpr size_t kPageBytes = static_cast<size_t>(kPageSize) * kPageSize * 4;
    static constexpr size_t kDefaultBudget = 4 * kPageBytes;

    // Bytes of texture the pages may take (whole pages); lowering it frees empty pages only.
    void setBudget(size_t bytes);
    size_t budget() const { return budget_; }
    size_t bytesInUse() const { return pages_.size() * kPageBytes; }
    size_t slotsInUse() const { return slotsInUse_; }

    // A slot of width x height pixels; an invalid slot when it is larger than a page or no page
    // within the budget has room.
    Slot allocate(int width, int height);
    // Gives the slot back (a stale or invalid one is ignored).
    void release(Slot& slot);
    // Whether the slot still holds what was rendered into it (not lost with the context).
    bool current(const Slot& slot) const { return slot.valid() && slot.generation == generation_; }

    // Changes whenever room may have been made (a slot given back, the budget or the context
    // changed): a label that found no room tries again only then.
    uint32_t roomChanges() const { return freed_; }

    GLuint pageTexture(int page) const;
    // Binds the page's framebuffer (the caller restores its own), or returns false when it cannot.
    bool bindPageFramebuffer(int page);

    // After the context was lost: every GL name is forgotten, every slot goes stale.
    void forgetGLObjects();

private:
    LabelCache() = default;
    struct Shelf {
        int y, height;
        int end = 0; // x where the next new slot goes
        std::vector<std::pair<int, int>> free; // freed spans (x, width) for slots of this shelf
    };
    struct Page {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        int top = 0; // y where the next shelf goes
        int slots = 0;
        std::vector<Shelf> shelves;
    };
    bool place(Page& page, int width, int height, Slot& slot);
    bool makeGLObjects(Page& page);

    std::vector<std::unique_ptr<Page>> pages_;
    size_t budget_ = kDefaultBudget;
    size_t slotsInUse_ = 0;
    uint32_t generation_ = 1;
    uint32_t freed_ = 0;
};

} // namespace engine
