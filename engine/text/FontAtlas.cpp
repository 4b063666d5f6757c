// FreeType faces, the look-up of families in the platform's font folders, and the shared glyph atlas.
#include "engine/text/FontAtlas.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/System.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Texture2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <GLES2/gl2.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <set>
#include <strings.h>
#include <sys/stat.h>

namespace engine {

namespace {

// Families tried for the default font: the desktop's, then a device's.
constexpr const char* kDefaultFamilies[] = {"DejaVu Sans", "Roboto", "Droid Sans"};
// Families tried for glyphs the chosen font lacks (CJK first: it is what Latin fonts lack most).
constexpr const char* kFallbackFamilies[] = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                             "Noto Sans CJK JP", "Noto Sans SC", "Droid Sans Fallback"};
// A fallback font the game ships, tried before the font folders.
constexpr const char* kGameFallbackFiles[] = {"fonts/fallback.ttf", "fonts/fallback.otf", "fonts/fallback.ttc"};

// The header stores the face as a plain pointer, so code that includes it needs no FreeType
// headers; this is the one place that casts it back.
FT_Face ftFace(void* face)
{
    return static_cast<FT_Face>(face);
}

// Works byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values, which bytes of UTF-8 names can be. Indexing and look-up both use it, so their keys
// agree.
std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hasFontExtension(const std::string& name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = lowercase(name.substr(dot));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

// Decides whether a name is a file or a family, both for faceFor and for what setFontFolders
// forgets. "Roboto" is a family, "fonts/title" and "title.TTF" are files, and a dot alone, as in
// "St. Some", does not make a file.
bool looksLikeFile(const std::string& name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name.find('/') != std::string::npos;
    return hasFontExtension(name) || name.find('/') != std::string::npos;
}

} // namespace

// ---- FontFace ----

FontFace::~FontFace()
{
    // The destructor body runs before the members are destroyed, so FreeType lets go of the face
    // while data_ still exists. The pointer is null when openFile gave up on the file.
    if (face_)
        FT_Done_Face(ftFace(face_));
}

// A FreeType face has one current size, shared by all users of this object, so size-dependent
// reads must call this first. The size is remembered only after success, which makes a failed
// change be tried again.
bool FontFace::setSize(int pixelSize)
{
    if (pixelSize == currentSize_)
        return true;
    if (FT_Set_Pixel_Sizes(ftFace(face_), 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return false;
    currentSize_ = pixelSize;
    return true;
}

bool FontFace::hasGlyph(char32_t cp) const
{
    // Index 0 is FreeType's missing glyph. The answer does not depend on the current size.
    return FT_Get_Char_Index(ftFace(face_), cp) != 0;
}

float FontFace::ascender(int pixelSize)
{
    if (!setSize(pixelSize))
        return static_cast<float>(pixelSize);
    // FreeType gives scaled metrics in 1/64 pixel, so 1216 means 19 pixels. When the size cannot
    // be set, the pixel size itself stands in as a usable guess.
    return static_cast<float>(ftFace(face_)->size->metrics.ascender) / 64.f;
}

float FontFace::lineHeight(int pixelSize)
{
    if (!setSize(pixelSize))
        return static_cast<float>(pixelSize);
    return static_cast<float>(ftFace(face_)->size->metrics.height) / 64.f;
}

float FontFace::kerning(char32_t left, char32_t right, int pixelSize)
{
    FT_Face face = ftFace(face_);
    if (!FT_HAS_KERNING(face) || !setSize(pixelSize))
        return 0;
    // The default mode gives a scaled, grid-fitted distance in 1/64 pixel: -128 moves the right
    // glyph 2 pixels closer. Failures count as no kerning.
    FT_Vector delta;
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0;
    return static_cast<float>(delta.x) / 64.f;
}

// ---- FontLibrary ----

FontLibrary& FontLibrary::getInstance()
{
    static FontLibrary instance;
    return instance;
}

FontLibrary::FontLibrary()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        log(1, "font: FreeType did not start");
    // Stays null when FreeType did not start; openFile and indexFolders test for that, so look-ups
    // then find no font instead of crashing.
    library_ = library;
}

FontLibrary::~FontLibrary()
{
    // Faces must go before the library: FT_Done_FreeType also frees faces still open, and the
    // FontFace destructors would then free them a second time.
    faces_.clear();
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Returns a face owned by faces_, opening it on first use. Entries are removed only by the
// destructor, so the raw pointers in byName_, fallback_ and the atlas keys stay valid. The third
// face of a collection has the key "x.ttc#2", the first just "x.ttc". Failures are not remembered
// here.
FontFace* FontLibrary::openFile(const std::string& path, long index)
{
    const std::string key = index == 0 ? path : path + "#" + std::to_string(index);
    auto it = faces_.find(key);
    if (it != faces_.end())
        return it->second.get();
    if (!library_)
        return nullptr;
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getInstance().getFileData(path.c_str(), "rb", &size);
    if (!bytes)
        return nullptr;
    std::unique_ptr<FontFace> face(new FontFace());
    face->path_ = path;
    // FreeType does not copy a memory font, so the bytes are kept in the object that owns the face
    // and must not be changed or resized while it is open.
    face->data_.assign(bytes, bytes + size);
    delete[] bytes;
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(static_cast<FT_Library>(library_), face->data_.data(),
                           static_cast<FT_Long>(face->data_.size()), index, &ft) != 0 ||
        !FT_IS_SCALABLE(ft)) {
        // A bitmap-only font opens but is refused, as labels ask for arbitrary sizes. face_ is not
        // set yet, so the destructor would not close this handle.
        if (ft)
            FT_Done_Face(ft);
        log(1, "font: %s is not a font", path.c_str());
        return nullptr;
    }
    // Makes the character look-ups take Unicode code points.
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
    face->face_ = ft;
    FontFace* result = face.get();
    faces_[key] = std::move(face);
    return result;
}

void FontLibrary::setFontFolders(const std::vector<std::string>& folders)
{
    // Forgets the index and the family results, so the next family look-up scans again. Open faces
    // stay in faces_, and glyphs already in the atlas keep the face they were drawn with.
    folders_ = folders;
    foldersSet_ = true;
    indexed_ = false;
    families_.clear();
    // Families found before may now be elsewhere or gone; fonts named by file stay as they are.
    for (auto it = byName_.begin(); it != byName_.end();)
        it = looksLikeFile(it->first) ? std::next(it) : byName_.erase(it);
    fallback_ = nullptr;
    fallbackLooked_ = false;
}

std::vector<std::string> FontLibrary::fontFolders() const
{
    return foldersSet_ ? folders_ : system::fontFolders();
}

// Every face of every font file in the folders (and the folders below them), by family name.
void FontLibrary::indexFolders()
{
    // Set before anything can fail, so the folders are scanned once, not again on each look-up,
    // until setFontFolders clears it.
    indexed_ = true;
    if (!library_)
        return;
    if (!foldersSet_) {
        folders_ = system::fontFolders();
        foldersSet_ = true;
    }
    FT_Library library = static_cast<FT_Library>(library_);
    std::set<std::pair<dev_t, ino_t>> seen; // a folder reached twice (listed twice, or a link) is read once
    std::vector<std::pair<std::string, int>> work;
    // The work list is a stack, so folders are pushed in reverse: for A and B, A is popped first,
    // and its subfolders are handled before B. Folder order decides between equally good faces.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
        work.emplace_back(*it, 0);
    while (!work.empty()) {
        auto [folder, depth] = work.back();
        work.pop_back();
        struct stat st;
        // stat follows links, so device and inode identify the real folder, and a link back to a
        // parent ends here instead of looping.
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> names;
        // Skips "." and ".." along with hidden files and folders.
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        // readdir gives no fixed order; sorting makes the choice between equal faces the same on
        // each run.
        std::sort(names.begin(), names.end());
        std::vector<std::pair<std::string, int>> below;
        for (const std::string& name : names) {
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
            if (::stat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // Folders given by the list have depth 0, and folders at depth 8 are read but not
                // descended from.
                if (depth < 8)
                    below.emplace_back(path, depth + 1);
                continue;
            }
            if (!S_ISREG(st.st_mode) || !hasFontExtension(name))
                continue;
            // The true count is known only after the first face opens: a collection of three
            // starts with 1, becomes 3, and the loop visits 0, 1 and 2.
            FT_Long faces = 1;
            for (FT_Long index = 0; index < faces; ++index) {
                FT_Face ft = nullptr;
                if (FT_New_Face(library, path.c_str(), index, &ft) != 0)
                    break; // no font, or a damaged one: not a candidate
                faces = ft->num_faces;
                if (ft->family_name && FT_IS_SCALABLE(ft)) {
                    const std::string family = lowercase(ft->family_name);
                    const std::string style = ft->style_name ? lowercase(ft->style_name) : "";
                    const bool plain = ft->style_flags == 0;
                    const bool regular = plain && (style.empty() || style == "regular" || style == "book");
                    // Only the path and index are kept, since the handle is closed below; openFile
                    // opens the file again when the face is wanted.
                    families_.emplace(family, FamilyFile{path, static_cast<long>(index), plain, regular});
                    // A face is also found by its family and style ("DejaVu Sans Bold").
                    if (!regular && !style.empty())
                        families_.emplace(family + " " + style, FamilyFile{path, static_cast<long>(index), true, true});
                }
                FT_Done_Face(ft);
            }
        }
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            work.push_back(*it);
    }
}

FontFace* FontLibrary::openFamily(const std::string& family)
{
    if (!indexed_)
        indexFolders();
    // Equal keys in a multimap keep their insertion order, and only a strictly higher rank
    // replaces the choice, so the first of equals wins. With Bold (0), ExtraLight (1) and Book (2)
    // the result is Book.
    auto [first, last] = families_.equal_range(lowercase(family));
    // The family's regular face when it has one (DejaVu Sans, not DejaVu Sans Bold, nor the
    // ExtraLight or Condensed faces that also carry the family's name and are neither bold nor
    // italic), else an upright one, else the first in folder order.
    auto rank = [](const FamilyFile& file) { return file.regular ? 2 : file.plain ? 1 : 0; };
    const FamilyFile* chosen = nullptr;
    for (auto it = first; it != last; ++it)
        if (!chosen || rank(it->second) > rank(*chosen))
            chosen = &it->second;
    return chosen ? openFile(chosen->path, chosen->index) : nullptr;
}

// Remembers the answer even when it is null, so a missing font is searched for and logged once,
// not for each label. An empty name gives null without a log line.
FontFace* FontLibrary::faceFor(const std::string& name)
{
    auto known = byName_.find(name);
    if (known != byName_.end())
        return known->second;
    FontFace* face = nullptr;
    FileUtils& files = FileUtils::getInstance();
    if (looksLikeFile(name)) {
        std::string path = files.fullPathForFilename(name);
        if (files.isFileExist(path))
            face = openFile(path, 0);
        else
            log(1, "font: no font file %s", name.c_str());
    } else if (!name.empty()) {
        face = openFamily(name);
        if (!face)
            log(1, "font: no font of the family %s", name.c_str());
    }
    byName_[name] = face;
    return face;
}

FontFace* FontLibrary::defaultFace()
{
    for (const char* family : kDefaultFamilies) {
        auto known = byName_.find(family);
        // Shares the name cache with faceFor, so a family already looked up there, found or not,
        // is not searched again.
        FontFace* face = known != byName_.end() ? known->second : (byName_[family] = openFamily(family));
        if (face)
            return face;
    }
    // Any font of the folders rather than no text at all.
    if (!families_.empty()) {
        // The index is sorted by name, so this is the first face of the alphabetically first
        // family. It is not stored in byName_, but openFile still reuses the open face.
        const FamilyFile& any = families_.begin()->second;
        return openFile(any.path, any.index);
    }
    return nullptr;
}

FontFace* FontLibrary::fallbackFace()
{
    if (!fallbackLooked_) {
        // Marked before the search, so a failed search is not repeated for each missing glyph;
        // setFontFolders allows another.
        fallbackLooked_ = true;
        FileUtils& files = FileUtils::getInstance();
        for (const char* file : kGameFallbackFiles) {
            std::string path = files.fullPathForFilename(file);
            // A file that exists but does not open as a font leaves fallback_ null, and the next
            // name is tried.
            if (files.isFileExist(path) && (fallback_ = openFile(path, 0)) != nullptr)
                break;
        }
        // When a shipped file was found, the first test ends this loop before any family is looked
        // up.
        for (const char* family : kFallbackFamilies) {
            if (fallback_ || (fallback_ = openFamily(family)) != nullptr)
                break;
        }
        if (!fallback_)
            log(1, "font: no fallback font for scripts the chosen font lacks");
    }
    return fallback_;
}

// ---- GlyphAtlas ----

struct GlyphAtlas::Page {
    // One byte of coverage per pixel, 1024 * 1024 bytes in all. The copy outlives each upload
    // because reloadPages needs it.
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kPageSize * kPageSize, 0);
    Texture2D* texture = nullptr; // retained
    int shelfY = 0, shelfHeight = 0, cursorX = 0;
    // An empty range has its top at the page height and its bottom at 0, so the first min and max
    // with a glyph's rows give exactly those rows.
    int dirtyTop = kPageSize, dirtyBottom = 0; // rows to upload
    ~Page()
    {
        if (texture)
            texture->release();
    }
};

GlyphAtlas& GlyphAtlas::getInstance()
{
    static GlyphAtlas instance;
    return instance;
}

// Fills the last page in rows, left to right, each row as tall as its tallest glyph. On a new page
// a 20 by 30 glyph lands at 1, 1; the cursor moves to 21 and the row height to 31, so the next
// glyph starts at x 22. Space left in earlier pages is not used again.
bool GlyphAtlas::place(int width, int height, int& pageIndex, int& x, int& y)
{
    constexpr int kPad = 1; // a clear pixel between glyphs, so linear filtering never bleeds
    // Such a glyph would not fit even an empty page. The caller then keeps its metrics but leaves
    // its page at -1.
    if (width + kPad > kPageSize || height + kPad > kPageSize)
        return false;
    if (pages_.empty())
        pages_.push_back(std::make_unique<Page>());
    Page* page = pages_.back().get();
    // The row is full, so the next begins below its tallest glyph.
    if (page->cursorX + width + kPad > kPageSize) {
        page->shelfY += page->shelfHeight;
        page->shelfHeight = 0;
        page->cursorX = 0;
    }
    if (page->shelfY + height + kPad > kPageSize) {
        pages_.push_back(std::make_unique<Page>());
        page = pages_.back().get();
    }
    x = page->cursorX + kPad;
    y = page->shelfY + kPad;
    page->cursorX += width + kPad;
    page->shelfHeight = std::max(page->shelfHeight, height + kPad);
    pageIndex = static_cast<int>(pages_.size()) - 1;
    return true;
}

const GlyphInfo& GlyphAtlas::glyph(FontFace* face, char32_t cp, int pixelSize)
{
    // The key holds the face asked for, not the fallback that may draw it, so a repeated request
    // hits the cache without a new fallback search. Failed glyphs are stored too. References into
    // a std::map survive later insertions, so earlier results remain valid.
    Key key{face, cp, pixelSize};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end())
        return it->second;
    GlyphInfo info;
    FontFace* drawing = face;
    // The fallback is used only when it really has the glyph; otherwise the asked face stays in
    // use.
    if (face && !face->hasGlyph(cp)) {
        FontFace* fallback = FontLibrary::getInstance().fallbackFace();
        if (fallback && fallback->hasGlyph(cp))
            drawing = fallback;
    }
    info.face = drawing;
    if (drawing && drawing->setSize(pixelSize)) {
        FT_Face ft = ftFace(drawing->face_);
        if (FT_Load_Char(ft, cp, FT_LOAD_RENDER) == 0) {
            // The face owns a single slot that the next load overwrites, so the metrics and pixels
            // are copied out right away.
            FT_GlyphSlot slot = ft->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            info.advance = static_cast<float>(slot->advance.x) / 64.f;
            info.bearingX = slot->bitmap_left;
            info.bearingY = slot->bitmap_top;
            info.width = static_cast<int>(bitmap.width);
            info.height = static_cast<int>(bitmap.rows);
            int page = 0, x = 0, y = 0;
            // A space has no bitmap and keeps page -1, but its advance is already set and still
            // moves the pen. Other pixel modes are left out because the copy below assumes one
            // byte per pixel.
            if (info.width > 0 && info.height > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY &&
                place(info.width, info.height, page, x, y)) {
                Page& p = *pages_[static_cast<size_t>(page)];
                // Copied row by row, as the bitmap's pitch and the page's width differ. A glyph at
                // x 22, y 1 starts at byte 1 * 1024 + 22 = 1046.
                for (int row = 0; row < info.height; ++row)
                    std::memcpy(&p.pixels[static_cast<size_t>((y + row) * kPageSize + x)],
                                bitmap.buffer + row * bitmap.pitch, static_cast<size_t>(info.width));
                p.dirtyTop = std::min(p.dirtyTop, y);
                p.dirtyBottom = std::max(p.dirtyBottom, y + info.height);
                info.page = page;
                info.x = x;
                info.y = y;
            }
        }
    }
    return glyphs_.emplace(key, info).first->second;
}

