// Labels on the real context: glyphs land where the alignment puts them, CJK text comes from the
// fallback font, bad text and bad fonts give sound results; the ".fnt" reader's cases; the IME
// dispatcher and the text field's delegate.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/input/IMEDispatcher.h"
#include "engine/text/BMFont.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/LabelBMFont.h"
#include "engine/text/LabelCache.h"
#include "engine/render/Matrix.h"
#include "engine/text/LineBreaker.h"
#include "engine/text/LabelTTF.h"
#include "engine/text/TextFieldTTF.h"
#include "engine/render/QuadBatcher.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchDir.h"
#include "engine/base/System.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>

using namespace quarnel_test;
using namespace engine;

namespace {

constexpr int kTarget = 96;
const Rgba kClear{0, 0, 0, 0};

// The box of lit pixels (alpha above half) in a read-back target; empty when nothing is lit.
struct Lit {
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
};

Lit litBox(const Readback& r)
{
    Lit lit;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
            if (r.at(x, y).a > 128) {
                lit.minX = std::min(lit.minX, x);
                lit.maxX = std::max(lit.maxX, x);
                lit.minY = std::min(lit.minY, y);
                lit.maxY = std::max(lit.maxY, y);
            }
    return lit;
}

Lit drawLabel(LabelTTF* label)
{
    Readback r;
    label->setAnchorPoint(Point(0, 0));
    label->setPosition(0, 0);
    renderInto(r, kTarget, kClear, [&] { label->visit(); });
    return litBox(r);
}

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

class LabelDrawing : public GLTest {
protected:
    AutoreleasePool pool;
};

TEST_F(LabelDrawing, GlyphsLandWhereTheAlignmentPutsThem)
{
    struct Case {
        TextAlignment h;
        VerticalTextAlignment v;
        int expectMinX, expectMaxX; // -1: not checked
        bool upperHalf;             // lit pixels above (true) or below the middle
    };
    // "II" in DejaVu Sans 20 is about 15 px wide; the box is the whole 96 x 96 target.
    const Case cases[] = {
        {kTextAlignmentLeft, kVerticalTextAlignmentTop, 0, -1, true},
        {kTextAlignmentRight, kVerticalTextAlignmentTop, -1, 95, true},
        {kTextAlignmentCenter, kVerticalTextAlignmentBottom, -1, -1, false},
        {kTextAlignmentLeft, kVerticalTextAlignmentBottom, 0, -1, false},
    };
    for (const Case& c : cases) {
        LabelTTF* label = LabelTTF::create("II", kFont, 20, Size(kTarget, kTarget), c.h, c.v);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getContentSize(), Size(kTarget, kTarget));
        Lit lit = drawLabel(label);
        ASSERT_FALSE(lit.empty()) << c.h << "/" << c.v;
        if (c.expectMinX >= 0) {
            EXPECT_NEAR(lit.minX, c.expectMinX, 4) << c.h;
        }
        if (c.expectMaxX >= 0) {
            EXPECT_NEAR(lit.maxX, c.expectMaxX, 4) << c.h;
        }
        if (c.h == kTextAlignmentCenter) {
            EXPECT_NEAR((lit.minX + lit.maxX) / 2.0, kTarget / 2.0, 2.0);
        }
        if (c.upperHalf) {
            EXPECT_GT(lit.minY, kTarget / 2) << c.h;
            EXPECT_GE(lit.maxY, kTarget - 8); // the cap height reaches close to the top
        } else {
            EXPECT_LT(lit.maxY, kTarget / 2) << c.h;
            EXPECT_LE(lit.minY, 8);
        }
        EXPECT_GT(lit.maxX - lit.minX, 5); // two glyphs apart, not one
        EXPECT_LT(lit.maxX - lit.minX, 30);
    }
}

TEST_F(LabelDrawing, WordWrapBreaksAtSpacesAndCjkAnywhere)
{
    LabelTTF* one = LabelTTF::create("aaa bbb", kFont, 16);
    LabelTTF* wrapped = LabelTTF::create("aaa bbb", kFont, 16, Size(45, 0), kTextAlignmentLeft);
    ASSERT_TRUE(one && wrapped);
    float line = one->getContentSize().height;
    EXPECT_FLOAT_EQ(wrapped->getContentSize().height, 2 * line);
    EXPECT_EQ(wrapped->glyphQuadCount(), 6u); // the space at the break draws nothing

    // CJK text has no spaces: it breaks between characters. The glyphs come from the fallback.
    LabelTTF* cjk = LabelTTF::create("用户名密码登录", kFont, 16, Size(40, 0), kTextAlignmentLeft);
    ASSERT_NE(cjk, nullptr);
    ASSERT_NE(FontLibrary::getInstance().fallbackFace(), nullptr) << "no CJK fallback font installed";
    EXPECT_EQ(cjk->glyphQuadCount(), 7u);
    EXPECT_GE(cjk->getContentSize().height, 3 * line - 1);
    Lit lit = drawLabel(cjk);
    EXPECT_FALSE(lit.empty());
}

