// Games from packages through the player: `quarnel run GAME.zip` of zips made here (good ones, and
// corrupt, empty, unsafe ones that must end with status 1 and write nothing), and `quarnel pack`
// of folders with links.
#include "io/GamePackage.h"
#include "io/GamePackageIgnore.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestPictures.h"
#include "tests/support/zip_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Keeps -1 as its status until a run has ended with an exit code, so a pipe that failed to open
// can't pass for the 0 or 1 that the tests expect.
struct Result {
    int status = -1;
    std::string output; // stdout and stderr
};

// The shell parses args as it stands, so callers put single quotes round every path, and a path
// holding a single quote would break the command. The redirection appended at the end sends errors
// down the same pipe, which lets a test search one string for both prints and refusals.
Result runPlayer(const std::string& args)
{
    Result result;
    std::string command = std::string("'") + QUARNEL_PLAYER + "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    size_t got;
    // The pipe is drained to its end before pclose waits; a child still writing to a full or
    // closed pipe could otherwise hang or be killed. The length passed to append keeps any zero
    // bytes.
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        result.output.append(chunk, got);
    int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: an exit with 1 arrives as 256 on Linux, and
    // WEXITSTATUS turns it back into 1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Lists folders as well as files, by their path below root. The root must exist, as the iterator
// throws otherwise.
std::vector<std::string> listTree(const std::string& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no fixed order, so sorting is what allows comparison with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// The printed text is a marker: the bad package test searches the output for it to prove that the
// script never started.
const char kMain[] = "print('packaged: started')\n";

// A zip whose bytes inside the deflated Main.lua are changed: its directory reads, its data fails
// the checksum.
std::string damagedMainZip(const std::string& path)
{
    writeZip(path, {{"script/Main.lua", std::string(200, 'x') + "print('never')\n", true}});
    std::string bytes = readWholeFile(path);
    // This relies on the run of x standing literally in the archive's bytes; if it isn't found,
    // they are returned unchanged. Replacing one byte in place keeps the length, so the offsets
    // stored in the zip's directory still point to the right places.
    size_t at = bytes.find("xxxx");
    if (at != std::string::npos)
        bytes[at + 10] = 'y';
    return bytes;
}

} // namespace

// One run covers success and failure: Main.lua prints its findings first and requires the broken
// module last, so the line is already out when the error ends the run.
TEST(GamePackageRun, AZipOfAnotherMakerRunsWithModulesAndFoldersReadFromIt)
{
    quarnel_test::ScratchDir scratch("quarnel-pkg");
    const std::string zip = scratch / "game.zip";
    ASSERT_TRUE(writeZip(zip, {{"script/", ""},
                               {"script/Main.lua",
                                "local util = require 'script.lib.util'\n"
                                "local files = FileUtils:getInstance()\n"
                                "print('packaged: ' .. util.name .. ', ' .. tostring(files:isFileExist('data/notes.txt'))\n"
                                "  .. ', ' .. tostring(files:isFileExist('data/missing.txt'))\n"
                                "  .. ', ' .. tostring(files:isDirectoryExist(files:fullPathForFilename('data'))))\n"
                                "require 'script.lib.broken'\n"},
                               {"script/lib/util.lua", "return { name = 'util from the package' }\n", true},
                               {"script/lib/broken.lua", "error('broken on purpose')\n"},
                               {"data/notes.txt", "notes"}}));
    Result run = runPlayer("run '" + zip + "' --headless --frames 2 --fixed-dt 0.02 --no-java --data-dir '" +
                           (scratch / "data") + "'");
    EXPECT_EQ(run.status, 1) << run.output; // the broken module fails the run
    // The three booleans are the packed file, the absent one and the data folder. That folder has
    // no entry of its own in the zip, unlike script/, so it is known only from the name
    // data/notes.txt.
    EXPECT_NE(run.output.find("packaged: util from the package, true, false, true"), std::string::npos) << run.output;
    // An error names the file inside the package.
    EXPECT_NE(run.output.find(zip + "/script/lib/broken.lua:1: broken on purpose"), std::string::npos) << run.output;
}

// A mono 16-bit WAV of a square wave, a quarter of a second long.
std::string toneWav()
{
    // Integer division gives 5512 samples, hence 11024 bytes of sound.
    const uint32_t rate = 22050, samples = rate / 4;
    // Shifting the bytes out low end first gives the little-endian order that RIFF needs, whatever
    // the byte order of the machine.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string pcm;
    // The sign flips every 50 samples, so a full wave takes 100 samples, about 220 Hz at this
    // rate. Samples 0 to 49 are -8000 and 50 to 99 are 8000.
    for (uint32_t i = 0; i < samples; ++i)
        pcm += u16(static_cast<uint16_t>((i / 50) % 2 ? 8000 : -8000));
    // The 36 counts what lies between the RIFF size field and the samples: 4 bytes for WAVE, 24
    // for the format chunk with its header and 8 for the data header. With 11024 bytes of sound
    // the field holds 11060. The format fields must agree with the samples: PCM, one channel, 2
    // bytes per sample and so rate * 2 bytes per second.
    return "RIFF" + u32(36 + static_cast<uint32_t>(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(pcm.size())) + pcm;
}

// The game of an application package: everything it reads comes from assets/.
TEST(GamePackageRun, AnApplicationPackageRunsTheGameFromItsAssets)
{
    quarnel_test::ScratchDir scratch("quarnel-apk");
    const std::string apk = scratch / "app.apk";
    // Width and height differ so that a swap of the two would show in the printed 6x4.
    const std::vector<uint8_t> png = quarnel_test::pngOf(quarnel_test::solid(6, 4, {255, 0, 0, 255}), 6, 4);
    // The font comes from the machine running the test; where it isn't installed, the assertion
    // below stops the test before a package is built.
    const std::string font = readWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    ASSERT_TRUE(writeZip(apk, {{"AndroidManifest.xml", "<manifest/>"},
                               {"classes.dex", "dex\n035"},
                               {"lib/arm64-v8a/libquarnel.so", "not for this machine"},
                               {"assets/script/Main.lua",
                                "local util = require 'script.lib.util'\n"
                                "local files = FileUtils:getInstance()\n"
                                "print('apk: ' .. util.name)\n"
                                "print('apk: main is ' .. files:fullPathForFilename('script/Main.lua'))\n"
                                "print('apk: full names ' .. tostring(files:isFileExist('assets/script/lib/util.lua'))\n"
                                "  .. ', outside ' .. tostring(files:isFileExist('AndroidManifest.xml')))\n"
                                "local sprite = Sprite:create('pics/dot.png')\n"
                                "print('apk: picture ' .. sprite:getContentSize().width .. 'x' .. sprite:getContentSize().height)\n"
                                "local label = LabelTTF:create('ok', 'fonts/game.ttf', 20)\n"
                                "print('apk: label ' .. tostring(label:getContentSize().width > 0))\n"
                                "local audio = AudioEngine:getInstance()\n"
                                "audio:playPathBackgroundMusic('sound/tone.wav', 'extra', true)\n"
                                "print('apk: music ' .. tostring(audio:isBackgroundMusicPlaying()))\n"
                                "print('apk: effect ' .. tostring(audio:playEffect('sound/tone.wav') ~= 0))\n"
                                "print('apk: writes to ' .. files:getWritablePath())\n"},
                               {"assets/script/lib/util.lua", "return { name = 'util from the assets' }\n", true},
                               {"assets/pics/dot.png", std::string(png.begin(), png.end()), true},
                               {"assets/fonts/game.ttf", font},
                               {"assets/sound/tone.wav", toneWav()}}));
    const std::string data = scratch / "data";
    Result run = runPlayer("run '" + apk + "' --headless --frames 3 --fixed-dt 0.02 --data-dir '" + data + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    // Between them these lines show that a name works with or without the assets/ prefix, while an
    // entry outside that folder stays invisible to the game. They are searched for one by one, so
    // their order in the output doesn't matter.
    const std::vector<std::string> lines = {"apk: util from the assets", "apk: main is assets/script/Main.lua",
                                    "apk: full names true, outside false", "apk: picture 6x4", "apk: label true",
                                    "apk: music true", "apk: effect true", "apk: writes to " + data + "/"};
    for (const std::string& line : lines)
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    // The font is the packaged file, and the host found the sound by its path inside the package.
    EXPECT_EQ(run.output.find("font:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("audio: cannot decode"), std::string::npos) << run.output;
    // Nothing was unpacked beside the package, and nothing written but the data folder.
    EXPECT_EQ(listTree(scratch.path()).front(), "app.apk");
}

// A zip with neither script/Main.lua nor assets/script/Main.lua is refused.
TEST(GamePackageRun, AZipWithoutAGameInItsAssetsIsRefused)
{
    quarnel_test::ScratchDir scratch("quarnel-apk");
    const std::string apk = scratch / "app.apk";
    // The assets/script folder exists and holds a Lua file, so the refusal has to come from the
    // missing Main.lua and not from a missing folder.
    ASSERT_TRUE(writeZip(apk, {{"AndroidManifest.xml", "<manifest/>"}, {"assets/script/Other.lua", "print(1)\n"}}));
    Result run = runPlayer("run '" + apk + "' --headless --frames 1 --no-java --data-dir '" + (scratch / "data") + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("has no script/Main.lua (nor assets/script/Main.lua)"), std::string::npos) << run.output;
}

// Each case puts one package into a fresh folder, runs it and then compares the whole scratch tree
// with what was there before the run. Anything else left in the scratch folder would make every
// case fail.
TEST(GamePackageRun, BadPackagesEndWithStatusOneAndWriteNothing)
{
    struct Case {
        const char* what;
        std::vector<ZipMember> members; // used when `bytes` is empty and `raw` is false
        std::string bytes;
        // Alone decides whether bytes or members make the package. Empty bytes can't serve as the
        // sign, because the empty file case needs exactly those.
        bool raw;
        // Part of the expected output, not the whole of it.
        const char* message;
    };
    quarnel_test::ScratchDir scratch("quarnel-badpkg");
    std::string good = scratch / "good.zip";
    // The dashes are a Lua comment that serves as padding. A zip keeps its directory at the end,
    // so the half taken below stops within the padding and has none.
    ASSERT_TRUE(writeZip(good, {{"script/Main.lua", std::string(kMain) + std::string(4000, '-')}}));
    const std::string goodBytes = readWholeFile(good);
    // Only the bytes are needed from here on, and the file would show up in the tree comparison.
    fs::remove(good);
    const std::string damaged = damagedMainZip(scratch / "damaged.zip");
    fs::remove(scratch / "damaged.zip");

    // The zip of nothing is a bare 22-byte end record: a 4-byte signature and 18 zeros, so it
    // counts no entries. The cases with escaping or absolute names also hold a valid Main.lua, so
    // the bad name is the only ground for refusal. In script/../../escaped.lua the first ".."
    // cancels script and the second leaves the package.
    const std::vector<Case> cases = {
        {"not a zip", {}, "this is a text file, not an archive\n", true, "is not a zip archive, or it is damaged"},
        {"cut short", {}, goodBytes.substr(0, goodBytes.size() / 2), true, "is not a zip archive, or it is damaged"},
        {"damaged data", {}, damaged, true, "is damaged: script/Main.lua cannot be read"},
        {"empty file", {}, "", true, "is empty"},
        {"zip of nothing", {}, std::string("PK\x05\x06", 4) + std::string(18, '\0'), true, "is an empty zip"},
        {"folders only", {{"script/", ""}}, "", false, "holds no files"},
        {"no entry script", {{"script/Other.lua", kMain}}, "", false, "has no script/Main.lua"},
        {"entry climbing out", {{"script/Main.lua", kMain}, {"../escaped.lua", "x"}}, "", false,
         "the entry \"../escaped.lua\" has an absolute name or a \"..\" part"},
        {"climbing out in the middle", {{"script/../../escaped.lua", "x"}, {"script/Main.lua", kMain}}, "", false,
         "has an absolute name or a \"..\" part"},
        {"absolute entry", {{"script/Main.lua", kMain}, {"/tmp/quarnel-absolute.lua", "x"}}, "", false,
         "has an absolute name or a \"..\" part"},
        {"backslashes climbing out", {{"script/Main.lua", kMain}, {"..\\escaped.lua", "x"}}, "", false,
         "has an absolute name or a \"..\" part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = scratch / "case";
        fs::create_directories(dir);
        const std::string zip = dir + "/game.zip";
        if (c.raw)
            writeWholeFile(zip, c.bytes);
        else
            ASSERT_TRUE(writeZip(zip, c.members));
        const std::string data = scratch / "data";
        Result run = runPlayer("run '" + zip + "' --headless --frames 2 --no-java --data-dir '" + data + "'");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Status 1 alone could also come from a script that started and then failed; the missing
        // marker rules that out.
        EXPECT_EQ(run.output.find("packaged: started"), std::string::npos) << "the game ran";
        // Nothing was written: no data folder, nothing beside the package or above it.
        EXPECT_FALSE(fs::exists(data));
        // An entry unpacked one level up from the package would land in the scratch folder and
        // appear here. The absolute entry would land outside it, hence the separate check that
        // follows.
        EXPECT_EQ(listTree(scratch.path()), (std::vector<std::string>{"case", "case/game.zip"}));
        EXPECT_FALSE(fs::exists("/tmp/quarnel-absolute.lua"));
        // The next case expects to find only its own package in this folder.
        fs::remove_all(dir);
    }
}

TEST(GamePackagePack, LinksToFilesInsideAreStoredAsFilesAndOthersRefused)
{
    quarnel_test::ScratchDir scratch("quarnel-pack");
    const std::string game = scratch / "game";
    fs::create_directories(game + "/script");
    fs::create_directories(game + "/pictures");
    writeWholeFile(game + "/script/Main.lua", kMain);
    writeWholeFile(game + "/pictures/a.txt", "picture a");
    writeWholeFile(scratch / "secret.txt", "outside the game");
    // A relative target is resolved from the folder holding the link, so this one leads to
    // pictures/a.txt.
    fs::create_symlink("a.txt", game + "/pictures/alias.txt");

    // The package may be written into the folder it packs; packing again leaves the old one out.
    const std::string zip = game + "/game.zip";
    // The first round creates game.zip inside the folder, and the second then meets it as an
    // existing file while packing.
    for (int round = 0; round < 2; ++round) {
        Result pack = runPlayer("pack '" + game + "' '" + zip + "'");
        ASSERT_EQ(pack.status, 0) << pack.output;
    }
    std::string error;
    auto package = game_package::open(zip, error);
    ASSERT_TRUE(package) << error;
    EXPECT_FALSE(package->hasFile("game.zip"));
    unsigned long size = 0;
    // The array returned belongs to the caller, who frees it with delete[]. Its length comes back
    // through size, and the comparison uses that instead of counting on a terminating zero.
    unsigned char* alias = package->read("pictures/alias.txt", &size);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(alias), size), "picture a");
    delete[] alias;
    EXPECT_TRUE(package->hasDirectory("pictures"));
    fs::remove(zip);

    struct Case {
        const char* what;
        // Stored in the link as written, so relative targets start from game/script:
        // "../../secret.txt" climbs to the scratch folder and "../pictures" stays within the game.
        std::string target; // what the link points at
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a file outside", scratch / "secret.txt", "is a link pointing outside the folder"},
        {"outside through ..", "../../secret.txt", "is a link pointing outside the folder"},
        {"a folder inside", "../pictures", "is a link to something other than a file"},
        {"nothing", "missing.txt", "is a link to nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share this name, so the link is removed at the end of each pass;
        // create_symlink throws if the name is taken.
        const std::string link = game + "/script/link";
        fs::create_symlink(c.target, link);
        const std::string out = scratch / "out.zip";
        Result pack = runPlayer("pack '" + game + "' '" + out + "'");
        EXPECT_EQ(pack.status, 1) << pack.output;
        EXPECT_NE(pack.output.find(std::string("refused: script/link ") + c.message), std::string::npos) << pack.output;
        // A refused pack must leave neither the finished package nor its .part file behind.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(out + ".part"));
        fs::remove(link);
    }

    Result notAGame = runPlayer("pack '" + (game + "/pictures") + "' '" + (scratch / "x.zip") + "'");
    EXPECT_EQ(notAGame.status, 1);
    EXPECT_NE(notAGame.output.find("is not a game folder: it has no script/Main.lua"), std::string::npos);
}

// The ignore file's patterns, as gitignore reads them.
TEST(GamePackageIgnore, RulesFollowTheGitignoreSyntax)
{
    game_package::IgnoreRules rules;
    rules.add(game_package::kDefaultIgnore);
    rules.add("# a comment line\n"
              "\n"
              "*.tmp\n"
              "!keep/*.tmp\n"
              "build/\n"
              "/top.txt\n"
              "docs/**/draft?.md\n"
              "**/cache\n"
              "\\#literal\n"
              "img/[a-c]*.psd\n"
              "trailing   \n");
    struct Case {
        const char* path;
        // Tells the rules whether the path is a folder, since these paths don't exist on disk. A
        // pattern ending in a slash depends on it: build/ ignores the folder build but not a file
        // of that name.
        bool folder;
        bool ignored;
    } cases[] = {
        {".git", true, true},           {".git", false, false},          {"sub/.git", true, true},
        {".Main.lua.swp", false, true}, {"script/.a.lua.swp", false, true}, {"notes.txt~", false, true},
        {".DS_Store", false, true},     {"a.tmp", false, true},           {"deep/x/a.tmp", false, true},
        {"keep/a.tmp", false, false},   {"keep/deeper/a.tmp", false, true}, {"build", true, true},
        {"build", false, false},        {"src/build", true, true},        {"top.txt", false, true},
        {"sub/top.txt", false, false},  {"docs/draft1.md", false, true},  {"docs/a/b/draft2.md", false, true},
        {"docs/draft10.md", false, false}, {"cache", true, true},         {"a/b/cache", false, true},
        {"#literal", false, true},      {"# a comment line", false, false}, {"img/b1.psd", false, true},
        {"img/d1.psd", false, false},   {"img/sub/a.psd", false, false},  {"trailing", false, true},
        {"script/Main.lua", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.ignores(c.path, c.folder), c.ignored) << c.path << (c.folder ? "/" : "");

    // The file's rules come after the defaults and may take one back.
    game_package::IgnoreRules back;
    // A fresh rule set keeps the patterns above out of this check. The order of the two calls
    // matters, as the exception can only undo a rule added before it; .DS_Store shows that the
    // other defaults survive.
    back.add(game_package::kDefaultIgnore);
    back.add("!*~\n");
    EXPECT_FALSE(back.ignores("notes.txt~", false));
    EXPECT_TRUE(back.ignores(".DS_Store", false));
}
