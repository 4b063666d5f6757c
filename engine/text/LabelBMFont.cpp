// Bitmap-font labels.
#include "engine/text/LabelBMFont.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/text/LineBreaker.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "util/utf_codec.h"

#include <algorithm>
#include <map>

namespace engine {

namespace {

// Parsed descriptions shared by the labels of one font, keyed by full path. Each entry is const,
// so loadFont and initWithString swap in a new object instead of editing one that labels may hold.
std::map<std::string, std::shared_ptr<const BMFontData>>& fontCache()
{
    static std::map<std::string, std::shared_ptr<const BMFontData>> cache;
    return cache;
}

// Parses a description on its first use and answers later calls from the cache. A failure returns
// null and is not cached, so the next label with that path reads the file again.
std::shared_ptr<const BMFontData> loadFont(const std::string& path)
{
    auto it = fontCache().find(path);
    if (it != fontCache().end())
        return it->second;
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getInstance().getFileData(path.c_str(), "rb", &size);
    if (!bytes) {
        log(1, "bmfont: cannot read %s", path.c_str());
        return nullptr;
    }
    auto data = std::make_shared<BMFontData>();
    std::string error;
    int skipped = 0;
    bool ok = parseBMFont(reinterpret_cast<const char*>(bytes), size, *data, error, &skipped);
    // The parser has filled its own structure by now, so the raw bytes can go before either
    // outcome is handled.
    delete[] bytes;
    if (!ok) {
        log(1, "bmfont: %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    if (skipped > 0)
        log(1, "bmfont: %s: %d bad glyph or kerning lines skipped", path.c_str(), skipped);
    fontCache()[path] = data;
    return data;
}

} // namespace

// Labels already made keep their font through their own shared pointer; only the next label has to
// read and parse the file again.
void LabelBMFont::purgeCachedData()
{
    fontCache().clear();
}

LabelBMFont* LabelBMFont::create(const char* text, const char* fntFile)
{
    // Width 0 means no fixed box: relayout makes the box as wide as the widest line.
    return create(text, fntFile, 0, kTextAlignmentLeft);
}

LabelBMFont* LabelBMFont::create(const char* text, const char* fntFile, float width, TextAlignment alignment)
{
    return createWith<LabelBMFont>([&](LabelBMFont* label) {
        return label->initWithString(text, fntFile, width, alignment);
    });
}

LabelBMFont::LabelBMFont() = default;

LabelBMFont::~LabelBMFont() = default;

// Resolves the path, gets the description, loads its pages, weeds out unusable glyphs and only
// then fills the label. Every failure returns before the first member is assigned, so it leaves
// the label as it was.
bool LabelBMFont::initWithString(const char* text, const char* fntFile, float width, TextAlignment alignment)
{
    if (!fntFile || !*fntFile) {
        log(1, "bmfont: no font file given");
        return false;
    }
    FileUtils& files = FileUtils::getInstance();
    std::string path = files.fullPathForFilename(fntFile);
    std::shared_ptr<const BMFontData> font = loadFont(path);
    if (!font)
        return false;
    std::string folder;
    // Page names are relative to the description: "fonts/menu.fnt" gives the folder "fonts/", and
    // a path without a slash leaves it empty. Names that start with a slash are taken as they are.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        folder = path.substr(0, slash + 1);
    std::vector<RefPtr<Texture2D>> pages;
    for (const std::string& page : font->pages) {
        std::string pagePath = page[0] == '/' ? page : folder + page;
        Texture2D* texture = files.isFileExist(pagePath) ? TextureCache::getInstance()->addImage(pagePath.c_str()) : nullptr;
        if (!texture) {
            log(1, "bmfont: page %s of %s not found", page.c_str(), fntFile);
            return false;
        }
        // Glyphs refer to pages by index, so this list must keep the order of font->pages; a page
        // that fails ends the whole setup and never leaves a gap.
        pages.emplace_back(texture);
    }
    // Glyphs that reach outside their page picture cannot be drawn: the font drops them, once.
    std::shared_ptr<BMFontData> checked;
    for (const auto& entry : font->chars) {
        const BMFontChar& c = entry.second;
        Texture2D* page = pages[static_cast<size_t>(c.page)];
        // On a page 256 pixels wide, a glyph at x 250 with width 10 ends at 260 and is dropped,
        // while one ending at exactly 256 stays. The casts turn a negative sum into a huge number,
        // so that glyph is dropped too.
        if (static_cast<unsigned>(c.x + c.width) > page->getPixelsWide() ||
            static_cast<unsigned>(c.y + c.height) > page->getPixelsHigh()) {
            // The copy is made at the first bad glyph only. Erasing from it leaves the map under
            // this loop intact, and other labels keep the data they already hold.
            if (!checked)
                checked = std::make_shared<BMFontData>(*font);
            checked->chars.erase(entry.first);
            log(1, "bmfont: %s: glyph %u lies outside its page; skipped", path.c_str(),
                static_cast<unsigned>(entry.first));
        }
    }
    if (checked) {
        font = checked;
        // Later labels get the reduced font from the cache, so they neither copy it nor log these
        // glyphs again.
        fontCache()[path] = font;
    }
    pages_ = std::move(pages);
    font_ = std::move(font);
    fntFile_ = fntFile;
    anchorPoint_ = Point();
    setAnchorPoint(Point(0.5f, 0.5f));
    width_ = width > 0 ? width : 0;
    alignment_ = alignment;
    text_ = text ? text : "";
    relayout();
    return true;
}

void LabelBMFont::setString(const char* text)
{
    text_ = text ? text : "";
    relayout();
}

void LabelBMFont::setWidth(float width)
{
    width_ = width > 0 ? width : 0;
    relayout();
}

void LabelBMFont::setAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    relayout();
}

void LabelBMFont::setColor(const Color3B& color)
{
    color_ = color;
    updateColors();
}

void LabelBMFont::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    updateColors();
}

// Recolours the quads in place, so a change of colour or opacity needs no new layout.
void LabelBMFont::updateColors()
{
    // The composed picture has the old colours in it, so it must be marked out of date along with
    // the quads.
    picture_.changed();
    // On premultiplied page pictures the colour is scaled by the opacity.
    Color4B straight(color_.r, color_.g, color_.b, opacity_);
    // Integer arithmetic, rounded down: a component of 200 at opacity 128 becomes 25600 / 255 =
    // 100.
    Color4B premultiplied(static_cast<GLubyte>(color_.r * opacity_ / 255), static_cast<GLubyte>(color_.g * opacity_ / 255),
                          static_cast<GLubyte>(color_.b * opacity_ / 255), opacity_);
    for (size_t i = 0; i < quads_.size(); ++i) {
        const Texture2D* page = pages_[static_cast<size_t>(quadPages_[i])];
        Color4B c = page->hasPremultipliedAlpha() ? premultiplied : straight;
        V3F_C4B_T2F_Quad& q = quads_[i];
        q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = c;
    }
}

// Rebuilds the quads from text, width and alignment: decode, break into lines, measure, then
// place. Layout runs in font pixels, and division by the scale turns the results into points.
void LabelBMFont::relayout()
{
    picture_.changed();
    quads_.clear();
    quadPages_.clear();
    // Without a font the setters only store their values, and the label has no quads.
    if (!font_)
        return;
    const BMFontData& font = *font_;
    const float scale = screen::contentScaleFactor() > 0 ? screen::contentScaleFactor() : 1;
    std::vector<char32_t> cps;
    // The loop has no step of its own: decodeUtf8 moves i past the bytes it reads.
    for (size_t i = 0; i < text_.size() && cps.size() < LabelTTF::kMaxLaidOutGlyphs;) {
        char32_t cp = utf::decodeUtf8(text_.data(), text_.size(), i);
        if (cp != 0)
            cps.push_back(cp);
    }
    if (cps.size() >= LabelTTF::kMaxLaidOutGlyphs)
        log(1, "bmfont: text shown up to %zu characters", LabelTTF::kMaxLaidOutGlyphs);

    const int maxWidth = static_cast<int>(width_ * scale);
    LineBreaker breaker(static_cast<float>(maxWidth));
    std::vector<const BMFontChar*> glyphs;
    glyphs.reserve(cps.size());
    int missing = 0;
    for (char32_t cp : cps) {
        if (cp == '\n') {
            breaker.add(cp, 0, 0, true);
            continue;
        }
        auto it = font.chars.find(cp);
        if (it == font.chars.end()) {
            // A character without a glyph never reaches the breaker, so it takes no space and its
            // neighbours are kerned as a pair.
            ++missing;
            continue;
        }
        const BMFontChar& c = it->second;
        int kerning = breaker.previous() ? font.kerning(breaker.previous(), cp) : 0;
        // The breaker stores the index the glyph is about to get, so this call has to come before
        // the push_back.
        breaker.add(cp, glyphs.size(), static_cast<float>(c.xAdvance), c.width == 0 || c.height == 0,
                    static_cast<float>(kerning));
        glyphs.push_back(&c);
    }
    const std::vector<LineBreaker::Line>& lines = breaker.lines();
    if (missing > 0)
        log(2, "bmfont: %d characters that %s has no glyph for", missing, fntFile_.c_str());
    int widest = 0;
    std::vector<int> widths(lines.size(), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const LineBreaker::Placed& it : lines[i]) {
            const BMFontChar& c = *glyphs[it.glyph];
            // A picture may reach past its advance. With x 40, advance 8, offset 1 and width 10,
            // the line extends to 40 + 11 = 51, not 48.
            widths[i] = std::max(widths[i], static_cast<int>(it.x) + std::max(c.xAdvance, c.xOffset + c.width));
        }
        widest = std::max(widest, widths[i]);
    }
    const int boxWidth = maxWidth > 0 ? maxWidth : widest;
    const int height = font.lineHeight * static_cast<int>(lines.size());
    setContentSize(Size(static_cast<float>(boxWidth) / scale, static_cast<float>(height) / scale));