void GlyphAtlas::upload(Page& page)
{
    // The first upload creates the texture from the whole page; later ones replace only the
    // changed rows.
    if (!page.texture) {
        page.texture = new Texture2D();
        page.texture->initWithData(page.pixels.data(), kTexture2DPixelFormat_A8, kPageSize, kPageSize,
                                   Size(kPageSize, kPageSize));
    } else if (page.texture->getName()) {
        gl::bindTexture2D(page.texture->getName());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Sends full-width rows, so the source bytes are contiguous: a dirty range of 1 to 31
        // sends 30 rows starting at byte 1024.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirtyTop, kPageSize, page.dirtyBottom - page.dirtyTop, GL_ALPHA,
                        GL_UNSIGNED_BYTE, &page.pixels[static_cast<size_t>(page.dirtyTop * kPageSize)]);
    }
    page.dirtyTop = kPageSize;
    page.dirtyBottom = 0;
}

void GlyphAtlas::uploadPending()
{
    // Pages without new glyphs cost nothing. This has to run after the frame's glyphs are
    // requested and before they are drawn, since a glyph's pixels first reach only the page's
    // memory.
    for (auto& page : pages_)
        if (!page->texture || page->dirtyBottom > page->dirtyTop)
            upload(*page);
}

Texture2D* GlyphAtlas::pageTexture(int page) const
{
    // Covers the -1 of glyphs with nothing to draw. A valid page also gives null until its first
    // upload.
    if (page < 0 || static_cast<size_t>(page) >= pages_.size())
        return nullptr;
    return pages_[static_cast<size_t>(page)]->texture;
}

void GlyphAtlas::reloadPages()
{
    for (auto& page : pages_) {
        // A page without a texture needs nothing here, as its first upload sends all its pixels
        // anyway.
        if (!page->texture)
            continue;
        // Marks all 1024 rows as changed. The upload writes into an existing texture, so the
        // texture must have its GL storage again before this runs.
        page->dirtyTop = 0;
        page->dirtyBottom = kPageSize;
        upload(*page);
    }
}

} // namespace engine
