// User defaults: typed values, flush to the XML file, and values read back by another process.
#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SmallDisk.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test stores its defaults in a fresh scratch folder. The UserDefault object is shared by the
// whole process and keeps values in memory, so SetUp first moves the writable path and then
// reloads; in the other order it would read from the previous folder.
class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        folder = scratch.path();
        engine::FileUtils::getInstance().setWritablePath(folder);
        defaults->reload();
    }
    quarnel_test::ScratchDir scratch{"quarnel-ud"};
    std::string folder;
    engine::UserDefault* defaults = engine::UserDefault::getInstance();
};

TEST_F(UserDefaultTest, MissingKeysGiveTheDefault)
{
    EXPECT_EQ(defaults->getIntegerForKey("none", 7), 7);
    EXPECT_EQ(defaults->getStringForKey("none", "x"), "x");
    EXPECT_TRUE(defaults->getBoolForKey("none", true));
}

TEST_F(UserDefaultTest, ValuesSurviveARestartOfTheProcess)
{
    // What the child sets stays in its own memory, so the parent can get the values through the
    // file alone.
    pid_t child = fork();
    if (child == 0) {
        auto* d = engine::UserDefault::getInstance();
        d->setBoolForKey("sound", false);
        d->setIntegerForKey("level", -12);
        d->setFloatForKey("volume", 0.25f);
        d->setDoubleForKey("pi", 3.141592653589793);
        // Holds characters that XML treats as markup, so it must be escaped on writing and
        // restored on reading.
        d->setStringForKey("name", "a <b> & \"c\"");
        // _exit runs no destructors, so the values have to be flushed explicitly; the exit code
        // carries the result to the parent.
        _exit(d->flush() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    defaults->reload(); // as a fresh process would: read the file
    // The default is the opposite of the stored value, so false can come only from the file.
    EXPECT_FALSE(defaults->getBoolForKey("sound", true));
    EXPECT_EQ(defaults->getIntegerForKey("level"), -12);
    EXPECT_FLOAT_EQ(defaults->getFloatForKey("volume"), 0.25f);
    EXPECT_DOUBLE_EQ(defaults->getDoubleForKey("pi"), 3.141592653589793);
    EXPECT_EQ(defaults->getStringForKey("name"), "a <b> & \"c\"");
}

TEST_F(UserDefaultTest, NothingIsWrittenBeforeFlush)
{
    defaults->setIntegerForKey("k", 1);
    // access() returns 0 when the file exists. The folder is new, so a file found here would have
    // been written by the setter.
    EXPECT_NE(access(engine::UserDefault::getXMLFilePath().c_str(), F_OK), 0);
    EXPECT_TRUE(defaults->flush());
    EXPECT_EQ(access(engine::UserDefault::getXMLFilePath().c_str(), F_OK), 0);
}

TEST_F(UserDefaultTest, AFlushThatDoesNotFitKeepsThePreviousFile)
{
    // A 256 KiB disk: a tmpfs where this process may mount (root, as on the test machines), else a
    // file-size limit. A megabyte of values does not fit; what was flushed before stays readable.
    const std::string disk = folder + "/disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    quarnel_test::SmallDisk small(disk, 256 * 1024);
    RecordProperty("full_disk", small.name());
    engine::FileUtils::getInstance().setWritablePath(disk);
    defaults->reload();
    defaults->setIntegerForKey("level", 7);
    ASSERT_TRUE(defaults->flush());

    defaults->setStringForKey("huge", std::string(1 << 20, 'h'));
    EXPECT_FALSE(defaults->flush()) << "on a " << small.name();
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(disk))
        names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"UserDefault.xml"}) << "no temporary file left";

    defaults->reload(); // what a fresh process reads
    EXPECT_EQ(defaults->getIntegerForKey("level"), 7);
    EXPECT_EQ(defaults->getStringForKey("huge", "none"), "none");
}

} // namespace