    Color4B color(color_.r, color_.g, color_.b, opacity_);
    for (size_t li = 0; li < lines.size(); ++li) {
        int startX = 0;
        if (alignment_ == kTextAlignmentCenter)
            startX = (boxWidth - widths[li]) / 2;
        else if (alignment_ == kTextAlignmentRight)
            startX = boxWidth - widths[li];
        // Y grows upwards, so the first line hangs from the full height. Three lines of 20 have
        // their tops at 60, 40 and 20.
        int top = height - font.lineHeight * static_cast<int>(li);
        for (const LineBreaker::Placed& it : lines[li]) {
            const BMFontChar& c = *glyphs[it.glyph];
            // Blank glyphs such as spaces have already counted in the line's width but get no
            // quad.
            if (c.width == 0 || c.height == 0)
                continue;
            Texture2D* page = pages_[static_cast<size_t>(c.page)];
            float pw = static_cast<float>(page->getPixelsWide()), ph = static_cast<float>(page->getPixelsHigh());
            float x1 = static_cast<float>(startX + static_cast<int>(it.x) + c.xOffset) / scale;
            float y2 = static_cast<float>(top - c.yOffset) / scale;
            float x2 = x1 + static_cast<float>(c.width) / scale;
            float y1 = y2 - static_cast<float>(c.height) / scale;
            float u1 = static_cast<float>(c.x) / pw, u2 = static_cast<float>(c.x + c.width) / pw;
            // v grows down the page picture, so v1, the glyph's upper edge, goes to the top
            // corners.
            float v1 = static_cast<float>(c.y) / ph, v2 = static_cast<float>(c.y + c.height) / ph;
            V3F_C4B_T2F_Quad q;
            q.tl.vertices = {x1, y2, 0};
            q.bl.vertices = {x1, y1, 0};
            q.tr.vertices = {x2, y2, 0};
            q.br.vertices = {x2, y1, 0};
            q.tl.texCoords = {u1, v1};
            q.bl.texCoords = {u1, v2};
            q.tr.texCoords = {u2, v1};
            q.br.texCoords = {u2, v2};
            q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = color;
            quads_.push_back(q);
            // Runs parallel to quads_: updateColors and drawGlyphs look up each quad's page by the
            // same index.
            quadPages_.push_back(c.page);
        }
    }
    // The quads above carry the straight colour; this pass corrects those on premultiplied pages.
    updateColors();
}

