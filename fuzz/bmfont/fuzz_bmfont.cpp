// Fuzzes the ".fnt" reader: any bytes must give a font or a refusal without a crash or over-read; a
// font keeps the promises the labels draw by (page ids in range, page files named, glyph sizes and
// code points bounded), and writing it back and reading it again gives the same font.
#include "engine/text/BMFont.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string quoted(const std::string& s)
{
    // The reader's quoted values end at the next quote: a name with one cannot be written back.
    return "\"" + s + "\"";
}

std::string write(const engine::BMFontData& f)
{
    std::string out = "info face=" + quoted(f.face) + " size=" + std::to_string(f.size) + "\n";
    out += "common lineHeight=" + std::to_string(f.lineHeight) + " base=" + std::to_string(f.base) +
           " scaleW=" + std::to_string(f.scaleW) + " scaleH=" + std::to_string(f.scaleH) +
           " pages=" + std::to_string(f.pages.size()) + "\n";
    for (size_t i = 0; i < f.pages.size(); ++i)
        out += "page id=" + std::to_string(i) + " file=" + quoted(f.pages[i]) + "\n";
    for (const auto& [id, c] : f.chars)
        out += "char id=" + std::to_string(id) + " x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) +
               " width=" + std::to_string(c.width) + " height=" + std::to_string(c.height) +
               " xoffset=" + std::to_string(c.xOffset) + " yoffset=" + std::to_string(c.yOffset) +
               " xadvance=" + std::to_string(c.xAdvance) + " page=" + std::to_string(c.page) + "\n";
    for (const auto& [key, amount] : f.kernings)
        out += "kerning first=" + std::to_string(key >> 32) + " second=" + std::to_string(key & 0xFFFFFFFFu) +
               " amount=" + std::to_string(amount) + "\n";
    return out;
}

bool same(const engine::BMFontData& a, const engine::BMFontData& b)
{
    if (a.face != b.face || a.size != b.size || a.lineHeight != b.lineHeight || a.base != b.base ||
        a.scaleW != b.scaleW || a.scaleH != b.scaleH || a.pages != b.pages || a.kernings != b.kernings ||
        a.chars.size() != b.chars.size())
        return false;
    for (const auto& [id, c] : a.chars) {
        auto it = b.chars.find(id);
        if (it == b.chars.end())
            return false;
        const engine::BMFontChar& d = it->second;
        if (c.x != d.x || c.y != d.y || c.width != d.width || c.height != d.height || c.xOffset != d.xOffset ||
            c.yOffset != d.yOffset || c.xAdvance != d.xAdvance || c.page != d.page)
            return false;
    }
    return true;
}

bool writable(const std::string& s)
{
    return s.find_first_of("\"\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    engine::BMFontData font;
    std::string error;
    int skipped = 0;
    if (!engine::parseBMFont(reinterpret_cast<const char*>(data), size, font, error, &skipped)) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    if (font.pages.empty() || font.pages.size() > 64 || font.lineHeight <= 0 || skipped < 0)
        std::abort();
    for (const std::string& page : font.pages)
        if (page.empty())
            std::abort();
    for (const auto& [id, c] : font.chars) {
        if (id > 0x10FFFF || c.page < 0 || static_cast<size_t>(c.page) >= font.pages.size() || c.width < 0 ||
            c.height < 0 || c.width > 4096 || c.height > 4096 || c.x < 0 || c.y < 0)
            std::abort();
    }
    bool canWrite = writable(font.face);
    for (const std::string& page : font.pages)
        canWrite = canWrite && writable(page);
    if (!canWrite)
        return 0;
    std::string text = write(font);
    engine::BMFontData again;
    if (!engine::parseBMFont(text.data(), text.size(), again, error, &skipped) || !same(font, again))
        std::abort();
    return 0;
}
