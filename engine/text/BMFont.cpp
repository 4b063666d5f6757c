// The ".fnt" reader.
#include "engine/text/BMFont.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// A file that asks for more than these limits is refused or has the entry skipped, so one bad
// number cannot make the reader allocate huge page lists or pass on absurd rectangles.
constexpr int kMaxPages = 64;
constexpr int kMaxGlyphSide = 4096;
constexpr long kMaxCodePoint = 0x10FFFF;

struct Fields {
    std::map<std::string, std::string> values;
    bool has(const char* key) const { return values.count(key) != 0; }
    // An integer field; `fallback` when it is missing or no number; clamped to a sane range.
    long number(const char* key, long fallback = 0) const
    {
        auto it = values.find(key);
        if (it == values.end())
            return fallback;
        // strtol reports overflow only through errno and never clears it, so a stale ERANGE from
        // earlier code would turn a good number into the fallback.
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(it->second.c_str(), &end, 10);
        // Only text with no leading digits counts as no number: "12px" gives 12, while "px" and an
        // empty value give the fallback. Overflow also gives the fallback instead of the clamped
        // value.
        if (end == it->second.c_str() || errno == ERANGE)
            return fallback;
        // The clamp keeps the result inside a 32-bit int, so the callers' casts from long lose
        // nothing.
        if (v > 1000000000L)
            v = 1000000000L;
        if (v < -1000000000L)
            v = -1000000000L;
        return v;
    }
    std::string text(const char* key) const
    {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

// Splits one line into its tag and key=value pairs; values may be quoted.
std::string parseLine(const char* p, const char* end, Fields& fields)
{
    // Carriage returns count as space, so lines that end in CR LF parse like lines that end in LF.
    auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
    };
    skipSpace();
    const char* tagStart = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
        ++p;
    std::string tag(tagStart, p);
    while (p < end) {
        skipSpace();
        const char* keyStart = p;
        while (p < end && *p != '=' && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        std::string key(keyStart, p);
        // A word without "=" is dropped and the scan goes on with the next word. The "=" must
        // touch its key: in "x = 5" nothing is stored for x.
        if (p >= end || *p != '=') {
            if (key.empty() && p < end)
                ++p;
            continue;
        }
        ++p; // '='
        std::string value;
        if (p < end && *p == '"') {
            ++p;
            const char* valueStart = p;
            // A quoted value may hold spaces, as in face="My Font". A missing closing quote makes
            // the value run to the end of the line, not into the next one.
            while (p < end && *p != '"')
                ++p;
            value.assign(valueStart, p);
            if (p < end)
                ++p;
        } else {
            const char* valueStart = p;
            while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
                ++p;
            value.assign(valueStart, p);
        }
        // A pair with an empty key is still consumed, so the scan moves past it, and a repeated
        // key keeps its last value.
        if (!key.empty())
            fields.values[key] = value;
    }
    return tag;
}

} // namespace

int BMFontData::kerning(char32_t first, char32_t second) const
{
    // The pair is ordered and packed as parseBMFont stores it: 65 then 86 gives 65 * 2^32 + 86, a
    // different key from 86 then 65. The cast comes before the shift because a 32-bit value cannot
    // be shifted by 32. An unlisted pair has no adjustment.
    auto it = kernings.find((static_cast<uint64_t>(first) << 32) | second);
    return it == kernings.end() ? 0 : it->second;
}

bool parseBMFont(const char* text, size_t length, BMFontData& out, std::string& error, int* skipped)
{
    // Old contents go first, so nothing of an earlier font survives. After a false return `out`
    // may be partly filled.
    out = BMFontData();
    int bad = 0;
    bool sawCommon = false;
    int pageCount = 0;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        // The search is bounded by the length, so the text needs no terminating zero and the last
        // line needs no newline.
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd)
            lineEnd = end;
        Fields f;
        std::string tag = parseLine(p, lineEnd, f);
        p = lineEnd < end ? lineEnd + 1 : end;
        if (tag == "info") {
            out.face = f.text("face");
            out.size = static_cast<int>(f.number("size"));
        } else if (tag == "common") {
            sawCommon = true;
            out.lineHeight = static_cast<int>(f.number("lineHeight"));
            out.base = static_cast<int>(f.number("base"));
            out.scaleW = static_cast<int>(f.number("scaleW"));
            out.scaleH = static_cast<int>(f.number("scaleH"));
            long pages = f.number("pages", 1);
            if (pages < 1 || pages > kMaxPages) {
                error = "page count " + std::to_string(pages) + " out of range";
                return false;
            }
            pageCount = static_cast<int>(pages);
            // Page names start empty, which is how the check after the loop finds pages that were
            // never named. A second common line would clear names already read.
            out.pages.assign(static_cast<size_t>(pageCount), std::string());
        } else if (tag == "page") {
            if (!sawCommon) {
                error = "page line before the common line";
                return false;
            }
            // A missing id becomes -1 and fails the range check, so it is not mistaken for page 0.
            long id = f.number("id", -1);
            if (id < 0 || id >= pageCount) {
                error = "page id " + std::to_string(id) + " out of range";
                return false;
            }
            out.pages[static_cast<size_t>(id)] = f.text("file");
        } else if (tag == "char") {
            long id = f.number("id", -1);
            BMFontChar c;
            c.x = static_cast<int>(f.number("x"));
            c.y = static_cast<int>(f.number("y"));
            c.width = static_cast<int>(f.number("width"));
            c.height = static_cast<int>(f.number("height"));
            c.xOffset = static_cast<int>(f.number("xoffset"));
            c.yOffset = static_cast<int>(f.number("yoffset"));
            c.xAdvance = static_cast<int>(f.number("xadvance"));
            c.page = static_cast<int>(f.number("page"));
            // The page is compared with the page count only once that count is known; glyphs read
            // earlier are kept for now and sorted out after the loop. A repeated id replaces the
            // earlier glyph.
            bool ok = id >= 0 && id <= kMaxCodePoint && c.x >= 0 && c.y >= 0 && c.width >= 0 && c.height >= 0 &&
                      c.width <= kMaxGlyphSide && c.height <= kMaxGlyphSide && c.x <= kMaxGlyphSide * 4 &&
                      c.y <= kMaxGlyphSide * 4 && c.xOffset > -kMaxGlyphSide && c.xOffset < kMaxGlyphSide &&
                      c.yOffset > -kMaxGlyphSide && c.yOffset < kMaxGlyphSide && c.xAdvance > -kMaxGlyphSide &&
                      c.xAdvance < kMaxGlyphSide && c.page >= 0 && (!sawCommon || c.page < pageCount);
            if (ok)
                out.chars[static_cast<char32_t>(id)] = c;
            else
                ++bad;
        } else if (tag == "kerning") {
            // Missing code points become -1 and the pair is skipped, while a missing amount is a
            // harmless 0.
            long first = f.number("first", -1), second = f.number("second", -1), amount = f.number("amount");
            if (first < 0 || first > kMaxCodePoint || second < 0 || second > kMaxCodePoint || amount <= -kMaxGlyphSide ||
                amount >= kMaxGlyphSide)
                ++bad;
            else
                out.kernings[(static_cast<uint64_t>(first) << 32) | static_cast<uint64_t>(second)] = static_cast<int>(amount);
        }
    }
    // Stored here for the line checks; the errors returned inside the loop leave the caller's
    // variable untouched.
    if (skipped)
        *skipped = bad;
    if (!sawCommon) {
        error = "no common line";
        return false;
    }
    for (size_t i = 0; i < out.pages.size(); ++i) {
        if (out.pages[i].empty()) {
            error = "page " + std::to_string(i) + " has no file";
            return false;
        }
    }
    // Glyphs of pages declared before the common line was read.
    for (auto it = out.chars.begin(); it != out.chars.end();) {
        if (it->second.page >= pageCount) {
            // Erasing returns the next entry, so the iterator advances by itself only in the other
            // branch. The count was already handed out above and has to be stored again.
            it = out.chars.erase(it);
            ++bad;
            if (skipped)
                *skipped = bad;
        } else {
            ++it;
        }
    }
    // The line height always ends up between 1 and 4096: a height of 0 with size 24 becomes 24,
    // and with size -24 it becomes 1.
    if (out.lineHeight <= 0 || out.lineHeight > kMaxGlyphSide)
        out.lineHeight = out.size > 0 && out.size <= kMaxGlyphSide ? out.size : 1;
    return true;
}

} // namespace engine
