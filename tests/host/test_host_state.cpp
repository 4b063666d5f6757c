// The host-state setters as a native host calls them.
#include "engine/base/Log.h"
#include "host/HostState.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Sets host values and reads them back through the getters; the values are global and outlive each
// call. The text setters log what was stored, after cutting, not what was passed in. The
// manufacturer must not have been set earlier in the process, since the first check expects it to
// be empty.
TEST(HostState, TextsKeepAtMost31CharactersAndNullGivesTheDefault)
{
    std::vector<std::string> lines;
    int sink = engine::addLogSink([&](int, const std::string& line) { lines.push_back(line); });

    EXPECT_STREQ(getDeviceManufacturer(), "");
    setDeviceManufacturer(nullptr);
    EXPECT_STREQ(getDeviceManufacturer(), "TestDeviceManufacturer");
    std::string forty(40, 'm');
    setDeviceManufacturer(forty.c_str());
    EXPECT_EQ(std::string(getDeviceManufacturer()), forty.substr(0, 31));

    setDeviceModel(nullptr);
    EXPECT_STREQ(getDeviceModel(), "TestModel");
    setDeviceModel("a model name that is much longer than the field");
    // A short text after a long one must leave no tail of the old text behind.
    setDeviceModel("short");
    EXPECT_STREQ(getDeviceModel(), "short");

    setSdk(33);
    EXPECT_EQ(getSdk(), 33);
    engine::removeLogSink(sink);

    // Comparing the whole list fixes both order and number of log lines. The long model name stops
    // after 31 characters, at "longe".
    std::vector<std::string> expected{"manufacturer: TestDeviceManufacturer", "manufacturer: " + forty.substr(0, 31),
                                      "model: TestModel", "model: a model name that is much longe", "model: short",
                                      "sdk: 33"};
    EXPECT_EQ(lines, expected);
}

TEST(HostState, KeysAndMouse)
{
    setControlDown(true);
    setAltDown(true);
    setShiftDown(true);
    setMousePositionX(-5);
    setMousePositionY(7);
    EXPECT_TRUE(getControlDown() && getAltDown() && getShiftDown());
    EXPECT_EQ(getMousePositionX(), -5);
    EXPECT_EQ(getMousePositionY(), 7);
}

TEST(HostState, FreeReadBufferReleasesArraysAndIgnoresNull)
{
    freeReadBuffer(nullptr);
    freeReadBuffer(new unsigned char[16]); // leak checkers see it released
}

} // namespace
