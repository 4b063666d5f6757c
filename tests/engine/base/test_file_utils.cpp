// File utilities: resolution through search paths and the root, whole-file reads.
#include "engine/base/FileUtils.h"
#include "tests/support/ScratchDir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a scratch folder with a.txt in both the root and extra, and b.txt in extra alone,
// so the path or the content found tells which folder answered. The FileUtils object is shared by
// the whole process: SetUp points its root at the new folder and TearDown empties the search
// paths, so that one test's settings do not reach the next.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops here on failure; with an empty path the lines below would work on /extra and
        // /a.txt.
        ASSERT_FALSE(scratch.path().empty());
        root = scratch.path();
        mkdir((root + "/extra").c_str(), 0755);
        // The length is given because a plain C string would end at the zero byte: 4 letters, the
        // zero and one more letter make 6.
        write(root + "/a.txt", std::string("root\0a", 6));
        write(root + "/extra/a.txt", "extra");
        write(root + "/extra/b.txt", "b");
        files.setResourceRoot(root);
    }
    void TearDown() override
    {
        files.setSearchPaths({});
    }
    static void write(const std::string& path, const std::string& data)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(path, std::ios::binary) << data;
    }
    quarnel_test::ScratchDir scratch{"quarnel-fu"};
    std::string root;
    engine::FileUtils& files = engine::FileUtils::getInstance();
};

TEST_F(FileUtilsTest, SearchPathsComeBeforeTheRoot)
{
    EXPECT_EQ(files.fullPathForFilename("a.txt"), root + "/a.txt");
    files.addSearchPath("extra");
    EXPECT_EQ(files.fullPathForFilename("a.txt"), root + "/extra/a.txt");
    // A name found nowhere still gives a path, the one under the root, so a result does not prove
    // that the file exists. An absolute name comes back unchanged.
    EXPECT_EQ(files.fullPathForFilename("missing.txt"), root + "/missing.txt");
    EXPECT_EQ(files.fullPathForFilename("/abs/x"), "/abs/x");
}

// Every look-up walks the list, so a script adding folders in a loop must not make it grow
// without end (the binding fuzzer's calls made look-ups take minutes).
TEST_F(FileUtilsTest, AFolderIsSearchedOnceAndAnImpossiblyLongOneNotAtAll)
{
    files.addSearchPath("extra");
    // The same folder as before once the closing slash is added, so it is not listed twice. The
    // next one, 1,048,576 characters long, is dropped, while "other" is kept though no such folder
    // exists.
    files.addSearchPath("extra/");
    files.addSearchPath(std::string(1 << 20, 'x'));
    files.addSearchPath("other");
    EXPECT_EQ(files.getSearchPaths(), (std::vector<std::string>{"extra/", "other/"}));
}

TEST_F(FileUtilsTest, ARelativeRootIsKeptAbsoluteSoFullPathsResolveOnce)
{
    ASSERT_EQ(chdir(root.c_str()), 0);
    files.setResourceRoot("extra");
    std::string full = files.fullPathForFilename("b.txt");
    EXPECT_EQ(full, root + "/extra/b.txt");
    // An absolute path resolves to itself. With a root kept relative, the result would be relative
    // too and a second look-up would put the root in front again.
    EXPECT_EQ(files.fullPathForFilename(full), full);
    // The working directory belongs to the whole process, so it must not stay inside the scratch
    // folder.
    ASSERT_EQ(chdir("/"), 0);
    files.setResourceRoot(root);
}

TEST_F(FileUtilsTest, WholeFileReadKeepsZeroBytes)
{
    unsigned long size = 0;
    unsigned char* data = files.getFileData((root + "/a.txt").c_str(), "rb", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 6u);
    // Built with the size, since the data holds a zero byte. The caller owns the buffer and frees
    // it with delete[].
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("root\0a", 6));
    delete[] data;

    // A marker value: after a failed read it must still be 99, so callers cannot rely on size
    // being set to zero.
    size = 99;
    EXPECT_EQ(files.getFileData((root + "/none").c_str(), "rb", &size), nullptr);
    EXPECT_EQ(size, 99u);
    EXPECT_EQ(files.getFileData(root.c_str(), "rb", &size), nullptr); // a folder is no file
}

