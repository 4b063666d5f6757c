// File and zip-member readers, writeFile, createDirectory and isPathExists, on a temporary folder.
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "io/file_readers.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/zip_fixture.h"

namespace fs = std::filesystem;

namespace {

// Exercises the file and zip-member readers, the file writers and the directory helpers against
// real files in a scratch folder. SetUp stores that folder's path in dir_ and registers a log sink
// that fills lines_, so cases can check the exact log text as well as the results. makeArchive
// writes pack.zip and returns its bytes, which cases pass to member either whole, cut short or
// patched. It also sets big_, so a case must call it before comparing against or computing from
// big_. TearDown takes the sink out again.
class FileReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch_.path().empty());
        dir_ = scratch_.path();
        // The lambda captures this and writes to lines_, so TearDown has to remove the sink before
        // the fixture is destroyed.
        sink_ = engine::addLogSink([this](int, const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override
    {
        engine::removeLogSink(sink_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The archive used by most cases, and its bytes.
    std::string makeArchive()
    {
        std::string big;
        for (int i = 0; big.size() < 100000; ++i)
            big += "line " + std::to_string(i) + "\n";
        big_ = big;
        // stored.bin holds zero bytes, so its string needs the explicit length 5; a plain literal
        // would end at "s". Its contents sit uncompressed in the archive, which lets a later case
        // find and change them there.
        EXPECT_TRUE(writeZip(path("pack.zip"), {{"a.txt", "hello"},
                                                {"Dir/B.txt", "nested"},
                                                {"empty.txt", ""},
                                                {"stored.bin", std::string("s\0t\0r", 5), true},
                                                {"big.txt", big}}));
        return readWholeFile(path("pack.zip"));
    }

    quarnel_test::ScratchDir scratch_{"quarnel-io"};
    std::string dir_;
    std::string big_;
    int sink_ = 0;
    std::vector<std::string> lines_;
};

// Turns a lookup into a string that can be compared in one line. Failure gives "<null>", which
// keeps it distinct from an empty member, whose result is "".
std::string member(const std::string& archive, const char* name, unsigned long* sizeOut = nullptr)
{
    // Starts at a value no failed call may leave behind: the null branch below expects the reader
    // to have set it to 0.
    unsigned long size = 99;
    unsigned char* data = getFileDataFromZip(reinterpret_cast<const unsigned char*>(archive.data()), name,
                                             static_cast<unsigned long>(archive.size()), &size);
    if (sizeOut)
        *sizeOut = size;
    if (!data) {
        EXPECT_EQ(size, 0u);
        return "<null>";
    }
    // Reads one element past the reported size, so the reader must allocate size + 1 bytes. For
    // "hello", size is 5 and data[5] is the zero.
    EXPECT_EQ(data[size], 0) << "zero byte after the data";
    std::string s(reinterpret_cast<char*>(data), size);
    // The caller owns the array and must release it with delete[].
    delete[] data;
    return s;
}

TEST_F(FileReaders, ReadFile2ReadsEveryByteAndLogs)
{
    const std::string bytes("a\0b\0\0c", 6);
    writeWholeFile(path("zeros.bin"), bytes);
    unsigned long size = 0;
    unsigned char* data = readFile2(path("zeros.bin").c_str(), size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), bytes);
    delete[] data;
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.back(), "read filepath:" + path("zeros.bin") + ", readed:6");

    size = 0;
    EXPECT_EQ(readFile2(path("missing").c_str(), size), nullptr);
    EXPECT_EQ(size, 0u);
    // A failed read is logged too, with a count of 0.
    EXPECT_EQ(lines_.back(), "read filepath:" + path("missing") + ", readed:0");
}

TEST_F(FileReaders, ReadFile2ResolvesRelativeNamesAgainstTheResourceRoot)
{
    engine::FileUtils& files = engine::FileUtils::getInstance();
    const std::string oldRoot = files.getResourceRoot();
    files.setResourceRoot(dir_);
    writeWholeFile(path("rel.txt"), "relative");
    unsigned long size = 0;
    unsigned char* data = readFile2("rel.txt", size);
    // The root belongs to a shared instance, so it is put back before the assertions; a fatal one
    // returns early and would leave the scratch folder as root for later tests.
    files.setResourceRoot(oldRoot);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "relative");
    delete[] data;
}

