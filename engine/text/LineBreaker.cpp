// The line breaker shared by the TTF and bitmap-font labels.
#include "engine/text/LineBreaker.h"

namespace engine {

LineBreaker::LineBreaker(float maxWidth, float slack) : maxWidth_(maxWidth), slack_(slack) {}

bool LineBreaker::breaksAnywhere(char32_t cp)
{
    // CJK ideographs, kana, hangul, compatibility ideographs, fullwidth forms, supplementary ideographs.
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

void LineBreaker::add(char32_t cp, std::size_t glyph, float advance, bool blank, float kerning)
{
    if (cp == '\n') {
        lines_.emplace_back();
        pen_ = 0;
        breakAt_ = 0;
        previous_ = 0;
        return;
    }
    pen_ += kerning;
    if (maxWidth_ > 0 && !lines_.back().empty() && cp != ' ' && pen_ + advance > maxWidth_ + slack_)
        wrap();
    lines_.back().push_back({glyph, pen_, blank});
    pen_ += advance;
    if (cp == ' ' || breaksAnywhere(cp))
        breakAt_ = lines_.back().size();
    previous_ = cp;
}

// Moves what follows the last break opportunity (or nothing, when there is none) to a new line;
// blanks at the end of the broken line and at the start of the new one take no room.
void LineBreaker::wrap()
{
    Line& line = lines_.back();
    std::size_t cut = breakAt_ > 0 ? breakAt_ : line.size();
    float shift = cut < line.size() ? line[cut].x : pen_;
    Line next;
    for (std::size_t i = cut; i < line.size(); ++i)
        next.push_back({line[i].glyph, line[i].x - shift, line[i].blank});
    line.resize(cut);
    while (!line.empty() && line.back().blank)
        line.pop_back();
    pen_ -= shift;
    while (!next.empty() && next.front().blank) {
        float drop = next.size() > 1 ? next[1].x : pen_;
        next.erase(next.begin());
        for (Placed& p : next)
            p.x -= drop;
        pen_ -= drop;
    }
    lines_.push_back(std::move(next));
    breakAt_ = 0;
}

} // namespace engine