// A package as the resource root: names resolve into it, reads and tests go to it on any thread,
// "." and ".." parts fold, and a path that climbs out of it is the file system's again.
TEST_F(FileUtilsTest, APackageRootAnswersForEveryPathInsideIt)
{
    // A package held in memory; no game.zip is ever written to disk. read() returns the member's
    // own name as its content, so a test can see which member a path was turned into.
    class Memory : public engine::ResourcePackage {
    public:
        bool hasFile(const std::string& m) const override { return m == "a.txt" || m == "extra/c.txt"; }
        bool hasDirectory(const std::string& m) const override { return m == "extra"; }
        unsigned char* read(const std::string& m, unsigned long* size) const override
        {
            if (!hasFile(m))
                return nullptr;
            // One byte more than the reported size, for the closing zero that is copied along.
            unsigned char* data = new unsigned char[m.size() + 1];
            std::memcpy(data, m.c_str(), m.size() + 1);
            *size = m.size();
            return data;
        }
    };
    const std::string package = root + "/game.zip";
    files.setResourcePackage(package, std::make_shared<Memory>());
    files.addSearchPath("extra");
    EXPECT_EQ(files.getResourceRoot(), package + "/");
    EXPECT_EQ(files.fullPathForFilename("c.txt"), package + "/extra/c.txt");
    // The package has no extra/a.txt, so the search path misses and the package's root answers,
    // although the disk does have extra/a.txt.
    EXPECT_EQ(files.fullPathForFilename("a.txt"), package + "/a.txt");
    EXPECT_TRUE(files.isFileExist("a.txt"));
    EXPECT_FALSE(files.isFileExist("b.txt")); // on disk under root/extra, but not in the package
    EXPECT_TRUE(files.isDirectoryExist(package + "/extra"));
    EXPECT_TRUE(files.isDirectoryExist(package));

    // A failed read becomes "(none)" to keep it apart from an empty file; delete[] on null does
    // nothing.
    auto read = [](const std::string& path) {
        unsigned long size = 0;
        unsigned char* data = engine::FileUtils::getFileDataThreadSafe(path.c_str(), "rb", &size);
        std::string text = data ? std::string(reinterpret_cast<char*>(data), size) : "(none)";
        delete[] data;
        return text;
    };
    EXPECT_EQ(read(package + "/./extra/../a.txt"), "a.txt");
    EXPECT_EQ(read(package + "/extra//c.txt"), "extra/c.txt");
    EXPECT_EQ(read(package + "/missing.txt"), "(none)");
    EXPECT_EQ(read(package), "(none)");
    // Climbing out of the package through ".." leaves it: such a path is the file system's again.
    std::string member;
    EXPECT_TRUE(engine::FileUtils::packageMember(package + "/extra/../a.txt", member));
    EXPECT_EQ(member, "a.txt");
    EXPECT_FALSE(engine::FileUtils::packageMember(package + "/../a.txt", member));
    // Shares the characters of game.zip but is another name, so a match has to end at a slash and
    // not just at the prefix.
    EXPECT_FALSE(engine::FileUtils::packageMember(root + "/game.zipper/a.txt", member));

    files.setSearchPaths({});
    // Setting a folder as the root also drops the package, as the next check shows: its paths no
    // longer name members.
    files.setResourceRoot(root);
    EXPECT_FALSE(engine::FileUtils::packageMember(package + "/a.txt", member));
    EXPECT_EQ(files.fullPathForFilename("a.txt"), root + "/a.txt");
}