TEST_F(FileReaders, ZipMembersByExactName)
{
    const std::string archive = makeArchive();
    EXPECT_EQ(member(archive, "a.txt"), "hello");
    EXPECT_EQ(member(archive, "Dir/B.txt"), "nested");
    EXPECT_EQ(member(archive, "stored.bin"), std::string("s\0t\0r", 5));
    EXPECT_EQ(member(archive, "big.txt"), big_);
    // Letter case and directory parts must match exactly.
    EXPECT_EQ(member(archive, "A.txt"), "<null>");
    EXPECT_EQ(member(archive, "dir/b.txt"), "<null>");
    EXPECT_EQ(member(archive, "B.txt"), "<null>");
    EXPECT_EQ(member(archive, "nothing"), "<null>");
}

TEST_F(FileReaders, EmptyZipMemberIsAOneByteArray)
{
    const std::string archive = makeArchive();
    unsigned long size = 99;
    unsigned char* data = getFileDataFromZip(reinterpret_cast<const unsigned char*>(archive.data()), "empty.txt",
                                             static_cast<unsigned long>(archive.size()), &size);
    // A non-null pointer with size 0 is how an empty member differs from a missing one, which
    // gives null.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data[0], 0);
    delete[] data;
}

TEST_F(FileReaders, ZipNullArgumentsAndDamagedArchives)
{
    std::string archive = makeArchive();
    // Nonzero before each call, so the checks for 0 prove that the null-argument paths also write
    // the size.
    unsigned long size = 5;
    EXPECT_EQ(getFileDataFromZip(nullptr, "a.txt", 10, &size), nullptr);
    EXPECT_EQ(size, 0u);
    size = 5;
    EXPECT_EQ(getFileDataFromZip(reinterpret_cast<const unsigned char*>(archive.data()), nullptr,
                                 static_cast<unsigned long>(archive.size()), &size),
              nullptr);
    EXPECT_EQ(size, 0u);

    EXPECT_EQ(member(std::string("not a zip at all"), "a.txt"), "<null>");
    EXPECT_EQ(member(archive.substr(0, archive.size() / 2), "a.txt"), "<null>"); // no central directory
    EXPECT_EQ(member(archive.substr(0, 4), "a.txt"), "<null>");
    EXPECT_EQ(member(std::string(), "a.txt"), "<null>");

    // A recorded size larger than what the deflate data yields: a short read fails.
    std::string longer = archive;
    // Claims 100101 bytes where the data inflates to 100001.
    patchUncompressedSize(longer, "big.txt", static_cast<uint32_t>(big_.size() + 100));
    EXPECT_EQ(member(longer, "big.txt"), "<null>");
    // A smaller recorded size leaves data unread and the check value wrong: fails too.
    std::string shorter = archive;
    patchUncompressedSize(shorter, "big.txt", 10);
    EXPECT_EQ(member(shorter, "big.txt"), "<null>");
    // A stored member cannot be larger than its stored bytes.
    std::string stored = archive;
    // The claim of 4000000000 bytes is set against 5 stored ones; it fits in 32 unsigned bits but
    // exceeds the signed maximum of 2147483647.
    patchUncompressedSize(stored, "stored.bin", 4000000000u);
    EXPECT_EQ(member(stored, "stored.bin"), "<null>");
    // Damaged member data (the check value no longer matches).
    std::string flipped = archive;
    // The search passes the length 5 because the pattern contains zero bytes.
    size_t at = flipped.find("s\0t\0r", 0, 5);
    ASSERT_NE(at, std::string::npos);
    // Changes one byte and no length, so only the check value can reveal it.
    flipped[at] = 'S';
    EXPECT_EQ(member(flipped, "stored.bin"), "<null>");
    // The other members are unaffected by a damaged one.
    EXPECT_EQ(member(flipped, "a.txt"), "hello");
}

