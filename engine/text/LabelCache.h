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
// stale and labels render again into new pages. Both label kinds use it through LabelPicture.
// Game thread only.
#pragma once

#include "engine/render/RenderTypes.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstddef>
#include <functional>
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

// One label's picture in the cache and what decides when it is drawn. The label calls changed()
// whenever its glyphs would look different and draw() to draw.
class LabelPicture {
public:
    LabelPicture() = default;
    ~LabelPicture() { LabelCache::getInstance().release(slot_); }
    LabelPicture(const LabelPicture&) = delete;
    LabelPicture& operator=(const LabelPicture&) = delete;

    // The label's glyphs in its own points, as far as they reach.
    struct Bounds {
        float minX = HUGE_VALF, minY = HUGE_VALF, maxX = -HUGE_VALF, maxY = -HUGE_VALF;
        void add(const V3F_C4B_T2F_Quad& q);
    };

    void changed() { ++version_; }
    // Draws the label under the current matrices: one quad from the picture when the label was
    // drawn the same way in the frame before (rendering the picture first when it has none), else
    // drawGlyphs(), which queues the glyph quads with the blend function of
    // blendFuncStraight() or blendFuncPremultiplied(). `cacheable` false: always the glyphs.
    void draw(const std::function<void()>& drawGlyphs, const std::function<Bounds()>& bounds, bool cacheable = true);
    // A frame in which the label drew nothing.
    void skip() { drawnFromCache_ = false; }
    bool drawnFromCache() const { return drawnFromCache_; }

    // Whether labels may be drawn from the cache at all (on by default; for comparisons).
    static void setEnabled(bool enabled);

private:
    // Where the label lands on the surface: window pixel = origin + local point * scale.
    struct Placement {
        float scale, originX, originY;
    };
    static bool placement(Placement& out);
    bool render(const std::function<void()>& drawGlyphs, const Bounds& bounds, float scale, float fracX, float fracY);
    void drawQuad();

    uint32_t version_ = 1; // bumped by every change of what the glyphs look like
    // What the last draw saw, to tell a label that stays the same.
    uint32_t seenVersion_ = 0;
    float seenScale_ = 0, seenFracX_ = 0, seenFracY_ = 0;
    int seenDraws_ = 0;
    // The picture and what it shows.
    LabelCache::Slot slot_;
    uint32_t slotVersion_ = 0;
    float slotScale_ = 0, slotFracX_ = 0, slotFracY_ = 0;
    int slotLeft_ = 0, slotBottom_ = 0; // its corner relative to the whole-pixel origin
    // No slot could be had at this room count of the cache for this version of the label: it
    // tries again when either changed.
    uint32_t noRoomAt_ = 0;
    uint32_t noRoomVersion_ = 0;
    bool noRoom_ = false;
    bool drawnFromCache_ = false;
};

} // namespace engine