TEST_F(FileUtilsTest, AnApplicationPackagesGameFilesResolveUnderAssets)
{
    // The members of an APK's assets/ folder, named without it.
    class Assets : public engine::ResourcePackage {
    public:
        bool hasFile(const std::string& m) const override { return m == "a.txt" || m == "extra/c.txt"; }
        bool hasDirectory(const std::string& m) const override { return m == "extra"; }
        unsigned char* read(const std::string& m, unsigned long* size) const override
        {
            if (!hasFile(m))
                return nullptr;
            unsigned char* data = new unsigned char[m.size() + 1];
            std::memcpy(data, m.c_str(), m.size() + 1);
            *size = m.size();
            return data;
        }
    };
    auto read = [](const std::string& path) {
        unsigned long size = 0;
        unsigned char* data = engine::FileUtils::getFileDataThreadSafe(path.c_str(), "rb", &size);
        std::string text = data ? std::string(reinterpret_cast<char*>(data), size) : "(none)";
        delete[] data;
        return text;
    };
    files.setAssetsPackage(std::make_shared<Assets>());
    files.addSearchPath("extra");
    EXPECT_EQ(files.getResourceRoot(), "assets/");
    EXPECT_EQ(files.fullPathForFilename("a.txt"), "assets/a.txt");
    EXPECT_EQ(files.fullPathForFilename("c.txt"), "assets/extra/c.txt");
    // A full path inside the package is not resolved a second time.
    EXPECT_EQ(files.fullPathForFilename("assets/extra/c.txt"), "assets/extra/c.txt");
    EXPECT_TRUE(files.isFileExist("assets/a.txt"));
    EXPECT_TRUE(files.isFileExist("c.txt"));
    EXPECT_FALSE(files.isFileExist("b.txt")); // on disk under root/extra, but not in the package
    EXPECT_TRUE(files.isDirectoryExist("assets/extra"));
    EXPECT_EQ(read("assets/a.txt"), "a.txt");
    EXPECT_EQ(read("assets/extra/../extra/c.txt"), "extra/c.txt");
    EXPECT_EQ(read("assets/missing.txt"), "(none)");
    std::string member;
    EXPECT_TRUE(engine::FileUtils::packageMember("assets/extra/c.txt", member));
    EXPECT_EQ(member, "extra/c.txt");
    EXPECT_FALSE(engine::FileUtils::packageMember("assets/../a.txt", member));
    // Absolute paths stay the file system's: the writable path and downloads live there.
    EXPECT_EQ(files.fullPathForFilename(root + "/a.txt"), root + "/a.txt");
    EXPECT_EQ(read(root + "/extra/b.txt"), "b");

    // Without the package, "assets/" is an ordinary relative name again.
    files.setSearchPaths({});
    files.setResourceRoot(root);
    EXPECT_FALSE(engine::FileUtils::packageMember("assets/a.txt", member));
    EXPECT_EQ(files.fullPathForFilename("assets/a.txt"), root + "/assets/a.txt");
}

TEST_F(FileUtilsTest, WritablePathEndsWithASlash)
{
    // Kept and put back at the end, because the writable path is shared by the whole process.
    std::string previous = files.getWritablePath();
    files.setWritablePath("/tmp/somewhere");
    EXPECT_EQ(files.getWritablePath(), "/tmp/somewhere/");
    files.setWritablePath(previous);
}

} // namespace

#include "engine/base/System.h"

#include <sched.h>
#include <sys/wait.h>

namespace {

TEST(Platform, ProcessorCountFollowsTheAffinity)
{
    EXPECT_GE(engine::system::processorCount(), 1);
    // The affinity is narrowed in a child process, so the test program itself keeps all its
    // processors.
    pid_t child = fork();
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        // Code 2 means the affinity could not be set, code 1 that the count was wrong. _exit skips
        // the exit handlers and buffered output copied from the parent.
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            _exit(2);
        _exit(engine::system::processorCount() == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