void LabelBMFont::draw()
{
    if (quads_.empty()) {
        picture_.skip();
        return;
    }
    // The picture is composed with one blend function: pages of both kinds draw their glyphs.
    bool cacheable = true;
    for (const RefPtr<Texture2D>& page : pages_)
        cacheable = cacheable && page->hasPremultipliedAlpha() == pages_.front()->hasPremultipliedAlpha();
    // The picture either reuses its cached quad or calls drawGlyphs. It asks for the bounds only
    // when it is about to compose a new picture.
    picture_.draw([this] { drawGlyphs(); },
                  [this] {
                      LabelPicture::Bounds b;
                      for (const V3F_C4B_T2F_Quad& q : quads_)
                          b.add(q);
                      return b;
                  },
                  cacheable);
}

// Queues each run of neighbouring quads on one page as a single batch, in text order. Pages 0, 0,
// 1, 1, 0 give three batches, of 2, 2 and 1 quads.
void LabelBMFont::drawGlyphs()
{
    size_t start = 0;
    while (start < quads_.size()) {
        size_t end = start;
        while (end < quads_.size() && quadPages_[end] == quadPages_[start])
            ++end;
        Texture2D* page = pages_[static_cast<size_t>(quadPages_[start])];
        // A run whose page has no texture name is passed over, and the remaining runs are still
        // drawn.
        if (page->getName()) {
            BlendFunc blend = page->hasPremultipliedAlpha() ? blendFuncPremultiplied() : blendFuncStraight();
            QuadBatcher::getInstance().queueQuads(&quads_[start], end - start, page->getName(), page->getShaderProgram(),
                                                  blend);
        }
        start = end;
    }
}

} // namespace engine
