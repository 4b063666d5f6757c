// Fonts and the shared glyph atlas of the TrueType labels. A font is found by file (through the
// file utilities, so fonts may ship with the game) or by family name (in the font folders the
// platform names); glyphs that a font lacks come from the fallback font (a CJK font: the game's
// fonts/fallback.ttf, .otf or .ttc, else one of the known CJK families of the font folders). Rasterised
// glyphs of every font and size live in alpha-only atlas pages shared by all labels, so labels of
// one page draw together; the pages keep their pixels and upload them again after a context loss.
// Game thread only.
#pragma once

#include "engine/base/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Texture2D;
class FontFace;

// One glyph as placed in an atlas page, in pixels.
struct GlyphInfo {
    int page = -1;       // -1: nothing to draw (a space, or a glyph no font has)
    int x = 0, y = 0;    // top-left corner in the page
    int width = 0, height = 0;
    int bearingX = 0;    // from the pen position to the bitmap's left edge
    int bearingY = 0;    // from the baseline up to the bitmap's top edge
    float advance = 0;
    FontFace* face = nullptr; // the face that drew it (the fallback's when the font lacks it)
};

// A font file opened at any number of pixel sizes.
class FontFace {
public:
    ~FontFace();
    const std::string& path() const { return path_; }
    bool hasGlyph(char32_t cp) const;
    // Line metrics at a pixel size.
    float ascender(int pixelSize);
    float lineHeight(int pixelSize);
    // Kerning between two code points of this face, in pixels.
    float kerning(char32_t left, char32_t right, int pixelSize);

private:
    friend class FontLibrary;
    friend class GlyphAtlas;
    FontFace() = default;
    bool setSize(int pixelSize);

    std::string path_;
    std::vector<unsigned char> data_; // FreeType reads the face from here for its whole life
    void* face_ = nullptr;            // FT_Face
    int currentSize_ = 0;
};

class FontLibrary {
public:
    static FontLibrary& getInstance();

    // The face of `name`: a font file (a name with a font extension or a "/", as given or found
    // through the file utilities), else the face of that family (case does not matter) in the font
    // folders, its regular face when it has one, or the face of that family and style ("DejaVu Sans
    // Bold"). Null, with a log line, when there is none.
    FontFace* faceFor(const std::string& name);
    // The face used for glyphs that the chosen face lacks; null when no fallback font is installed.
    FontFace* fallbackFace();
    // The default font (used when a label's font cannot be had): DejaVu Sans, Roboto or Droid Sans,
    // else any font of the folders.
    FontFace* defaultFace();

    // The folders searched for families, in order, each with the folders below it. The platform's
    // list (engine/base/System.h) until this is called; setting it forgets the families found.
    void setFontFolders(const std::vector<std::string>& folders);
    std::vector<std::string> fontFolders() const;

private:
    FontLibrary();
    ~FontLibrary();
    FontFace* openFile(const std::string& path, long index);
    FontFace* openFamily(const std::string& family);
    void indexFolders();

    struct FamilyFile {
        std::string path;
        long index;  // the face within the file (a collection holds several)
        bool plain;  // neither bold nor italic
        bool regular = false; // plain, and its style is the family's regular one ("Regular", "Book")
    };

    void* library_ = nullptr; // FT_Library
    std::map<std::string, std::unique_ptr<FontFace>> faces_;  // by file path (and "#index" past the first face)
    std::map<std::string, FontFace*> byName_;                 // name asked for -> face (or null)
    std::vector<std::string> folders_;
    bool foldersSet_ = false;
    bool indexed_ = false;
    std::multimap<std::string, FamilyFile> families_;         // lower-case family -> faces, folder order
    FontFace* fallback_ = nullptr;
    bool fallbackLooked_ = false;
};

class GlyphAtlas {
public:
    static GlyphAtlas& getInstance();

    static constexpr int kPageSize = 1024;

    // The glyph of `cp` in `face` at `pixelSize`, rasterised into a page on first use. Falls back to
    // the fallback face when `face` lacks the glyph.
    const GlyphInfo& glyph(FontFace* face, char32_t cp, int pixelSize);
    Texture2D* pageTexture(int page) const;
    size_t pageCount() const { return pages_.size(); }
    // Uploads every page's pixels again (after the context was re-created).
    void reloadPages();

private:
    GlyphAtlas() = default;
    struct Page;
    bool place(int width, int height, int& page, int& x, int& y);
    void upload(Page& page);
    void uploadPending();

    struct Key {
        FontFace* face;
        char32_t cp;
        int size;
        bool operator<(const Key& o) const
        {
            if (face != o.face)
                return face < o.face;
            if (cp != o.cp)
                return cp < o.cp;
            return size < o.size;
        }
    };
    std::map<Key, GlyphInfo> glyphs_;
    std::vector<std::unique_ptr<Page>> pages_;

public:
    // Called before glyphs of a frame are drawn: uploads what was rasterised since.
    void flushUploads() { uploadPending(); }
};

} // namespace engine
