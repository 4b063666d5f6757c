// The line breaker of both label kinds: places glyphs on lines at pen positions, wrapping at a
// width after spaces and between CJK characters (such text has no spaces between words), or
// before a glyph when a line has no break opportunity.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class LineBreaker {
public:
    struct Placed {
        std::size_t glyph; // the caller's index of the glyph
        float x;           // pen position on its line
        bool blank;        // takes room but shows nothing (a space)
    };
    using Line = std::vector<Placed>;

    // maxWidth 0 or less: no wrapping. A glyph may overshoot the width by `slack`.
    explicit LineBreaker(float maxWidth, float slack = 0);

    // The code point placed last on the current line, 0 at a line's start: kerning pairs with it.
    char32_t previous() const { return previous_; }

    // "\n" starts a new line; any other code point is placed after `kerning` with its advance.
    void add(char32_t cp, std::size_t glyph, float advance, bool blank, float kerning = 0);

    const std::vector<Line>& lines() const { return lines_; }

    // Characters after which a line may break without a space.
    static bool breaksAnywhere(char32_t cp);

private:
    void wrap();

    std::vector<Line> lines_{1};
    float maxWidth_;
    float slack_;
    float pen_ = 0;
    std::size_t breakAt_ = 0; // items of the current line before a break opportunity; 0 = none
    char32_t previous_ = 0;
};

} // namespace engine
