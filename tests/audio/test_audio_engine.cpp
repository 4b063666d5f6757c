// The audio engine's pure rules: which devices get the native effect player, and the path the host
// is given.
#include "engine/platform/AudioEngine.h"

#include <gtest/gtest.h>

using engine::AudioEngine;

TEST(AudioEngine, NativeEffectPlayerDeviceTable)
{
    struct Case {
        const char* model;
        const char* release;
        int sdk;
        bool native;
    } cases[] = {
        {"Nexus 5", "5.0.1", 21, true},
        {"Nexus 5", "5.0.1", 22, false}, // the release alone is not enough
        {"Nexus 5", "5.0", 21, false},   // SDK 21 with any other release
        {"Nexus 5", "5.0.2", 21, false},
        {"Nexus 5", "4.3", 18, true},
        {"Nexus 5", "4.3.1", 18, false},
        {"GT-I9100", "4.1.2", 16, true},
        {"GT-I9100 ", "4.1.2", 16, false},
        {"gt-i9100", "4.1.2", 16, false},
        {"", "", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioEngine::wantsNativeEffectPlayer(c.model, c.release, c.sdk), c.native)
            << c.model << " / " << c.release << " / " << c.sdk;
}

TEST(AudioEngine, AssetsPrefixIsDroppedOnlyAtTheStart)
{
    EXPECT_EQ(AudioEngine::stripAssetsPrefix("assets/music/theme.ogg"), "music/theme.ogg");
    EXPECT_EQ(AudioEngine::stripAssetsPrefix("/data/assets/music/theme.ogg"), "/data/assets/music/theme.ogg");
    EXPECT_EQ(AudioEngine::stripAssetsPrefix("assets/"), "");
    EXPECT_EQ(AudioEngine::stripAssetsPrefix("assets"), "assets");
    EXPECT_EQ(AudioEngine::stripAssetsPrefix("assets/assets/x"), "assets/x");
}
