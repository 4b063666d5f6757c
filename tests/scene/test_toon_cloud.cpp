// The toon cloud's size and speed curves on real frames, its loading, and the cartoon explosion.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "scene/XToonCloud.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParticleFixtures.h"
#include "tests/support/TestPictures.h"

namespace {

using namespace quarnel_test;

class ToonCloudTest : public GLTest {
protected:
    engine::AutoreleasePool pool;

    // A description of start size 40 and speed 100 that emits nothing by itself.
    static std::string describe(const std::string& name)
    {
        ParticleKeys keys = baseParticleKeys();
        keys["startParticleSize"] = "40";
        keys["speed"] = "100";
        keys["emissionRate"] = "0";
        keys["particleLifespan"] = "5";
        keys["textureImageData"] = base64Of(gzipOf(pngOf(solid(4, 4, {255, 255, 255, 255}), 4, 4)));
        std::string text = particlePlist(keys);
        return writeTempFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(ToonCloudTest, SizeAndSpeedFollowTheElapsedTime)
{
    std::string path = describe("toon.plist");
    // Frames of chosen lengths; after each, the curves at the elapsed time so far (the boundaries
    // 0.05 and 0.65 themselves are avoided: frame times are floats and may land either side).
    struct Step {
        float dt;
        double size, speed;
    };
    const Step steps[] = {
        {0.0f, 0, 90},
        {0.04f, 40 * (0.04 * 0.04 + 19.35 * 0.04), 100 * (0.9 - 0.9 * 0.04)},
        {0.009f, 40 * (0.049 * 0.049 + 19.35 * 0.049), 100 * (0.9 - 0.9 * 0.049)},
        {0.011f, 40 * (0.06 + 0.048375), 100 * (0.9 - 0.9 * 0.06)}, // 4.335: the drop after 0.05
        {0.44f, 40 * (0.5 + 0.048375), 45},
        {0.14f, 40 * (0.64 + 0.048375), 100 * (0.9 - 0.9 * 0.64)},
        {0.36f, 40 * (0.64 + 0.048375), 0},   // 1.0 s: the size stays where 0.64 s left it
        {0.5f, 40 * (0.64 + 0.048375), -45},  // 1.5 s: moving backwards
    };
    XToonCloud* cloud = XToonCloud::create(path.c_str());
    ASSERT_NE(cloud, nullptr);
    ASSERT_TRUE(cloud->addParticle());
    ASSERT_TRUE(cloud->addParticle());
    for (const Step& s : steps) {
        cloud->update(s.dt);
        SCOPED_TRACE("elapsed " + std::to_string(cloud->getElapsed()));
        ASSERT_EQ(cloud->getParticleCount(), 2u);
        for (unsigned i = 0; i < 2; ++i) { // every particle follows the same curve
            const engine::Particle& p = cloud->particleAt(i);
            EXPECT_NEAR(p.size, s.size, 1e-3);
            EXPECT_NEAR(p.speed, s.speed, 1e-3);
            // The direction follows the speed (angle 0).
            EXPECT_NEAR(p.dir.x, s.speed, 1e-3);
        }
    }
}

TEST_F(ToonCloudTest, HooksCalledDirectly)
{
    XToonCloud* cloud = XToonCloud::create(describe("direct.plist").c_str());
    ASSERT_NE(cloud, nullptr);
    engine::Particle p;
    p.startSize = 40;
    p.size = 123;
    p.startSpeed = 100;
    EXPECT_TRUE(cloud->updateParticleSize(&p, 0.1f));
    EXPECT_EQ(p.size, 0); // elapsed 0
    EXPECT_TRUE(cloud->updateParticleSpeed(&p, 0.1f));
    EXPECT_NEAR(p.speed, 90, 1e-4);
}

TEST_F(ToonCloudTest, MissingDescriptionGivesNullAndAnEmptyExplosion)
{
    LogCapture capture;
    EXPECT_EQ(XToonCloud::create("no_such_cloud.plist"), nullptr);
    EXPECT_TRUE(capture.has("particle: cannot read the description no_such_cloud.plist"));

    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::vector<std::string> searchPaths = files.getSearchPaths();
    files.setSearchPaths({tempDir() + "/"});
    engine::Node* empty = XParticleEffectGenerator::getCartoonExplodeEffectEmitter();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    EXPECT_TRUE(capture.has("XParticleEffectGenerator: toonCloud.plist cannot be loaded"));

    describe("toonCloud.plist");
    engine::Node* holder = XParticleEffectGenerator::getCartoonExplodeEffectEmitter();
    files.setSearchPaths(searchPaths);
    ASSERT_EQ(holder->getChildrenCount(), 1u);
    auto* cloud = dynamic_cast<XToonCloud*>(holder->getChildren()[0]);
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->getZOrder(), 2);
    EXPECT_EQ(cloud->getPosition(), engine::Point(0, 0));
    EXPECT_TRUE(cloud->isAutoRemoveOnFinish());
    const engine::Color4F& start = cloud->getStartColor();
    const engine::Color4F& end = cloud->getEndColor();
    const float want[8] = {1.0f, 0.5f, 0.3f, 1.0f, 0.8f, 0.3f, 0.1f, 0.5f};
    const float got[8] = {start.r, start.g, start.b, start.a, end.r, end.g, end.b, end.a};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(got[i], want[i]) << "colour component " << i;

    // Once stopped and empty, the cloud leaves the holder empty.
    cloud->addParticle();
    cloud->stopSystem();
    cloud->update(5.1f);
    EXPECT_EQ(holder->getChildrenCount(), 0u);
}

} // namespace
