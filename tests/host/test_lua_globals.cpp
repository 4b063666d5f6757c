// readFile, readDataFromZip and zipString: the stack contract, exact bytes, and argument errors.
#include "lua_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <zlib.h>

#include "engine/base/Log.h"
#include "tests/support/zip_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs Lua snippets that call readFile, readDataFromZip and zipString and compares the returned
// bytes exactly. Each test has a new Lua state and its own temporary directory, holding a file
// with zero bytes and a zip of two entries, which scripts reach through the global DIR. Successful
// calls go through str, which wants one string; failing ones go through run, which keeps the
// message in error. Packed output is mostly checked by unpacking it again.
class LuaGlobals : public LuaFixture {
protected:
    void SetUp() override
    {
        // The base creates L, which the lines setting DIR need.
        LuaFixture::SetUp();
        // mkdtemp writes the final name over the X's, so this must be a writable array and is
        // copied only afterwards.
        char pattern[] = "/tmp/quarnel-globals-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        sink_ = engine::addLogSink([this](int, const std::string& line) { lines_.push_back(line); });
        writeWholeFile(path("zeros.bin"), std::string("x\0y\0z", 5));
        ASSERT_TRUE(writeZip(path("pack.zip"), {{"Data/Level.json", "[1,2]"}, {"blob", std::string("\0\1\2", 3)}}));
        lua_pushstring(L, dir_.c_str());
        lua_setglobal(L, "DIR");
    }
    void TearDown() override
    {
        // The sink's lambda writes to lines_, so it is removed before the fixture goes away.
        engine::removeLogSink(sink_);
        fs::remove_all(dir_);
        LuaFixture::TearDown();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    int sink_ = 0;
    std::vector<std::string> lines_;
};

// Unpacks a zlib stream. len goes in as the buffer's capacity and comes back as the real size.
// Plain text above 1 MiB would fail the check; the largest used here is 30000 bytes.
std::string inflate(const std::string& stream)
{
    std::vector<Bytef> out(1 << 20);
    uLongf len = out.size();
    EXPECT_EQ(uncompress(out.data(), &len, reinterpret_cast<const Bytef*>(stream.data()), stream.size()), Z_OK);
    return std::string(reinterpret_cast<char*>(out.data()), len);
}

TEST_F(LuaGlobals, AllThreeAreRegisteredAsGlobals)
{
    EXPECT_EQ(str("return type(readFile) .. type(readDataFromZip) .. type(zipString) .. type(qvdebug)"),
              "functionfunctionfunctiontable");
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaGlobals, ReadFile)
{
    EXPECT_EQ(str("return readFile(DIR .. '/zeros.bin')"), std::string("x\0y\0z", 5));
    EXPECT_EQ(str("return readFile(DIR .. '/missing')"), ""); // a string, not nil
    EXPECT_EQ(str("return readFile('ignored', DIR .. '/zeros.bin')"), std::string("x\0y\0z", 5));
}

TEST_F(LuaGlobals, ReadDataFromZip)
{
    EXPECT_EQ(str("return readDataFromZip(DIR .. '/pack.zip', 'Data/Level.json')"), "[1,2]");
    EXPECT_EQ(lines_.back(), "read zip:" + path("pack.zip") + ", file:Data/Level.json, readed:5");
    EXPECT_EQ(str("return readDataFromZip(DIR .. '/pack.zip', 'blob')"), std::string("\0\1\2", 3));
    // Entry names are matched by case, so this finds nothing. As with an archive that does not
    // exist, the result is an empty string rather than an error.
    EXPECT_EQ(str("return readDataFromZip(DIR .. '/pack.zip', 'data/level.json')"), "");
    EXPECT_EQ(lines_.back(), "read zip:" + path("pack.zip") + ", file:data/level.json, readed:0");
    EXPECT_EQ(str("return readDataFromZip(DIR .. '/nothing.zip', 'blob')"), "");
    EXPECT_EQ(str("return readDataFromZip('x', DIR .. '/pack.zip', 'Data/Level.json')"), "[1,2]");
}

TEST_F(LuaGlobals, ZipString)
{
    const std::string minimal("\x78\x9C\x03\x00\x00\x00\x00\x01", 8);
    // Empty input must still give a complete stream, not an empty string.
    EXPECT_EQ(str("return zipString('', 0)"), minimal);
    EXPECT_EQ(inflate(str("return zipString('abc', 3)")), "abc");
    EXPECT_EQ(inflate(str("return zipString('abcdef', 2)")), "ab");
    EXPECT_EQ(inflate(str("return zipString('a\\0b\\0c', 5)")), std::string("a\0b\0c", 5));
    std::string frames;
    for (int i = 0; i < 5000; ++i)
        frames += "frame ";
    // The count equals the full length: 5000 times the 6 characters of "frame ".
    EXPECT_EQ(inflate(str("return zipString(string.rep('frame ', 5000), 30000)")), frames);

    // Counts are clamped into [0, #source]; a numeric string counts, other strings are 0.
    struct Case {
        // plain is the text expected after unpacking. For 'abc', a count of 100 is cut to 3, -5 is
        // raised to 0 and 2.9 becomes 2. The number 12345 is taken as the text "12345", so 3 gives
        // "123". Not-a-number packs nothing, while infinity packs the whole source.
        const char* code;
        std::string plain;
    } cases[] = {
        {"return zipString('abc', 100)", "abc"},
        {"return zipString('abc', -5)", ""},
        {"return zipString('abc', 2.9)", "ab"},
        {"return zipString('abc', '2')", "ab"},
        {"return zipString('abc', 'many')", ""},
        {"return zipString(12345, 3)", "123"},
        {"return zipString('ignored', 'abc', 1)", "a"},
        {"return zipString('abc', 0/0)", ""},
        {"return zipString('abc', math.huge)", "abc"},
        // A count of another kind is 0, never an error.
        {"return zipString('abc', true)", ""},
        {"return zipString('abc', false)", ""},
        {"return zipString('abc', nil)", ""},
        {"return zipString('abc', {})", ""},
        {"return zipString('abc', print)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inflate(str(c.code)), c.plain) << c.code;
}

TEST_F(LuaGlobals, ArgumentsBelowTheOnesUsedMayBeOfAnyKind)
{
    // Only the top of the stack is read: whatever lies below it, of any kind, never raises.
    const struct {
        const char* code;
        // A std::string, because some results hold zero bytes that would end a C string early.
        std::string result;
    } cases[] = {
        {"return readFile(true, DIR .. '/zeros.bin')", std::string("x\0y\0z", 5)},
        {"return readFile({}, nil, DIR .. '/zeros.bin')", std::string("x\0y\0z", 5)},
        {"return readDataFromZip(false, DIR .. '/pack.zip', 'Data/Level.json')", "[1,2]"},
        {"return readDataFromZip({}, print, DIR .. '/pack.zip', 'Data/Level.json')", "[1,2]"},
        {"return zipString(true, '', 0)", std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(c.code), c.result) << c.code;
}

// Leaving the count out is an error, although an explicit nil counts as 0 in the test above: what
// matters is how many values were passed.
TEST_F(LuaGlobals, BadArgumentsRaiseErrorsNamingTheFunction)
{
    struct Case {
        const char* code;
        const char* function;
    } cases[] = {
        {"readFile()", "readFile"},
        {"readFile({})", "readFile"},
        {"readFile(nil)", "readFile"},
        {"readDataFromZip('a.zip')", "readDataFromZip"},
        {"readDataFromZip('a.zip', true)", "readDataFromZip"},
        {"readDataFromZip({}, 'x')", "readDataFromZip"},
        {"zipString('abc')", "zipString"},
        {"zipString({}, 1)", "zipString"},
        {"zipString(true, 1)", "zipString"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(run(c.code)) << c.code;
        // The chunk is named "=test", so Lua does not quote the source in its message; the
        // function name found here comes from the error itself.
        EXPECT_NE(error.find(c.function), std::string::npos) << c.code << ": " << error;
    }
}

} // namespace