TEST_F(FileReaders, ReadDataFromZipReadsTheArchiveFile)
{
    makeArchive();
    unsigned long size = 0;
    unsigned char* data = readDataFromZip(path("pack.zip").c_str(), "Dir/B.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "nested");
    delete[] data;

    size = 7;
    EXPECT_EQ(readDataFromZip(path("absent.zip").c_str(), "a.txt", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(lines_.back(), "read filepath:" + path("absent.zip") + ", readed:0");
}

TEST_F(FileReaders, WriteFileWritesLengthBytes)
{
    const char data[] = "abc\0def";
    writeFile(path("out.bin").c_str(), data, 7);
    EXPECT_EQ(readWholeFile(path("out.bin")), std::string("abc\0def", 7));
    writeFile(path("out.bin").c_str(), data, 2); // truncates
    EXPECT_EQ(readWholeFile(path("out.bin")), "ab");
    // A negative length still opens and truncates the file, so the earlier "ab" is gone and an
    // empty file remains.
    writeFile(path("out.bin").c_str(), data, -3);
    EXPECT_TRUE(fs::exists(path("out.bin")));
    EXPECT_EQ(readWholeFile(path("out.bin")), "");

    // The smaller of the two numbers decides: 3 and 1000 write three bytes, 3 and 2 write two.
    writeFileClamped(path("clamped.bin").c_str(), "xyz", 3, 1000);
    EXPECT_EQ(readWholeFile(path("clamped.bin")), "xyz");
    writeFileClamped(path("clamped.bin").c_str(), "xyz", 3, 2);
    EXPECT_EQ(readWholeFile(path("clamped.bin")), "xy");

    writeFile(path("no/such/dir/file").c_str(), data, 3); // cannot open: nothing happens
    EXPECT_FALSE(fs::exists(path("no")));
}

TEST_F(FileReaders, CreateDirectoryOneLevel)
{
    // A known mask makes the expected mode fixed: 0777 without the bits of 022 is 0755.
    const mode_t before = ::umask(022);
    EXPECT_TRUE(createDirectory(path("made").c_str()));
    struct stat st;
    ASSERT_EQ(::stat(path("made").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u); // 0777 under the process's mask
    // umask returns the mask it replaces, so this one call restores the old mask and shows that
    // createDirectory left 022 in place.
    EXPECT_EQ(::umask(before), 022u);     // which stays as it was

    EXPECT_TRUE(createDirectory(path("made").c_str())); // exists already
    writeWholeFile(path("plain"), "x");
    // True therefore means that something has this name, not that it is a directory.
    EXPECT_TRUE(createDirectory(path("plain").c_str())); // something exists there
    // Missing parents are not created: the call fails and leaves nothing behind.
    EXPECT_FALSE(createDirectory(path("missing/child").c_str()));
    EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(FileReaders, ConcurrentCreateDirectoryKeepsTheProcessMask)
{
    const mode_t before = ::umask(022);
    std::vector<std::thread> threads;
    // The mask is shared by all threads, so changing it briefly around each mkdir could let
    // overlapping calls restore the wrong value. Four threads making 300 folders each give such
    // overlaps many chances; t in the name keeps the 1200 paths distinct.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 300; ++i)
                createDirectory(path("d" + std::to_string(t) + "_" + std::to_string(i)).c_str());
        });
    // Joining first ensures no call is still running when the mask is read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(::umask(before), 022u);
}

TEST_F(FileReaders, IsPathExistsForFilesAndDirectories)
{
    writeWholeFile(path("f"), "x");
    fs::create_directory(path("d"));
    EXPECT_TRUE(isPathExists(path("f").c_str()));
    EXPECT_TRUE(isPathExists(path("d").c_str()));
    EXPECT_TRUE(isPathExists(dir_.c_str()));
    EXPECT_FALSE(isPathExists(path("nope").c_str()));
}

} // namespace