TEST_F(LabelDrawing, ManyLabelsOfTheAtlasDrawInOneCall)
{
    std::vector<LabelTTF*> labels;
    for (int i = 0; i < 50; ++i)
        labels.push_back(LabelTTF::create(("label " + std::to_string(i)).c_str(), kFont, 12));
    Readback r;
    QuadBatcher& batcher = QuadBatcher::getInstance();
    renderInto(r, kTarget, kClear, [&] {
        for (LabelTTF* l : labels)
            l->visit(); // uploads and queues
        batcher.flush();
        batcher.resetDrawCalls();
        for (LabelTTF* l : labels)
            l->visit();
        batcher.flush();
        EXPECT_EQ(batcher.drawCallsSinceReset(), 1u);
    });
}

TEST_F(LabelDrawing, BadTextAndFontsGiveSoundResults)
{
    LogCapture logs;
    // Invalid UTF-8 shows replacement glyphs; zero bytes are dropped; an empty text keeps a line.
    LabelTTF* label = LabelTTF::create("a\xff\xfe" "b", kFont, 12);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->glyphQuadCount(), 4u);
    label->setString(std::string("x\0y", 3).c_str()); // a C string: ends at the zero
    EXPECT_STREQ(label->getString(), "x");
    label->setString("");
    EXPECT_GT(label->getContentSize().height, 0);
    EXPECT_EQ(label->glyphQuadCount(), 0u);
    label->setString(nullptr);
    EXPECT_STREQ(label->getString(), "");

    // A megabyte of text is laid out up to the cap, with a line saying so.
    std::string big(1 << 20, 'w');
    label->setString(big.c_str());
    EXPECT_EQ(label->glyphQuadCount(), LabelTTF::kMaxLaidOutGlyphs);
    EXPECT_TRUE(logs.has("label: text of 1048576 characters shown up to 100000"));

    // A missing font and a file that is no font fall back to the default font, with a line each.
    LabelTTF* missing = LabelTTF::create("ok", "/nonexistent/font.ttf", 12);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->glyphQuadCount(), 2u);
    EXPECT_TRUE(logs.has("font: no font file /nonexistent/font.ttf"));
    std::string junk = std::string(::testing::TempDir()) + "junk.ttf";
    std::ofstream(junk) << "this is not a font";
    LabelTTF* notFont = LabelTTF::create("ok", junk.c_str(), 12);
    ASSERT_NE(notFont, nullptr);
    EXPECT_EQ(notFont->glyphQuadCount(), 2u);
    EXPECT_TRUE(logs.has("font: " + junk + " is not a font"));
    // Absurd sizes stay drawable: a glyph stops at a thousand pixels, a size of zero or NaN is 12.
    LabelTTF* huge = LabelTTF::create("W", kFont, 1e7f);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->glyphQuadCount(), 1u);
    EXPECT_LE(huge->getContentSize().height, 1300);
    EXPECT_EQ(LabelTTF::create("W", kFont, 0)->getFontSize(), 12);
    EXPECT_EQ(LabelTTF::create("W", kFont, std::nanf(""))->getFontSize(), 12);
    // A family name is found in the platform's font folders (fontconfig's on the desktop).
    LabelTTF* byFamily = LabelTTF::create("ok", "DejaVu Sans Mono", 12);
    ASSERT_NE(byFamily, nullptr);
    EXPECT_EQ(byFamily->glyphQuadCount(), 2u);
}

TEST_F(LabelDrawing, AtlasPagesComeBackAfterAContextLoss)
{
    LabelTTF* label = LabelTTF::create("II", kFont, 20, Size(kTarget, kTarget), kTextAlignmentLeft,
                                       kVerticalTextAlignmentTop);
    Lit before = drawLabel(label);
    ASSERT_FALSE(before.empty());
    // What the restore does to every texture outside the cache: a fresh, empty one.
    GlyphAtlas& atlas = GlyphAtlas::getInstance();
    for (size_t i = 0; i < atlas.pageCount(); ++i) {
        Texture2D* page = atlas.pageTexture(static_cast<int>(i));
        page->forgetGLName();
        page->recreateEmpty();
    }
    EXPECT_TRUE(drawLabel(label).empty());
    atlas.reloadPages();
    Lit after = drawLabel(label);
    EXPECT_EQ(after.minX, before.minX);
    EXPECT_EQ(after.maxY, before.maxY);
}

// ---- Fonts by family, in the font folders ----

// Font folders made at test time; the platform's list comes back when the case ends.
class FontFolders : public ::testing::Test {
protected:
    void TearDown() override
    {
        FontLibrary::getInstance().setFontFolders(engine::system::fontFolders());
        FileUtils::getInstance().setResourceRoot(".");
    }
    static void copy(const std::string& from, const std::string& to)
    {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }
    quarnel_test::ScratchDir scratch{"quarnel-fonts"};
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
};

TEST_F(FontFolders, AFamilyIsItsRegularFaceNotAnotherUprightOne)
{
    // ExtraLight and Condensed (fonts-dejavu-extra) carry the family's name and are neither bold nor
    // italic; they come first in name order, and the regular face is still the family's.
    const std::string folder = scratch / "upright";
    copy(dejavu + "DejaVuSans-ExtraLight.ttf", folder + "/b-sans-light.ttf");
    copy(dejavu + "DejaVuSansCondensed.ttf", folder + "/c-sans-condensed.ttf");
    copy(dejavu + "DejaVuSans.ttf", folder + "/d-sans.ttf");
    FontLibrary& fonts = FontLibrary::getInstance();
    fonts.setFontFolders({folder});
    FontFace* sans = fonts.faceFor("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->path(), folder + "/d-sans.ttf");
    EXPECT_EQ(fonts.defaultFace(), sans);
    // The others are found by family and style.
    FontFace* light = fonts.faceFor("DejaVu Sans ExtraLight");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->path(), folder + "/b-sans-light.ttf");
}

