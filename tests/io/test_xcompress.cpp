// Synchronous extraction: zip and 7z archives made at test time, extracted with XCompress, and the
// trees and log lines that result; hostile and broken archives never write outside the destination.
#include "io/XCompress.h"

#include "engine/base/Log.h"
#include "io/GamePackage.h"
#include "io/archive_names.h"
#include "tests/io/archive_fixtures.h"
#include "tests/support/SmallDisk.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace archive_test;

namespace {

// Extracts zip and 7z archives through the shared XCompress object and compares the resulting
// tree, return value and log lines with what is expected. A test fills the scratch folder with
// archives, from the fixture writers or the command-line tools, extracts into a folder beside them
// and takes a snapshot. The set of names in the scratch folder shows whether an entry escaped its
// destination. The two formats treat paths differently: zip appends the entry name straight to the
// destination and needs folder entries, while 7z adds the "/" and creates parents.
class XCompressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sink_ = engine::addLogSink([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    void TearDown() override { engine::removeLogSink(sink_); }

    std::vector<std::string> lines()
    {
        // Returns a copy made under the lock, so callers can search it while the sink goes on
        // adding lines.
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool logged(const std::string& line)
    {
        const auto all = lines();
        // Compares whole lines, so expected text must match to the last character, trailing spaces
        // included.
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    bool extract(const std::string& archive, const std::string& dest, bool deleteSource = false)
    {
        return XCompress::getInstance()->unCompressFile(archive, dest, deleteSource);
    }

    // The names directly in the scratch folder: what a test expects there and nothing else.
    std::set<std::string> scratchNames()
    {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(dir_.path()))
            names.insert(item.path().filename().string());
        return names;
    }

    ScratchDir dir_;

private:
    int sink_ = 0;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Repeatable noise: the same seed gives the same bytes. Unsigned arithmetic wraps around by
// definition, and each output byte comes from bits 16 to 23 of the state, which vary better than
// the lowest bits. Such data hardly compresses, so archives made from it stay large.
std::string bytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// A tree with nested folders, an empty folder, binary and text files and a non-ASCII name.
void makeSourceTree(const fs::path& root)
{
    writeFile(root / "readme.txt", "hello\n");
    writeFile(root / "art/hero.png", bytes(150000, 1));
    writeFile(root / "art/ui/button.png", bytes(3000, 2));
    writeFile(root / "levels/1.json", std::string(20000, 'x'));
    // The literal is split after \xB1 because a hex escape takes in as many hex digits as follow,
    // and the "a" of "and" is one.
    writeFile(root / "\xC3\xB1" "and\xC3\xBA/caf\xC3\xA9.txt", "caf\xC3\xA9\n");
    // Nothing lies in this folder, so it survives a round trip only through an entry of its own.
    fs::create_directories(root / "empty");
}

// A ".." part makes a name unsafe even where the path would stay inside, as in "a/../b", and so
// does a leading "/". Dots that are just part of a longer name, as in "..a" or "a..b", are fine,
// and so are empty parts and ".".
TEST(ArchiveNames, SafeNames)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"a/b.txt", true}, {"", true}, {"..a", true}, {"a..b/c", true}, {"a//b", true}, {"./a", true},
        {"..", false}, {"../a", false}, {"a/..", false}, {"a/../b", false}, {"a/../../b", false},
        {"/a", false}, {"/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archive_names::isSafeEntryName(std::string(c.name)), c.safe) << c.name;
}

// These are the units in which the 7z path limit is counted. A well-formed sequence gives one
// unit, or two above U+FFFF; otherwise each byte counts one, so a damaged name still has a
// definite length.
TEST(ArchiveNames, Utf16Length)
{
    const struct {
        std::string text;
        size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf\xC3\xA9", 4},          // 2-byte sequence
        {"\xE2\x82\xAC", 1},         // 3-byte sequence
        {"\xF0\x9F\x98\x80", 2},     // above U+FFFF: a surrogate pair
        {"\xFF\xC3", 2},             // stray bytes count one each
        {"\xE2\x82", 2},             // cut sequence
        {"\xED\xA0\x80", 3},         // encoded surrogate is not well formed
    };
    for (const auto& c : cases)
        EXPECT_EQ(archive_names::utf16Length(c.text), c.units) << c.text;
}

TEST_F(XCompressTest, ZipAnd7zOfTheSameTreeExtractToIt)
{
    const fs::path src = dir_.path() / "src";
    makeSourceTree(src);
    const std::string zip = dir_.str("tree.zip"), sevenZ = dir_.str("tree.7z");
    // Changing into the folder keeps the stored names relative, and the fixed locale makes the
    // tools read the non-ASCII names as UTF-8 whatever the environment says.
    ASSERT_TRUE(run("cd " + quote(src.string()) + " && LC_ALL=C.UTF-8 zip -qr " + quote(zip) + " *"));
    ASSERT_TRUE(run("cd " + quote(src.string()) + " && LC_ALL=C.UTF-8 7z a -t7z -ms=on -bd " + quote(sevenZ) +
                    " * >/dev/null"));

    // The archives lie beside src, not in it, so they do not show up in the expected tree.
    const auto expected = snapshot(src);
    ASSERT_TRUE(extract(zip, dir_.str("from-zip") + "/"));
    EXPECT_TRUE(logged("start uncompressing"));
    EXPECT_TRUE(logged("end uncompressing"));
    EXPECT_EQ(snapshot(dir_.path() / "from-zip"), expected);

    // A destination with non-ASCII bytes is used as the UTF-8 it is.
    ASSERT_TRUE(extract(sevenZ, dir_.str("from-7z-\xC3\xA9")));
    EXPECT_EQ(snapshot(dir_.path() / "from-7z-\xC3\xA9"), expected);
    EXPECT_TRUE(fs::exists(zip) && fs::exists(sevenZ)); // kept without deleteSource
}

TEST_F(XCompressTest, ZipsWithoutDirectoryEntriesCreateTheParentFolders)
{
    // File entries only, as most tools, the zip tool's -D and our own packages write them: every
    // missing folder of a file entry is made inside the destination, and nothing new is logged.
    const fs::path src = dir_.path() / "src";
    makeSourceTree(src);
    writeFile(src / "script/Main.lua", "print('game')\n");
    fs::remove_all(src / "empty"); // no entry could carry an empty folder
    std::string error;
    ASSERT_TRUE(game_package::pack(src.string(), dir_.str("game.zip"), error)) << error;
    ASSERT_TRUE(run("cd " + quote(src.string()) + " && LC_ALL=C.UTF-8 zip -qrD " + quote(dir_.str("tool.zip")) + " ."));
    makeZip(dir_.path() / "deep.zip", {{"a/b/c/d.txt", "d"}, {"a/b/e.txt", "e"}, {"a/f.txt", "f"}});

    const auto expected = snapshot(src);
    for (const std::string archive : {"game.zip", "tool.zip"}) {
        const std::string dest = dir_.str("out-" + archive) + "/";
        ASSERT_TRUE(extract(dir_.str(archive), dest)) << archive;
        auto got = snapshot(dest);
        if (archive == "game.zip") // our packages also hold their manifest
            EXPECT_EQ(got.erase("quarnel-manifest.txt"), 1u);
        EXPECT_EQ(got, expected) << archive;
    }
    ASSERT_TRUE(extract(dir_.str("deep.zip"), dir_.str("deep") + "/"));
    EXPECT_EQ(snapshot(dir_.path() / "deep"),
              (std::map<std::string, std::string>{{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c", "<dir>"},
                                                  {"a/b/c/d.txt", "d"}, {"a/b/e.txt", "e"}, {"a/f.txt", "f"}}));
    for (const std::string& line : lines())
        EXPECT_TRUE(line == "start uncompressing" || line == "end uncompressing") << line;
}

TEST_F(XCompressTest, ParentFoldersOfFileEntriesKeepTheTraversalRules)
{
    // A parent that is a file already fails where the file is created; names leading out are
    // refused before any folder is made for them.
    makeZip(dir_.path() / "file-parent.zip", {{"f", "plain"}, {"f/x.txt", "x"}});
    EXPECT_FALSE(extract(dir_.str("file-parent.zip"), dir_.str("out") + "/"));
    EXPECT_TRUE(logged("can not open destination file " + dir_.str("out") + "/f/x.txt"));
    EXPECT_EQ(snapshot(dir_.path() / "out"), (std::map<std::string, std::string>{{"f", "plain"}}));
    fs::remove_all(dir_.path() / "out");

    for (const std::string& name : std::vector<std::string>{"a/../../up/evil.txt", "../up/evil.txt", dir_.str("abs/evil.txt")}) {
        makeZip(dir_.path() / "h.zip", {{name, "x"}});
        EXPECT_FALSE(extract(dir_.str("h.zip"), dir_.str("out") + "/")) << name;
        EXPECT_EQ(scratchNames(), (std::set<std::string>{"h.zip", "out", "file-parent.zip"})) << name;
        EXPECT_TRUE(fs::is_empty(dir_.path() / "out")) << name;
        fs::remove_all(dir_.path() / "out");
    }
}

TEST_F(XCompressTest, AFailedWriteOnAFullDiskKeepsTheFileItWouldReplace)
{
    // A 1.7 MB entry over a 1,600-byte file on a 512 KiB disk: a tmpfs of that size where this
    // process may mount (it runs as root on the test machines), else a file-size limit.
    const std::string big = bytes(1700000, 7), old = bytes(1600, 8);
    makeZip(dir_.path() / "big.zip", {{"keep.txt", "small"}, {"big.bin", big}});
    make7z(dir_.path() / "big.7z", {{"keep.txt", "small"}, {"big.bin", big}});
    fs::create_directories(dir_.path() / "disk");
    quarnel_test::SmallDisk disk(dir_.str("disk"), 512 * 1024);
    RecordProperty("full_disk", disk.name());
    for (const std::string archive : {"big.zip", "big.7z"}) {
        const fs::path dest = dir_.path() / "disk" / archive;
        writeFile(dest / "big.bin", old);
        EXPECT_FALSE(extract(dir_.str(archive), dest.string() + "/")) << archive << " on a " << disk.name();
        // The old file whole, the entry before it written, no temporary file left.
        EXPECT_EQ(snapshot(dest), (std::map<std::string, std::string>{{"keep.txt", "small"}, {"big.bin", old}}))
            << archive << " on a " << disk.name();
        fs::remove_all(dest);
    }
    EXPECT_TRUE(logged("can not write destination file " + dir_.str("disk/big.zip/big.bin")));
}

TEST_F(XCompressTest, ExtractionReplacesFilesAndLinksInPlace)
{
    // An entry over an existing file replaces it whole; over a link it replaces the link, never
    // writing through it to where it points.
    writeFile(dir_.path() / "outside.txt", "outside");
    makeZip(dir_.path() / "a.zip", {{"f.txt", "new"}, {"link", "data"}});
    make7z(dir_.path() / "a.7z", {{"f.txt", "new"}, {"link", "data"}});
    for (const std::string archive : {"a.zip", "a.7z"}) {
        const fs::path dest = dir_.path() / ("out-" + archive);
        writeFile(dest / "f.txt", std::string(5000, 'o'));
        fs::create_symlink(dir_.path() / "outside.txt", dest / "link");
        ASSERT_TRUE(extract(dir_.str(archive), dest.string() + "/")) << archive;
        EXPECT_EQ(snapshot(dest), (std::map<std::string, std::string>{{"f.txt", "new"}, {"link", "data"}})) << archive;
    }
    EXPECT_EQ(readFile(dir_.path() / "outside.txt"), "outside");
}

TEST_F(XCompressTest, DestinationWithoutTrailingSlash)
{
    // Zip joins dest and name directly, so the file lands beside the folder; 7z inserts "/".
    makeZip(dir_.path() / "a.zip", {{"a.txt", "z"}});
    make7z(dir_.path() / "a.7z", {{"a.txt", "s"}});
    ASSERT_TRUE(extract(dir_.str("a.zip"), dir_.str("zip")));
    ASSERT_TRUE(extract(dir_.str("a.7z"), dir_.str("sz")));
    // The destination is created all the same, although the file does not land in it.
    EXPECT_TRUE(fs::is_directory(dir_.path() / "zip"));
    EXPECT_EQ(readFile(dir_.path() / "zipa.txt"), "z");
    EXPECT_EQ(readFile(dir_.path() / "sz/a.txt"), "s");
}

// An archive without entries is a success, not an error, and the destination folder is still
// created.
TEST_F(XCompressTest, EmptyZipSucceeds)
{
    makeZip(dir_.path() / "empty.zip", {});
    ASSERT_TRUE(extract(dir_.str("empty.zip"), dir_.str("out") + "/"));
    EXPECT_TRUE(logged("start uncompressing"));
    EXPECT_TRUE(logged("end uncompressing"));
    EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
}

TEST_F(XCompressTest, UnrecognisedFilesFailAndAreRemovedOnlyWhenAsked)
{
    // The contents are too short for a signature or only resemble one: "7Z" has a capital letter
    // where a 7z file has a small one.
    const struct {
        const char* what;
        std::string data;
    } cases[] = {{"empty", ""}, {"one byte", "P"}, {"text", "hello world"}, {"7 and z apart", "7Z.."}};
    for (const auto& c : cases) {
        const fs::path file = dir_.path() / "file.bin";
        writeFile(file, c.data);
        // The call that keeps the file has to come first, since the second one removes it.
        // Extraction fails both times, so removal depends on the flag and not on success.
        EXPECT_FALSE(extract(file.string(), dir_.str("out") + "/", false)) << c.what;
        EXPECT_TRUE(fs::exists(file)) << c.what;
        EXPECT_FALSE(extract(file.string(), dir_.str("out") + "/", true)) << c.what;
        EXPECT_FALSE(fs::exists(file)) << c.what;
    }
}

TEST_F(XCompressTest, MissingArchiveAndUncreatableDestination)
{
    const std::string missing = dir_.str("missing.zip");
    // Deletion is requested for a file that does not exist; the call must still just fail and log.
    EXPECT_FALSE(extract(missing, dir_.str("out") + "/", true));
    EXPECT_TRUE(logged("can't open: " + missing + " "));

    makeZip(dir_.path() / "a.zip", {{"a.txt", "z"}});
    // Only the last level of a destination is created, and here its parents "no/such" are absent.
    const std::string dest = dir_.str("no/such/out") + "/";
    EXPECT_FALSE(extract(dir_.str("a.zip"), dest));
    EXPECT_TRUE(logged("can not create dest path:" + dest));
    EXPECT_TRUE(fs::exists(dir_.path() / "a.zip"));
}

TEST_F(XCompressTest, FailedZipIsStillRemovedWithDeleteSource)
{
    // The first four bytes are a real zip signature, so the file is taken for a zip and fails only
    // when it is opened as one.
    writeFile(dir_.path() / "bad.zip", "PK\x03\x04 not really a zip");
    EXPECT_FALSE(extract(dir_.str("bad.zip"), dir_.str("out") + "/", true));
    EXPECT_TRUE(logged("can not open zip file " + dir_.str("bad.zip")));
    EXPECT_FALSE(fs::exists(dir_.path() / "bad.zip"));
}

TEST_F(XCompressTest, TruncatedAndCorruptArchivesFail)
{
    const fs::path src = dir_.path() / "src";
    makeSourceTree(src);
    ASSERT_TRUE(run("cd " + quote(src.string()) + " && zip -qr ../t.zip * && 7z a -t7z -bd ../t.7z * >/dev/null"));
    fs::remove_all(src);
    for (const std::string name : {"t.zip", "t.7z"}) {
        const std::string whole = readFile(dir_.path() / name);
        std::string flipped = whole;
        // The middle byte falls in the 150000 noise bytes of hero.png, which make up most of
        // either archive. The structure stays intact, so it is the checksum that must catch the
        // change.
        flipped[whole.size() / 2] ^= 0x55;
        // (A zip whose end record lacks its last byte still holds every entry; minizip reads it.)
        const struct {
            const char* what;
            std::string data;
        } cases[] = {
            {"first half", whole.substr(0, whole.size() / 2)},
            {"byte flipped", flipped},
            {"last byte missing", whole.substr(0, whole.size() - 1)},
        };
        for (const auto& c : cases) {
            if (name == "t.zip" && std::string(c.what) == "last byte missing")
                continue;
            // The name has no extension, so the format has to be recognised from the contents.
            writeFile(dir_.path() / "broken", c.data);
            EXPECT_FALSE(extract(dir_.str("broken"), dir_.str("out") + "/")) << name << ": " << c.what;
            // Clears what a failed extraction may have left, so each case starts without a
            // destination.
            fs::remove_all(dir_.path() / "out");
        }
    }
}

TEST_F(XCompressTest, HostileZipNamesFailAndWriteNothingOutside)
{
    // 150 + 1 + 149 = 300 bytes, while each part alone is short enough for a file system, so the
    // refusal concerns the length of the whole name.
    const std::string longFolder(150, 'a');
    const struct {
        const char* what;
        std::vector<Entry> entries;
    } cases[] = {
        {"parent", {{"ok.txt", "1"}, {"../evil.txt", "x"}}},
        {"deep parent", {{"a/", ""}, {"a/../../evil.txt", "x"}}},
        {"parent folder", {{"../evil/", ""}}},
        {"absolute", {{dir_.str("evil.txt"), "x"}}},
        // 300 bytes: cut to the 255 that fit, the name would still land inside, but shortened.
        {"300-byte name", {{longFolder + "/", ""}, {longFolder + "/" + std::string(149, 'b'), "x"}}},
    };
    for (const auto& c : cases) {
        makeZip(dir_.path() / "h.zip", c.entries);
        EXPECT_FALSE(extract(dir_.str("h.zip"), dir_.str("out") + "/")) << c.what;
        // An escaped entry would add a name such as "evil.txt" beside the two expected ones.
        EXPECT_EQ(scratchNames(), (std::set<std::string>{"h.zip", "out"})) << c.what;
        // Hostile entries hold "x" and the harmless one holds "1", so ok.txt may remain from
        // before the failure, but no hostile data may turn up even inside the destination.
        for (const auto& [path, contents] : snapshot(dir_.path() / "out"))
            EXPECT_NE(contents, "x") << c.what << ": " << path;
        fs::remove_all(dir_.path() / "out");
    }
}

TEST_F(XCompressTest, ZipNameOf255BytesFits)
{
    // 100 + 1 + 154 = 255, the longest entry name accepted. The limit applies to the name in the
    // archive, since with the destination in front the full path is longer.
    const std::string folder(100, 'a'), name = folder + "/" + std::string(154, 'b');
    ASSERT_EQ(name.size(), 255u);
    // The folder needs its own entry before the file, as zip extraction does not create parents.
    makeZip(dir_.path() / "n.zip", {{folder + "/", ""}, {name, "x"}});
    ASSERT_TRUE(extract(dir_.str("n.zip"), dir_.str("out") + "/"));
    EXPECT_EQ(readFile(dir_.path() / "out" / name), "x");
}

TEST_F(XCompressTest, Hostile7zEntriesFailAndWriteNothingOutside)
{
    const struct {
        const char* what;
        std::vector<Entry> entries;
    } cases[] = {
        {"parent", {{"ok.txt", "1"}, {"../evil.txt", "x"}}},
        {"deep parent", {{"a/../../evil.txt", "x"}}},
        {"absolute", {{dir_.str("evil.txt"), "x"}}},
        // The link becomes a file holding "..", so nothing can be written through it.
        {"symbolic link", {{"link", "..", Entry::kSymlink}, {"link/evil.txt", "x"}}},
    };
    for (const auto& c : cases) {
        make7z(dir_.path() / "h.7z", c.entries);
        EXPECT_FALSE(extract(dir_.str("h.7z"), dir_.str("out"))) << c.what;
        EXPECT_EQ(scratchNames(), (std::set<std::string>{"h.7z", "out"})) << c.what;
        for (const auto& [path, contents] : snapshot(dir_.path() / "out")) {
            EXPECT_NE(contents, "x") << c.what << ": " << path;
            // A real link on disk would let the following entry be written through it to the
            // parent folder.
            EXPECT_NE(contents, "<link>") << c.what << ": " << path;
        }
        fs::remove_all(dir_.path() / "out");
    }
}

TEST_F(XCompressTest, LinkEntriesBecomeFilesHoldingTheirTarget)
{
    // The tools store links as links here (zip -y, 7z -snl): relative, absolute, and leading out.
    const fs::path src = dir_.path() / "src";
    writeFile(src / "a.txt", "alpha");
    writeFile(src / "d/b.txt", "beta");
    fs::create_symlink("a.txt", src / "to-a");
    // If extraction followed this link, the file would hold the system's data instead of the text
    // "/etc/passwd".
    fs::create_symlink("/etc/passwd", src / "d/passwd");
    fs::create_symlink("../../outside", src / "d/up");
    ASSERT_TRUE(run("cd " + quote(src.string()) + " && zip -qry ../links.zip . && 7z a -snl -bd ../links.7z . >/dev/null"));
    // With the source gone, the scratch folder should hold just the two archives and the two
    // output folders at the end.
    fs::remove_all(src);

    const std::map<std::string, std::string> expected = {
        {"a.txt", "alpha"}, {"d", "<dir>"}, {"d/b.txt", "beta"},
        {"to-a", "a.txt"}, {"d/passwd", "/etc/passwd"}, {"d/up", "../../outside"}};
    for (const std::string archive : {"links.zip", "links.7z"}) {
        const fs::path out = dir_.path() / ("out-" + archive);
        ASSERT_TRUE(extract(dir_.str(archive), out.string() + "/")) << archive;
        EXPECT_EQ(snapshot(out), expected) << archive; // a link on disk would show as "<link>"
    }
    EXPECT_EQ(scratchNames(), (std::set<std::string>{"links.zip", "links.7z", "out-links.zip", "out-links.7z"}));
}

// A name of `units` UTF-16 units made of 2-byte characters in folders of 100, so that a byte count
// and a unit count disagree.
std::string nameOfUnits(size_t units)
{
    // A "/" counts as a unit too: 250 units become 100 characters, "/", 100 characters, "/" and 48
    // characters. At 2 bytes each, a folder name takes 200 bytes, below the usual limit of 255 for
    // one name.
    std::string name;
    size_t inFolder = 0;
    for (size_t i = 0; i < units; ++i) {
        // The second condition keeps the last unit from being a "/", which would leave the name
        // without a file part. For 101 units the result is one part of 101 characters.
        if (inFolder == 100 && i + 1 < units) {
            name += '/';
            inFolder = 0;
        } else {
            name += "\xC3\xA9";
            ++inFolder;
        }
    }
    return name;
}

TEST_F(XCompressTest, SevenZipPathsUpTo255UnitsFit)
{
    const std::string dest = dir_.str("out");
    // The limit covers destination, separator and name together. If dest has 40 units, room is 255
    // - 40 - 1 = 214: a name of 214 units just fits and one of 215 is refused.
    const size_t room = 255 - archive_names::utf16Length(dest) - 1; // "/" between dest and name
    for (const auto& [units, fits] : {std::pair<size_t, bool>{room, true}, {room + 1, false}}) {
        const std::string name = nameOfUnits(units);
        // Confirms that the made name hits 255 or 256 exactly, so the two cases differ by a single
        // unit.
        ASSERT_EQ(archive_names::utf16Length(dest + "/" + name), 255 + (fits ? 0 : 1));
        make7z(dir_.path() / "n.7z", {{name, "x"}});
        EXPECT_EQ(extract(dir_.str("n.7z"), dest), fits) << units;
        EXPECT_EQ(fs::exists(fs::u8path(dest + "/" + name)), fits) << units;
        // The longer name must not find the folders made for the shorter one.
        fs::remove_all(dest);
    }
}

// Empty files have no packed data, so a small archive can list very many of them. The folders are
// not stored either: each of the ten is needed by 500 files, and finding it already there must not
// count as an error.
TEST_F(XCompressTest, SevenZipWithHugeEntryCountOfEmptyFiles)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 5000; ++i)
        entries.push_back({"d" + std::to_string(i % 10) + "/f" + std::to_string(i), ""});
    make7z(dir_.path() / "many.7z", entries);
    ASSERT_TRUE(extract(dir_.str("many.7z"), dir_.str("out")));
    // 5000 files and the ten folders d0 to d9.
    EXPECT_EQ(snapshot(dir_.path() / "out").size(), 5010u);
}

} // namespace
