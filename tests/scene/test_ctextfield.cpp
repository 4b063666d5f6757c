// CTextField natively: the byte budget cut as a table (whole characters only), the length limit,
// password masking and the four flags.
#include "engine/base/AutoreleasePool.h"
#include "engine/input/IMEDispatcher.h"
#include "scene/CTextField.h"
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string rep(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct Field {
    engine::AutoreleasePool pool;
    CTextField* field = CTextField::create("placeholder", "DejaVu Sans", 14);
    Field()
    {
        field->retain();
        field->onEnter();
        field->openIME();
    }
    ~Field()
    {
        field->closeIME();
        field->release();
    }
};

} // namespace

TEST(CTextField, TheCutNeverSplitsACharacter)
{
    struct Case {
        std::string present;
        std::string typed;
        int characterLength;
        std::string expected;
    };
    const Case cases[] = {
        {"", "abc", 256, "abc"},
        {rep("x", 255), "abcd", 256, rep("x", 255) + "a"},
        {rep("x", 10), "abc", 12, rep("x", 10)}, // rounded 12: room 0
        {rep("x", 13), "abc", 12, rep("x", 13)}, // rounded past the budget: nothing
        {rep("中", 3), "文字", 12, rep("中", 3) + "文"},
        {rep("中", 3), "éé", 11, rep("中", 3)}, // room 2 of "éé": the first é fits... at 9+2=11
        {"ab", "中文字", 7, "ab中"},             // rounded 3, room 4: one whole 3-byte character
        {"a", "\xF0\x9F\x98\x80!", 4, "a"},      // a 4-byte character does not fit in 1
    };
    for (const Case& c : cases) {
        Field f;
        f.field->setCharacterLength(c.characterLength);
        f.field->setString(c.present.c_str());
        f.field->insertText(c.typed.data(), static_cast<int>(c.typed.size()));
        std::string got = f.field->getString();
        if (c.typed == "éé") {
            EXPECT_EQ(got, rep("中", 3) + "é"); // 9 bytes, rounded 9, room 2: one é
        } else {
            EXPECT_EQ(got, c.expected) << c.present << " + " << c.typed;
        }
        EXPECT_TRUE(is_valid_utf8(got)) << got;
    }
    // The cut itself, on a text whose cut point lies inside a character.
    EXPECT_EQ(CTextField::cutLength("\xE4\xB8\xAD\xE6\x96\x87", 6, 0, 4), 3);
    EXPECT_EQ(CTextField::cutLength("\xE4\xB8\xAD", 3, 0, 2), 0);
    EXPECT_EQ(CTextField::cutLength("abc", 3, 0, -5), 0);
}

TEST(CTextField, ANullPlaceholderKeepsTheLabelDefaults)
{
    engine::AutoreleasePool pool;
    CTextField* plain = CTextField::create(nullptr, "DejaVu Sans", 14);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getAnchorPoint(), engine::Point(0.5f, 0.5f));
    EXPECT_EQ(plain->getHorizontalAlignment(), engine::kTextAlignmentCenter);
    CTextField* with = CTextField::create("p", "DejaVu Sans", 14);
    EXPECT_EQ(with->getAnchorPoint(), engine::Point(0, 0.5f));
    EXPECT_EQ(with->getHorizontalAlignment(), engine::kTextAlignmentLeft);
}

TEST(CTextField, LimitPasswordAndFlags)
{
    Field f;
    CTextField* field = f.field;
    EXPECT_EQ(field->getCharacterLength(), 256);
    EXPECT_FALSE(field->getInsertText());
    EXPECT_TRUE(field->getAttachWithIME());
    engine::IMEDispatcher* ime = engine::IMEDispatcher::getInstance();

    field->setIsPassword(true);
    ime->dispatchInsertText("ab", 2);
    EXPECT_EQ(field->glyphQuadCount(), 2u); // "**"
    ime->dispatchInsertText("\xE4\xB8\xAD", 3);
    EXPECT_EQ(field->glyphQuadCount(), 5u); // one asterisk per byte
    ime->dispatchDeleteBackward();
    ime->dispatchDeleteBackward();
    EXPECT_STREQ(field->getString(), "a");
    EXPECT_EQ(field->glyphQuadCount(), 1u);
    EXPECT_TRUE(field->getDeleteBackward());
    field->setIsPassword(false);

    // A full field refuses, and the offer still sets the flag.
    field->setString(std::string(256, 'q').c_str());
    field->setInsertText(false);
    ime->dispatchInsertText("r", 1);
    EXPECT_EQ(std::string(field->getString()), std::string(256, 'q'));
    EXPECT_TRUE(field->getInsertText());

    // "\n" on an empty field shows the placeholder and detaches.
    field->setString("");
    ime->dispatchInsertText("\n", 1);
    EXPECT_TRUE(field->getDetachWithIME());
    EXPECT_EQ(ime->attachedDelegate(), nullptr);
    EXPECT_EQ(field->glyphQuadCount(), std::string("placeholder").size());
}