TEST_F(FontFolders, AFamilyIsFoundInTheFoldersBelowTheFolderItsRegularFaceFirst)
{
    LogCapture logs;
    const std::string folder = scratch / "fonts";
    // The bold face comes first in name order; the family's regular face lies a folder further down.
    copy(dejavu + "DejaVuSansMono-Bold.ttf", folder + "/a-bold.ttf");
    copy(dejavu + "DejaVuSansMono.ttf", folder + "/mono/z-regular.ttf");
    std::ofstream(folder + "/broken.ttf") << "this is no font";
    std::ofstream(folder + "/notes.txt") << "not even a font name";
    FontLibrary& fonts = FontLibrary::getInstance();
    fonts.setFontFolders({scratch / "missing", folder});

    FontFace* mono = fonts.faceFor("DejaVu Sans Mono");
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->path(), folder + "/mono/z-regular.ttf");
    EXPECT_EQ(fonts.faceFor("dejavu sans MONO"), mono); // case does not matter
    // A face is named by its family and style too.
    FontFace* boldByName = fonts.faceFor("DejaVu Sans Mono Bold");
    ASSERT_NE(boldByName, nullptr);
    EXPECT_EQ(boldByName->path(), folder + "/a-bold.ttf");
    // A family the folders do not hold is not found, even though the machine has it.
    EXPECT_EQ(fonts.faceFor("DejaVu Serif"), nullptr);
    EXPECT_TRUE(logs.has("font: no font of the family DejaVu Serif"));
    // Without DejaVu Sans, Roboto or Droid Sans, the default is any font of the folders.
    FontFace* fallbackDefault = fonts.defaultFace();
    ASSERT_NE(fallbackDefault, nullptr);
    EXPECT_EQ(fallbackDefault->path().compare(0, folder.size(), folder), 0) << fallbackDefault->path();
    // A font named by file is still read as that file.
    FontFace* byFile = fonts.faceFor(dejavu + "DejaVuSerif.ttf");
    ASSERT_NE(byFile, nullptr);
    EXPECT_EQ(byFile->path(), dejavu + "DejaVuSerif.ttf");

    // New folders: the family is looked up again, there.
    const std::string other = scratch / "other";
    copy(dejavu + "DejaVuSansMono-Bold.ttf", other + "/only-bold.ttf");
    fonts.setFontFolders({other});
    FontFace* bold = fonts.faceFor("DejaVu Sans Mono");
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->path(), other + "/only-bold.ttf");
    fonts.setFontFolders({});
    EXPECT_EQ(fonts.faceFor("DejaVu Sans Mono"), nullptr);
}

TEST_F(FontFolders, TheCjkFallbackComesFromTheGameFilesOrTheFolders)
{
    LogCapture logs;
    FontLibrary& fonts = FontLibrary::getInstance();
    // From the folders: the collection's faces are families of their own.
    const std::string folder = scratch / "system";
    copy("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", folder + "/cjk.ttc");
    copy(dejavu + "DejaVuSans.ttf", folder + "/latin.ttf");
    fonts.setFontFolders({folder});
    FontFace* cjk = fonts.fallbackFace();
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ(cjk->path(), folder + "/cjk.ttc");
    EXPECT_TRUE(cjk->hasGlyph(U'\u4e2d'));
    EXPECT_EQ(fonts.defaultFace()->path(), folder + "/latin.ttf");

    // From the game's files, before the folders.
    const std::string game = scratch / "game";
    copy("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", game + "/fonts/fallback.ttc");
    FileUtils::getInstance().setResourceRoot(game);
    fonts.setFontFolders({folder});
    FontFace* shipped = fonts.fallbackFace();
    ASSERT_NE(shipped, nullptr);
    EXPECT_EQ(shipped->path(), game + "/fonts/fallback.ttc");

    // Neither: no fallback, said once.
    FileUtils::getInstance().setResourceRoot(scratch / "empty");
    fonts.setFontFolders({scratch / "none"});
    EXPECT_EQ(fonts.fallbackFace(), nullptr);
    EXPECT_TRUE(logs.has("font: no fallback font for scripts the chosen font lacks"));
}

TEST(PlatformFontFolders, TheDesktopGivesFontconfigsFolders)
{
    // fontconfig knows the folders of the installed fonts (fonts-dejavu-core and fonts-wqy-microhei).
    const std::vector<std::string> folders = engine::system::fontFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/fonts/truetype/dejavu"), folders.end());
    FontLibrary::getInstance().setFontFolders(folders);
    FontFace* face = FontLibrary::getInstance().faceFor("DejaVu Serif");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->path(), "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
}

// ---- The ".fnt" reader ----

