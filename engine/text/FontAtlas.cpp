// FreeType faces, fontconfig look-up and the shared glyph atlas.
#include "engine/text/FontAtlas.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Texture2D.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <GLES2/gl2.h>
#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr const char* kDefaultFamily = "DejaVu Sans";
// Families tried for glyphs the chosen font lacks (CJK first: it is what Latin fonts lack most).
constexpr const char* kFallbackFamilies[] = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                             "Droid Sans Fallback"};

FT_Face ftFace(void* face)
{
    return static_cast<FT_Face>(face);
}

// The file fontconfig chooses for a family; empty when fontconfig has no fonts at all. With
// `exact`, only a font whose family is the one asked for.
std::string fontconfigFile(const std::string& family, bool exact)
{
    static bool ready = FcInit() == FcTrue;
    if (!ready)
        return std::string();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern)
        return std::string();
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        FcChar8* found = nullptr;
        bool familyOk = !exact;
        if (exact && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch)
            familyOk = strcasecmp(reinterpret_cast<const char*>(found), family.c_str()) == 0;
        if (familyOk && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

bool looksLikeFile(const std::string& name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return name.find('/') != std::string::npos;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || name.find('/') != std::string::npos;
}

} // namespace

// ---- FontFace ----

FontFace::~FontFace()
{
    if (face_)
        FT_Done_Face(ftFace(face_));
}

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
    return FT_Get_Char_Index(ftFace(face_), cp) != 0;
}

float FontFace::ascender(int pixelSize)
{
    if (!setSize(pixelSize))
        return static_cast<float>(pixelSize);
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
    library_ = library;
}

FontLibrary::~FontLibrary()
{
    faces_.clear();
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

FontFace* FontLibrary::openFile(const std::string& path)
{
    auto it = faces_.find(path);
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
    face->data_.assign(bytes, bytes + size);
    delete[] bytes;
    FT_Face ft = nullptr;
    if (FT_New_Memory_Face(static_cast<FT_Library>(library_), face->data_.data(),
                           static_cast<FT_Long>(face->data_.size()), 0, &ft) != 0 ||
        !FT_IS_SCALABLE(ft)) {
        if (ft)
            FT_Done_Face(ft);
        log(1, "font: %s is not a font", path.c_str());
        return nullptr;
    }
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
    face->face_ = ft;
    FontFace* result = face.get();
    faces_[path] = std::move(face);
    return result;
}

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
            face = openFile(path);
        else
            log(1, "font: no font file %s", name.c_str());
    } else if (!name.empty()) {
        std::string path = fontconfigFile(name, false);
        if (!path.empty())
            face = openFile(path);
        if (!face)
            log(1, "font: no font of the family %s", name.c_str());
    }
    byName_[name] = face;
    return face;
}

FontFace* FontLibrary::defaultFace()
{
    return faceFor(kDefaultFamily);
}

FontFace* FontLibrary::fallbackFace()
{
    if (!fallbackLooked_) {
        fallbackLooked_ = true;
        for (const char* family : kFallbackFamilies) {
            std::string path = fontconfigFile(family, true);
            if (!path.empty() && (fallback_ = openFile(path)) != nullptr)
                break;
        }
        if (!fallback_)
            log(1, "font: no fallback font for scripts the chosen font lacks");
    }
    return fallback_;
}

// ---- GlyphAtlas ----

struct GlyphAtlas::Page {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kPageSize * kPageSize, 0);
    Texture2D* texture = nullptr; // retained
    int shelfY = 0, shelfHeight = 0, cursorX = 0;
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

bool GlyphAtlas::place(int width, int height, int& pageIndex, int& x, int& y)
{
    constexpr int kPad = 1; // a clear pixel between glyphs, so linear filtering never bleeds
    if (width + kPad > kPageSize || height + kPad > kPageSize)
        return false;
    if (pages_.empty())
        pages_.push_back(std::make_unique<Page>());
    Page* page = pages_.back().get();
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
    Key key{face, cp, pixelSize};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end())
        return it->second;
    GlyphInfo info;
    FontFace* drawing = face;
    if (face && !face->hasGlyph(cp)) {
        FontFace* fallback = FontLibrary::getInstance().fallbackFace();
        if (fallback && fallback->hasGlyph(cp))
            drawing = fallback;
    }
    info.face = drawing;
    if (drawing && drawing->setSize(pixelSize)) {
        FT_Face ft = ftFace(drawing->face_);
        if (FT_Load_Char(ft, cp, FT_LOAD_RENDER) == 0) {
            FT_GlyphSlot slot = ft->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            info.advance = static_cast<float>(slot->advance.x) / 64.f;
            info.bearingX = slot->bitmap_left;
            info.bearingY = slot->bitmap_top;
            info.width = static_cast<int>(bitmap.width);
            info.height = static_cast<int>(bitmap.rows);
            int page = 0, x = 0, y = 0;
            if (info.width > 0 && info.height > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY &&
                place(info.width, info.height, page, x, y)) {
                Page& p = *pages_[static_cast<size_t>(page)];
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
    if (!page.texture) {
        page.texture = new Texture2D();
        page.texture->initWithData(page.pixels.data(), kTexture2DPixelFormat_A8, kPageSize, kPageSize,
                                   Size(kPageSize, kPageSize));
    } else if (page.texture->getName()) {
        gl::bindTexture2D(page.texture->getName());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirtyTop, kPageSize, page.dirtyBottom - page.dirtyTop, GL_ALPHA,
                        GL_UNSIGNED_BYTE, &page.pixels[static_cast<size_t>(page.dirtyTop * kPageSize)]);
    }
    page.dirtyTop = kPageSize;
    page.dirtyBottom = 0;
}

void GlyphAtlas::uploadPending()
{
    for (auto& page : pages_)
        if (!page->texture || page->dirtyBottom > page->dirtyTop)
            upload(*page);
}

Texture2D* GlyphAtlas::pageTexture(int page) const
{
    if (page < 0 || static_cast<size_t>(page) >= pages_.size())
        return nullptr;
    return pages_[static_cast<size_t>(page)]->texture;
}

void GlyphAtlas::reloadPages()
{
    for (auto& page : pages_) {
        if (!page->texture)
            continue;
        page->dirtyTop = 0;
        page->dirtyBottom = kPageSize;
        upload(*page);
    }
}

} // namespace engine
