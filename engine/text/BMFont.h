// The reader of bitmap-font descriptions in the common text ".fnt" format: "info", "common",
// "page", "char" and "kerning" lines of key=value pairs (other lines are skipped). It checks what
// the drawing relies on: page ids below the page count, glyph rectangles of sane size, code points
// in the Unicode range. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

struct BMFontChar {
    int x = 0, y = 0, width = 0, height = 0;
    int xOffset = 0, yOffset = 0, xAdvance = 0;
    int page = 0;
};

struct BMFontData {
    std::string face;
    int size = 0;
    int lineHeight = 0;
    int base = 0;
    int scaleW = 0, scaleH = 0;
    std::vector<std::string> pages; // file names, indexed by page id
    std::map<char32_t, BMFontChar> chars;
    std::map<uint64_t, int> kernings; // (first << 32 | second) -> amount

    int kerning(char32_t first, char32_t second) const;
};

// Reads the description. False with `error` set when it is unusable (no common line, no page, a
// page id out of range, a missing page file name); bad single glyphs and kerning pairs are skipped
// and counted in `skipped`.
bool parseBMFont(const char* text, size_t length, BMFontData& out, std::string& error, int* skipped = nullptr);

} // namespace engine