TEST(BMFontReader, ReadsTheFiveKindsOfLines)
{
    const std::string fnt =
        "info face=\"Test Font\" size=32 bold=0\n"
        "common lineHeight=36 base=29 scaleW=64 scaleH=64 pages=2\n"
        "page id=0 file=\"a.png\"\n"
        "page id=1 file=\"b.png\"\r\n"
        "chars count=2\n"
        "char id=65 x=1 y=2 width=10 height=12 xoffset=-1 yoffset=3 xadvance=11 page=0\n"
        "char id=66 x=20 y=2 width=9 height=12 xoffset=0 yoffset=3 xadvance=10 page=1\n"
        "kernings count=1\n"
        "kerning first=65 second=66 amount=-2\n";
    BMFontData data;
    std::string error;
    int skipped = -1;
    ASSERT_TRUE(parseBMFont(fnt.data(), fnt.size(), data, error, &skipped)) << error;
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(data.face, "Test Font");
    EXPECT_EQ(data.size, 32);
    EXPECT_EQ(data.lineHeight, 36);
    EXPECT_EQ(data.pages, (std::vector<std::string>{"a.png", "b.png"}));
    ASSERT_EQ(data.chars.size(), 2u);
    EXPECT_EQ(data.chars['A'].xOffset, -1);
    EXPECT_EQ(data.chars['B'].page, 1);
    EXPECT_EQ(data.kerning('A', 'B'), -2);
    EXPECT_EQ(data.kerning('B', 'A'), 0);
}

TEST(BMFontReader, RefusesOrSkipsWhatItCannotDraw)
{
    const std::string common = "common lineHeight=10 base=8 scaleW=16 scaleH=16 pages=1\n";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        int skipped;
        const char* error;
    };
    const Case cases[] = {
        {"no common line", "page id=0 file=\"a.png\"\n", false, 0, "page line before the common line"},
        {"empty", "", false, 0, "no common line"},
        {"page id out of range", common + "page id=3 file=\"a.png\"\n", false, 0, "page id 3 out of range"},
        {"page without file", common, false, 0, "page 0 has no file"},
        {"page count huge", "common lineHeight=10 pages=100000\n", false, 0, "page count 100000 out of range"},
        {"glyph of a missing page", common + "page id=0 file=\"a.png\"\nchar id=65 width=2 height=2 page=1\n", true,
         1, ""},
        {"code point too large", common + "page id=0 file=\"a.png\"\nchar id=1114112 width=2 height=2\n", true, 1, ""},
        {"negative size", common + "page id=0 file=\"a.png\"\nchar id=65 width=-2 height=2\n", true, 1, ""},
        {"numbers overflow", common + "page id=0 file=\"a.png\"\nchar id=65 x=99999999999999999999 width=2\n", true, 0,
         ""},
        {"truncated line", common + "page id=0 file=\"a.png\"\nchar id=65 x=1 y", true, 0, ""},
        {"unterminated quote", common + "page id=0 file=\"a.png\nchar id=65\n", true, 0, ""},
    };
    for (const Case& c : cases) {
        BMFontData data;
        std::string error;
        int skipped = -1;
        bool ok = parseBMFont(c.text.data(), c.text.size(), data, error, &skipped);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << error;
        if (c.ok) {
            EXPECT_EQ(skipped, c.skipped) << c.name;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST_F(LabelDrawing, BitmapFontLabelsDrawTheirPageAndRefuseBrokenFonts)
{
    LogCapture logs;
    std::string dir = std::string(::testing::TempDir()) + "bmfont/";
    std::filesystem::create_directories(dir);
    // A 16 x 16 page: glyph 'A' a white 4 x 6 block at (0, 0).
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                rgba[static_cast<size_t>((y * 16 + x) * 4 + k)] = 255;
    auto png = pngOf(rgba, 16, 16);
    std::ofstream(dir + "page.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                            static_cast<std::streamsize>(png.size()));
    std::ofstream(dir + "ok.fnt") << "common lineHeight=8 base=6 scaleW=16 scaleH=16 pages=1\n"
                                     "page id=0 file=\"page.png\"\n"
                                     "char id=65 x=0 y=0 width=4 height=6 xoffset=0 yoffset=2 xadvance=5 page=0\n"
                                     "char id=66 x=14 y=14 width=8 height=8 xoffset=0 yoffset=0 xadvance=5 page=0\n";
    std::ofstream(dir + "nopage.fnt") << "common lineHeight=8 pages=1\npage id=0 file=\"gone.png\"\n";
    std::ofstream(dir + "cut.fnt") << "info face=\"x\" size=8\ncommon lineHe";

    LabelBMFont* label = LabelBMFont::create("AAB?", (dir + "ok.fnt").c_str());
    ASSERT_NE(label, nullptr);
    // Two As; B reaches outside its page (dropped from the font); '?' has no glyph.
    EXPECT_EQ(label->glyphQuadCount(), 2u);
    EXPECT_EQ(label->getContentSize(), Size(10, 8));
    EXPECT_TRUE(logs.has("bmfont: " + dir + "ok.fnt: glyph 66 lies outside its page; skipped"));
    label->setAnchorPoint(Point(0, 0));
    label->setPosition(10, 10);
    Readback r;
    renderInto(r, kTarget, kClear, [&] { label->visit(); });
    EXPECT_EQ(r.at(10, 10).a, 255);  // bottom row of the first A (yoffset 2 from the top of 8)
    EXPECT_EQ(r.at(13, 15).a, 255);  // its top right
    EXPECT_EQ(r.at(14, 12).a, 0);    // the gap between the two
    EXPECT_EQ(r.at(15, 12).a, 255);  // the second A
    EXPECT_EQ(r.at(20, 12).a, 0);    // nothing after it
    EXPECT_EQ(r.at(10, 16).a, 0);    // above the glyph

    EXPECT_EQ(LabelBMFont::create("A", (dir + "nopage.fnt").c_str()), nullptr);
    EXPECT_TRUE(logs.has("bmfont: page gone.png of " + dir + "nopage.fnt not found"));
    EXPECT_EQ(LabelBMFont::create("A", (dir + "cut.fnt").c_str()), nullptr);
    EXPECT_TRUE(logs.has("bmfont: " + dir + "cut.fnt: page 0 has no file"));
    EXPECT_EQ(LabelBMFont::create("A", (dir + "missing.fnt").c_str()), nullptr);
    EXPECT_EQ(LabelBMFont::create("A", nullptr), nullptr);
}

// ---- The line breaker of both label kinds ----
// Every glyph 10 wide; what each line holds, as text.
std::vector<std::u32string> breakLines(const std::u32string& text, float width)
{
    LineBreaker breaker(width);
    for (size_t i = 0; i < text.size(); ++i)
        breaker.add(text[i], i, 10, text[i] == U' ');
    std::vector<std::u32string> lines;
    for (const LineBreaker::Line& line : breaker.lines()) {
        std::u32string shown;
        for (const LineBreaker::Placed& p : line)
            shown += text[p.glyph];
        lines.push_back(shown);
    }
    return lines;
}

TEST(LineBreaker, BreaksAfterSpacesBetweenCjkAndInsideWordsTooLong)
{
    struct Case {
        const char* what;
        std::u32string text;
        float width;
        std::vector<std::u32string> lines;
    };
    const Case cases[] = {
        {"no width: one line", U"ab cd ef", 0, {U"ab cd ef"}},
        {"at the space, which takes no room", U"ab cd", 35, {U"ab", U"cd"}},
        {"spaces at both sides of the break", U"ab   cd", 35, {U"ab", U"cd"}},
        {"a word longer than the line", U"abcdef", 35, {U"abc", U"def"}},
        {"between CJK characters", U"\u7528\u6237\u540d\u5bc6\u7801", 35, {U"\u7528\u6237\u540d", U"\u5bc6\u7801"}},
        {"CJK after a Latin word", U"ab\u7528\u6237", 35, {U"ab\u7528", U"\u6237"}},
        {"newlines", U"a\nb\n", 0, {U"a", U"b", U""}},
        {"exactly the width fits", U"abc", 30, {U"abc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breakLines(c.text, c.width), c.lines) << c.what;
}

TEST_F(LabelDrawing, BitmapFontLabelsWrapLikeTtfLabels)
{
    std::string dir = std::string(::testing::TempDir()) + "bmfont-wrap/";
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> rgba(16 * 16 * 4, 255);
    auto png = pngOf(rgba, 16, 16);
    std::ofstream(dir + "page.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                            static_cast<std::streamsize>(png.size()));
    std::ofstream(dir + "cjk.fnt") << "common lineHeight=8 base=6 scaleW=16 scaleH=16 pages=1\n"
                                      "page id=0 file=\"page.png\"\n"
                                      "char id=65 x=0 y=0 width=4 height=6 xoffset=0 yoffset=2 xadvance=5 page=0\n"
                                      "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=5 page=0\n"
                                      "char id=29992 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0\n";
    // Four ideographs of 9 in 20: two lines of two.
    LabelBMFont* cjk = LabelBMFont::create("\u7528\u7528\u7528\u7528", (dir + "cjk.fnt").c_str(), 20, kTextAlignmentLeft);
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ(cjk->glyphQuadCount(), 4u);
    EXPECT_EQ(cjk->getContentSize(), Size(20, 16));
    // Words break at the space, which is dropped from the end of the line.
    LabelBMFont* words = LabelBMFont::create("AA AA", (dir + "cjk.fnt").c_str(), 12, kTextAlignmentRight);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->getContentSize(), Size(12, 16));
    words->setAnchorPoint(Point(0, 0));
    words->setPosition(0, 0);
    Readback r;
    renderInto(r, kTarget, kClear, [&] { words->visit(); });
    // Right-aligned without the space, the first line (10 wide) starts at 2: its second A covers
    // 7 to 10. Counting the space (15 wide) would have pushed both As left by 5.
    EXPECT_EQ(r.at(10, 12).a, 255);
    EXPECT_EQ(r.at(11, 12).a, 0);
    EXPECT_EQ(r.at(1, 12).a, 0);
    // A word after an ideograph goes to the next line whole.
    LabelBMFont* mixed = LabelBMFont::create("\u7528AAA", (dir + "cjk.fnt").c_str(), 20, kTextAlignmentLeft);
    ASSERT_NE(mixed, nullptr);
    mixed->setAnchorPoint(Point(0, 0));
    mixed->setPosition(0, 0);
    Readback m;
    renderInto(m, kTarget, kClear, [&] { mixed->visit(); });
    EXPECT_EQ(m.at(10, 12).a, 0) << "nothing after the ideograph on the first line";
    EXPECT_EQ(m.at(10, 4).a, 255) << "the word on the second line";
}

// ---- The input method and the text field ----

namespace {

struct RecordingDelegate : TextFieldDelegate {
    std::vector<std::string> calls;
    bool refuseInsert = false, refuseDetach = false;
    bool onTextFieldAttachWithIME(TextFieldTTF*) override
    {
        calls.push_back("attach");
        return false;
    }
    bool onTextFieldDetachWithIME(TextFieldTTF*) override
    {
        calls.push_back("detach");
        return refuseDetach;
    }
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, int length) override
    {
        calls.push_back("insert " + std::string(text, static_cast<size_t>(length)));
        return refuseInsert;
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char* text, int length) override
    {
        calls.push_back("delete " + std::string(text, static_cast<size_t>(length)));
        return false;
    }
};

} // namespace

TEST_F(LabelDrawing, TextFieldTakesTypedTextThroughTheInputMethod)
{
    IMEDispatcher* ime = IMEDispatcher::getInstance();
    TextFieldTTF* field = TextFieldTTF::textFieldWithPlaceHolder("name", kFont, 14);
    ASSERT_NE(field, nullptr);
    RecordingDelegate d;
    field->setDelegate(&d);
    ime->dispatchInsertText("x", 1); // nobody attached: nothing happens
    EXPECT_STREQ(field->getString(), "");
    EXPECT_EQ(field->glyphQuadCount(), 4u); // the placeholder shows

    ASSERT_TRUE(field->attachWithIME());
    EXPECT_EQ(ime->attachedDelegate(), field);
    ime->dispatchInsertText("h\xC3\xA9", 3); // "hé": two characters, three bytes
    EXPECT_EQ(field->getCharCount(), 2);
    EXPECT_STREQ(ime->getContentText(), "h\xC3\xA9");
    ime->dispatchDeleteBackward(); // the whole é
    EXPECT_STREQ(field->getString(), "h");
    d.refuseInsert = true;
    ime->dispatchInsertText("zz", 2);
    EXPECT_STREQ(field->getString(), "h");
    d.refuseInsert = false;
    // "\n" is no text: it detaches, unless the delegate refuses the detach.
    d.refuseDetach = true;
    ime->dispatchInsertText("ab\ncd", 5);
    EXPECT_STREQ(field->getString(), "hab");
    EXPECT_EQ(ime->attachedDelegate(), field);
    d.refuseDetach = false;
    ime->dispatchInsertText("\n", 1);
    EXPECT_EQ(ime->attachedDelegate(), nullptr);
    std::vector<std::string> expected = {"attach", "insert h\xC3\xA9", "delete \xC3\xA9", "insert zz", "insert ab",
                                         "insert \n", "detach", "insert \n", "detach"};
    EXPECT_EQ(d.calls, expected);

    // A field destroyed while attached leaves the dispatcher.
    auto* other = new TextFieldTTF();
    ASSERT_TRUE(other->initWithPlaceHolder("", kFont, 12));
    ASSERT_TRUE(other->attachWithIME());
    EXPECT_EQ(ime->attachedDelegate(), other);
    other->release();
    EXPECT_EQ(ime->attachedDelegate(), nullptr);
    ime->dispatchInsertText("x", 1);
}

// ---- Labels drawn from the label cache ----

namespace {

// The surface's RGBA pixels after drawing `node` `frames` times over an opaque background, as the
// director's frames would.
std::vector<uint8_t> surfaceAfter(Node* node, int frames)
{
    for (int i = 0; i < frames; ++i) {
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        MatrixStack::modelView().push();
        node->visit();
        QuadBatcher::getInstance().flush();
        MatrixStack::modelView().pop();
    }
    glClearColor(0, 0, 0, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(kSurfaceWidth) * kSurfaceHeight * 4);
    glReadPixels(0, 0, kSurfaceWidth, kSurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

struct PixelDiff {
    int colour = 0; // pixels whose red, green or blue differ
    int most = 0;   // the largest difference of a colour channel
    int alpha = 0;  // pixels whose alpha differs
    int lit = 0;    // pixels of `a` that differ from the background
};

PixelDiff compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    PixelDiff d;
    for (size_t i = 0; i < a.size(); i += 4) {
        d.colour += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        for (size_t c = 0; c < 3; ++c)
            d.most = std::max(d.most, std::abs(a[i + c] - b[i + c]));
        d.alpha += a[i + 3] != b[i + 3];
        d.lit += a[i] != 51 || a[i + 1] != 102 || a[i + 2] != 153;
    }
    return d;
}

// The label's pixels drawn from its glyphs, with the cache off.
std::vector<uint8_t> glyphPixels(LabelTTF* label)
{
    LabelTTF::setCacheEnabled(false);
    auto pixels = surfaceAfter(label, 1);
    LabelTTF::setCacheEnabled(true);
    EXPECT_FALSE(label->drawnFromCache());
    return pixels;
}

} // namespace

class CachedLabels : public LabelDrawing {
protected:
    void TearDown() override { LabelCache::getInstance().setBudget(LabelCache::kDefaultBudget); }
};

TEST_F(CachedLabels, ShowTheSameColoursAsTheirGlyphs)
{
    struct Case {
        const char* text;
        float x, y, scale, rotation;
        Color3B color;
        GLubyte opacity;
        bool cached;
        // Pixels where the partly covered edges of two glyphs overlap: the slot composes the second
        // over the first before the background, each step rounded to 8 bits, and may end 1 away.
        int mayDiffer;
    };
    const Case cases[] = {
        {"Quick fox", 10, 20, 1, 0, Color3B(255, 255, 255), 255, true, 0},
        {"Quick fox", 10.37f, 20.71f, 1, 0, Color3B(255, 255, 255), 255, true, 0}, // sub-pixel offsets
        {"ffj AVAWA Ty", 3.5f, 40.25f, 1, 0, Color3B(255, 40, 0), 255, true, 8},   // overlapping glyphs
        {"ffj AVAWA Ty", 3.5f, 40.25f, 1, 0, Color3B(255, 40, 0), 128, true, 8},   // ... at half opacity
        {"j(g)", 60.8f, 30.1f, 1.5f, 0, Color3B(0, 255, 0), 200, true, 0},         // scaled on both axes
        {"rotated", 60, 40, 1, 30, Color3B(255, 255, 255), 255, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LabelTTF* label = LabelTTF::create(c.text, kFont, 17);
        label->setAnchorPoint(Point(0, 0));
        label->setPosition(c.x, c.y);
        label->setScale(c.scale);
        label->setRotation(c.rotation);
        label->setColor(c.color);
        label->setOpacity(c.opacity);
        auto glyphs = glyphPixels(label);
        auto first = surfaceAfter(label, 1);
        EXPECT_FALSE(label->drawnFromCache()); // changed (first seen) in the frame before
        auto cached = surfaceAfter(label, 2);
        EXPECT_EQ(label->drawnFromCache(), c.cached);
        PixelDiff d = compare(glyphs, cached);
        EXPECT_GT(d.lit, 20);
        EXPECT_LE(d.colour, c.mayDiffer);
        EXPECT_LE(d.most, 1);
        EXPECT_EQ(compare(glyphs, first).colour, 0);
    }
}

TEST_F(CachedLabels, AnyChangeDrawsTheGlyphsAgainUntilTheLabelIsStill)
{
    using Change = void (*)(LabelTTF*);
    const std::pair<const char*, Change> changes[] = {
        {"text", [](LabelTTF* l) { l->setString("Other words"); }},
        {"font", [](LabelTTF* l) { l->setFontName("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"); }},
        {"size", [](LabelTTF* l) { l->setFontSize(21); }},
        {"colour", [](LabelTTF* l) { l->setColor(Color3B(10, 200, 30)); }},
        {"opacity", [](LabelTTF* l) { l->setOpacity(90); }},
        {"dimensions", [](LabelTTF* l) { l->setDimensions(Size(100, 40)); }},
        {"alignment", [](LabelTTF* l) {
             l->setDimensions(Size(100, 40));
             l->setHorizontalAlignment(kTextAlignmentRight);
             l->setVerticalAlignment(kVerticalTextAlignmentBottom);
         }},
        {"sub-pixel move", [](LabelTTF* l) { l->setPosition(l->getPosition() + Point(0.5f, 0.25f)); }},
        {"scale", [](LabelTTF* l) { l->setScale(1.25f); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        LabelTTF* label = LabelTTF::create("Cached text", kFont, 16);
        label->setAnchorPoint(Point(0, 0));
        label->setPosition(8, 30);
        surfaceAfter(label, 2);
        ASSERT_TRUE(label->drawnFromCache());
        auto before = surfaceAfter(label, 1);
        change(label);
        auto glyphs = glyphPixels(label);
        EXPECT_GT(compare(before, glyphs).colour, 0); // the change shows
        auto changed = surfaceAfter(label, 1);
        EXPECT_FALSE(label->drawnFromCache());
        EXPECT_EQ(compare(glyphs, changed).colour, 0);
        auto still = surfaceAfter(label, 1);
        EXPECT_TRUE(label->drawnFromCache());
        EXPECT_EQ(compare(glyphs, still).colour, 0);
    }
}

TEST_F(CachedLabels, AWholePixelMoveKeepsThePicture)
{
    LabelTTF* label = LabelTTF::create("Moves", kFont, 16);
    label->setAnchorPoint(Point(0, 0));
    label->setPosition(8.25f, 30.5f);
    surfaceAfter(label, 2);
    ASSERT_TRUE(label->drawnFromCache());
    label->setPosition(label->getPosition() + Point(13, -7));
    auto moved = surfaceAfter(label, 1);
    EXPECT_TRUE(label->drawnFromCache());
    EXPECT_EQ(compare(glyphPixels(label), moved).colour, 0);
}

TEST_F(CachedLabels, StayWithinTheBudgetAndGiveTheirSlotsBack)
{
    LabelCache& cache = LabelCache::getInstance();
    const size_t slotsBefore = cache.slotsInUse();
    cache.setBudget(LabelCache::kPageBytes); // one page: 1024 x 1024
    Node* root = Node::create();
    root->retain();
    std::vector<LabelTTF*> labels;
    // 120 labels of about 400 x 33 pixels: two to a row, about 31 rows to the page.
    for (int i = 0; i < 120; ++i) {
        LabelTTF* label = LabelTTF::create("WWWWWWWW", kFont, 44);
        label->setAnchorPoint(Point(0, 0));
        label->setPosition(static_cast<float>(i % 4), static_cast<float>(i % 3));
        root->addChild(label);
        labels.push_back(label);
    }
    LabelTTF::setCacheEnabled(false);
    auto glyphs = surfaceAfter(root, 1);
    LabelTTF::setCacheEnabled(true);
    auto mixed = surfaceAfter(root, 3);
    int cached = 0;
    for (LabelTTF* l : labels)
        cached += l->drawnFromCache();
    EXPECT_GT(cached, 0);
    EXPECT_LT(cached, 80); // the rest drew their glyphs
    EXPECT_EQ(cache.bytesInUse(), LabelCache::kPageBytes);
    EXPECT_EQ(cache.slotsInUse(), slotsBefore + static_cast<size_t>(cached));
    EXPECT_EQ(compare(glyphs, mixed).colour, 0);

    // Labels that go give their room to those that had none.
    for (int i = 0; i < 60; ++i)
        root->removeChild(labels[static_cast<size_t>(i)], true);
    labels.erase(labels.begin(), labels.begin() + 60);
    pool.drain(); // the labels now live in the root only
    surfaceAfter(root, 1);
    for (LabelTTF* l : labels)
        EXPECT_TRUE(l->drawnFromCache());
    root->release();
    EXPECT_EQ(cache.slotsInUse(), slotsBefore);

    cache.setBudget(0);
    LabelTTF* label = LabelTTF::create("no room", kFont, 16);
    surfaceAfter(label, 3);
    EXPECT_FALSE(label->drawnFromCache());
    cache.setBudget(LabelCache::kDefaultBudget);

    // Too large for a page: its glyphs; once smaller, its picture again (nothing else gave room).
    LabelTTF* large = LabelTTF::create("WWWWWWWWWWWWWWWWWWWW", kFont, 90);
    large->setAnchorPoint(Point(0, 0));
    surfaceAfter(large, 3);
    EXPECT_FALSE(large->drawnFromCache());
    large->setString("W");
    surfaceAfter(large, 2);
    EXPECT_TRUE(large->drawnFromCache());
}

TEST_F(CachedLabels, ARestoredContextRendersThePicturesAgain)
{
    LabelTTF* label = LabelTTF::create("Restored", kFont, 18);
    label->setAnchorPoint(Point(0, 0));
    label->setPosition(5.5f, 20);
    auto glyphs = glyphPixels(label);
    surfaceAfter(label, 2);
    ASSERT_TRUE(label->drawnFromCache());
    // What the restore does: the old names are gone, the pictures with them.
    LabelCache& cache = LabelCache::getInstance();
    cache.forgetGLObjects();
    EXPECT_EQ(cache.bytesInUse(), 0u);
    // A label that stayed the same renders its picture again into a new page at once.
    auto again = surfaceAfter(label, 1);
    EXPECT_TRUE(label->drawnFromCache());
    EXPECT_EQ(cache.bytesInUse(), LabelCache::kPageBytes);
    EXPECT_EQ(compare(glyphs, again).colour, 0);
}

TEST_F(CachedLabels, BitmapFontLabelsToo)
{
    std::string dir = std::string(::testing::TempDir()) + "bmfont-cache/";
    std::filesystem::create_directories(dir);
    // A page of partly covered pixels of several colours.
    std::vector<uint8_t> rgba(32 * 32 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<uint8_t>(i * 3), rgba[i + 1] = static_cast<uint8_t>(255 - i), rgba[i + 2] = 200;
        rgba[i + 3] = static_cast<uint8_t>((i / 4) * 37 % 256);
    }
    auto png = pngOf(rgba, 32, 32);
    std::ofstream(dir + "page.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                            static_cast<std::streamsize>(png.size()));
    struct Case {
        const char* name;
        int advanceA, offsetB, advanceB;
        int mayDiffer; // pixels where glyphs overlap (the slot composes them before the background)
    };
    const Case cases[] = {
        {"side by side", 12, 0, 10, 0},
        {"overlapping", 9, -1, 8, 88}, // "ABBA": 4 x 12, 2 x 14 and 1 x 12 pixels of overlap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir + c.name + ".fnt";
        std::ofstream(file) << "common lineHeight=14 base=12 scaleW=32 scaleH=32 pages=1\n"
                               "page id=0 file=\"page.png\"\n"
                               "char id=65 x=0 y=0 width=12 height=12 xoffset=0 yoffset=0 xadvance="
                            << c.advanceA << " page=0\nchar id=66 x=12 y=4 width=10 height=14 xoffset=" << c.offsetB
                            << " yoffset=0 xadvance=" << c.advanceB << " page=0\n";
        LabelBMFont* label = LabelBMFont::create("ABBA", file.c_str());
        ASSERT_NE(label, nullptr);
        label->setAnchorPoint(Point(0, 0));
        label->setPosition(20.3f, 30.6f);
        label->setColor(Color3B(250, 120, 60));
        label->setOpacity(180);
        LabelTTF::setCacheEnabled(false);
        auto glyphs = surfaceAfter(label, 1);
        LabelTTF::setCacheEnabled(true);
        auto cached = surfaceAfter(label, 2);
        EXPECT_TRUE(label->drawnFromCache());
        PixelDiff d = compare(glyphs, cached);
        EXPECT_GT(d.lit, 100);
        EXPECT_LE(d.colour, c.mayDiffer);
        EXPECT_LE(d.most, 1);

        label->setString("BAB");
        auto changed = surfaceAfter(label, 1);
        EXPECT_FALSE(label->drawnFromCache());
        EXPECT_GT(compare(cached, changed).colour, 0);
        surfaceAfter(label, 1);
        EXPECT_TRUE(label->drawnFromCache());
    }
}
