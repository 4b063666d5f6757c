// The quad particle system on the real context: descriptions (with embedded textures and hostile
// values), emission over time, the per-particle hooks in both modes, auto-removal, and drawing
// all particles in one call.
#include "engine/base/AutoreleasePool.h"
#include "engine/effects/ParticleSystemQuad.h"
#include "engine/render/Texture2D.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParticleFixtures.h"

#include <cmath>

namespace {

using namespace quarnel_test;
using engine::ParticleSystemQuad;

// Gives the particle tests descriptions to load and a way to pass time. A test overlays its
// changes on the base keys with with(), turns them into a file with describe(), loads that through
// create() and steps the system by hand with run(), so no scheduler or clock takes part.
class ParticleTest : public GLTest {
protected:
    // The tests do not release what create() returns. As a member of the derived fixture, the pool
    // is destroyed before the GLTest part is.
    engine::AutoreleasePool pool;

    // Writes a description with an embedded 8x8 texture of `colour` (unless the keys have one).
    static std::string describe(const std::string& name, ParticleKeys keys, Rgba colour = {255, 255, 255, 255})
    {
        // A case that names its own texture, even a broken one, must reach the loader unchanged,
        // so the default is added only when both keys are absent. The nesting gives the form the
        // loader expects: a PNG, then gzip, then base64. keys is a copy, so the caller's map stays
        // as it was.
        if (!keys.count("textureImageData") && !keys.count("textureFileName"))
            keys["textureImageData"] = base64Of(gzipOf(pngOf(solid(8, 8, colour), 8, 8)));
        std::string text = particlePlist(keys);
        return writeTempFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static ParticleKeys with(std::initializer_list<std::pair<const std::string, std::string>> changes)
    {
        // Starting from the base keys keeps each test down to the values it is about. A change
        // replaces a base value or adds a new key; it cannot remove one, which is why the
        // implicit-rate case below erases by hand.
        ParticleKeys keys = baseParticleKeys();
        for (const auto& [k, v] : changes)
            keys[k] = v;
        return keys;
    }
    // Fixed steps make simulated time exact up to float rounding: at the default step, 60 frames
    // are one second and 6 frames a tenth.
    static void run(engine::ParticleSystem* system, int frames, float dt = 1 / 60.0f)
    {
        for (int i = 0; i < frames; ++i)
            system->update(dt);
    }
};

TEST_F(ParticleTest, DescriptionKeysAndEmbeddedTexture)
{
    std::string path = describe("keys.plist", with({{"angle", "90"}, {"angleVariance", "10"},
                                                    {"gravityx", "3"}, {"gravityy", "-4"},
                                                    {"sourcePositionx", "40"}, {"sourcePositiony", "50"},
                                                    {"finishParticleSize", "8"}, {"rotatePerSecond", "45"},
                                                    {"emitterType", "1"}, {"maxRadius", "30"},
                                                    {"minRadius", "5"}, {"positionType", "2"},
                                                    {"blendFuncSource", "770"}, {"blendFuncDestination", "1"}}));
    ParticleSystemQuad* system = ParticleSystemQuad::create(path.c_str());
    ASSERT_NE(system, nullptr);
    // The count, the rate and the life are not among the changes above, so 100, 10 and 2 come from
    // baseParticleKeys(). Other tests here rely on the same three values.
    EXPECT_EQ(system->getTotalParticles(), 100);
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 10);
    EXPECT_FLOAT_EQ(system->getLife(), 2);
    EXPECT_FLOAT_EQ(system->getAngle(), 90);
    EXPECT_FLOAT_EQ(system->getAngleVar(), 10);
    EXPECT_EQ(system->getGravity(), engine::Point(3, -4));
    EXPECT_EQ(system->getPosition(), engine::Point(40, 50));
    EXPECT_FLOAT_EQ(system->getEndSize(), 8);
    EXPECT_EQ(system->getEmitterMode(), engine::kParticleModeRadius);
    // maxRadius is the radius at birth and minRadius the one at death, so these particles travel
    // inwards from 30 to 5.
    EXPECT_FLOAT_EQ(system->getStartRadius(), 30);
    EXPECT_FLOAT_EQ(system->getEndRadius(), 5);
    EXPECT_FLOAT_EQ(system->getRotatePerSecond(), 45);
    EXPECT_EQ(system->getPositionType(), engine::kPositionTypeGrouped);
    // 770 is GL_SRC_ALPHA and 1 is GL_ONE, the pair that adds the particle's colour to what is
    // behind it.
    EXPECT_TRUE(system->isBlendAdditive());
    ASSERT_NE(system->getTexture(), nullptr);
    EXPECT_EQ(system->getTexture()->getPixelsWide(), 8u);

    // Without an explicit rate the whole count is emitted over one life.
    ParticleKeys keys = with({{"maxParticles", "50"}, {"particleLifespan", "5"}});
    // The base keys hold an explicit rate, which has to go before the derived one is used: 50
    // particles / 5 s = 10 a second.
    keys.erase("emissionRate");
    ParticleSystemQuad* implicit = ParticleSystemQuad::create(describe("implicit.plist", keys).c_str());
    ASSERT_NE(implicit, nullptr);
    EXPECT_FLOAT_EQ(implicit->getEmissionRate(), 10);
}

TEST_F(ParticleTest, TextureFileBesideTheDescription)
{
    // The description gives a bare file name, so the picture has to lie in the same directory and
    // exist before create() runs. Its width of 4 differs from the 8 of the embedded default, so
    // the width shows which texture was loaded.
    writeTempFile("beside.png", pngOf(solid(4, 2, {0, 255, 0, 255}), 4, 2));
    ParticleSystemQuad* system =
        ParticleSystemQuad::create(describe("beside.plist", with({{"textureFileName", "beside.png"}})).c_str());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getTexture()->getPixelsWide(), 4u);
}

TEST_F(ParticleTest, EmissionOverAFixedTime)
{
    struct Case {
        const char* rate;
        const char* duration;
        int frames;
        unsigned expected;
    };
    // A duration of -1 emits without end. The second row is 90 frames = 1.5 s at 10 a second, so
    // 15; the third runs for 2 s but emits for 0.5 s, so 60 x 0.5 = 30.
    const Case cases[] = {
        {"30", "-1", 60, 30}, // one second at 30 a second
        {"10", "-1", 90, 15},
        {"60", "0.5", 120, 30}, // stops after half a second
        {"1000", "-1", 60, 100}, // never more than the total
        {"0", "-1", 60, 0},
    };
    for (const Case& c : cases) {
        // The life of 10 s outlasts the longest run, 120 frames or 2 s. No particle dies, so the
        // live count equals the number emitted.
        ParticleSystemQuad* system = ParticleSystemQuad::create(
            describe("rate.plist", with({{"emissionRate", c.rate}, {"duration", c.duration},
                                         {"particleLifespan", "10"}})).c_str());
        ASSERT_NE(system, nullptr);
        run(system, c.frames);
        EXPECT_EQ(system->getParticleCount(), c.expected) << "rate " << c.rate << " duration " << c.duration;
    }

    // Particles die after their life; a stopped system emits no more, a reset one starts again.
    ParticleSystemQuad* system =
        ParticleSystemQuad::create(describe("life.plist", with({{"particleLifespan", "0.5"}})).c_str());
    // At 10 a second, ten particles are born in this second, and those older than 0.5 s are gone
    // again.
    run(system, 60);
    EXPECT_EQ(system->getParticleCount(), 5u); // born in the last half second
    system->stopSystem();
    EXPECT_FALSE(system->isActive());
    // Stopping ends emission but leaves live particles to age. 31 frames are about 0.517 s, one
    // frame more than the life, so even the youngest has expired despite rounding.
    run(system, 31);
    EXPECT_EQ(system->getParticleCount(), 0u);
    system->resetSystem();
    EXPECT_EQ(system->getElapsed(), 0);
    // 6 frames are 0.1 s, exactly one emission interval at 10 a second.
    run(system, 6);
    EXPECT_EQ(system->getParticleCount(), 1u);
}

// Records the hook calls and answers with the configured results.
struct HookedSystem : ParticleSystemQuad {
    // With false the system goes on to do its own step for that property; with true it keeps what
    // the hook wrote. Both start as false, so an unconfigured object behaves like the plain system
    // while still counting.
    bool sizeResult = false, speedResult = false;
    int sizeCalls = 0, speedCalls = 0;
    bool updateParticleSize(engine::Particle* p, float) override
    {
        ++sizeCalls;
        // 7 is a size the system's own step would not reach in this test, so the check can tell
        // whose value survived.
        if (sizeResult)
            p->size = 7;
        return sizeResult;
    }
    bool updateParticleSpeed(engine::Particle* p, float) override
    {
        ++speedCalls;
        // The hook changes the scalar speed and leaves dir alone; the system rebuilds dir from it
        // afterwards, before gravity is applied.
        if (speedResult)
            p->speed = 50;
        return speedResult;
    }
};

TEST_F(ParticleTest, HooksReplaceTheSystemsOwnStep)
{
    // A rate of 0 leaves the particle added by hand as the only one, so one update means one call
    // per hook. Angle 0 puts the speed on x and gravity acts on y, which keeps the two effects
    // apart.
    std::string gravity = describe("hooks.plist", with({{"finishParticleSize", "0"}, {"speed", "100"}, {"angle", "0"},
                                                        {"gravityy", "-100"}, {"particleLifespan", "2"},
                                                        {"emissionRate", "0"}}));
    // Equal radii keep the distance from the emitter constant. The life is left to the base keys,
    // whose 2 s the size check needs.
    std::string radius = describe("hooks_radius.plist", with({{"emitterType", "1"}, {"finishParticleSize", "0"},
                                                              {"maxRadius", "10"}, {"minRadius", "10"},
                                                              {"emissionRate", "0"}}));
    struct Case {
        const std::string* file;
        bool sizeResult, speedResult;
    };
    const Case cases[] = {
        {&gravity, false, false}, {&gravity, true, false}, {&gravity, false, true}, {&gravity, true, true},
        {&radius, false, false},  {&radius, true, true},
    };
    for (const Case& c : cases) {
        // create() would build a plain ParticleSystemQuad, so the subclass is made with new and
        // initialised by hand. The test then owns the reference and gives it back at the end of
        // the loop.
        auto* system = new HookedSystem();
        ASSERT_TRUE(system->initWithFile(c.file->c_str()));
        system->sizeResult = c.sizeResult;
        system->speedResult = c.speedResult;
        system->addParticle();
        // The reference is taken before update() and read after it. That works because the single
        // particle outlives the step of 0.5 s and keeps its slot.
        const engine::Particle& p = system->particleAt(0);
        EXPECT_FLOAT_EQ(p.startSize, 32);
        system->update(0.5f);
        // The cases point at one of the two path strings, so comparing addresses is enough to know
        // the mode.
        bool gravityMode = c.file == &gravity;
        SCOPED_TRACE(std::string(gravityMode ? "gravity" : "radius") + " size " + (c.sizeResult ? "true" : "false") +
                     " speed " + (c.speedResult ? "true" : "false"));
        EXPECT_EQ(system->sizeCalls, 1);
        // The speed hook belongs to gravity mode only.
        EXPECT_EQ(system->speedCalls, gravityMode ? 1 : 0);
        // Size 32 shrinks to 0 over 2 s: 24 after 0.5 s, unless the hook set it.
        EXPECT_FLOAT_EQ(p.size, c.sizeResult ? 7 : 24);
        if (gravityMode) {
            if (c.speedResult) {
                // dir = (cos 0, sin 0) x 50, then gravity for 0.5 s: (50, -50); moved by half of it.
                EXPECT_NEAR(p.dir.x, 50, 1e-3);
                EXPECT_NEAR(p.dir.y, -50, 1e-3);
                EXPECT_NEAR(p.pos.x, 25, 1e-3);
            } else {
                // Without the hook the speed of 100 stands, and 0.5 s of it moves the particle by
                // 50.
                EXPECT_NEAR(p.dir.x, 100, 1e-3);
                EXPECT_NEAR(p.pos.x, 50, 1e-3);
            }
        }
        system->release();
    }
}

TEST_F(ParticleTest, AutoRemoveOnFinish)
{
    engine::Node* parent = engine::Node::create();
    for (bool autoRemove : {true, false}) {
        ParticleSystemQuad* system = ParticleSystemQuad::create(
            describe("burst.plist", with({{"duration", "0.1"}, {"particleLifespan", "0.2"}, {"emissionRate", "60"}}))
                .c_str());
        ASSERT_NE(system, nullptr);
        system->setAutoRemoveOnFinish(autoRemove);
        parent->addChild(system);
        // With auto-removal the parent drops its reference in the middle of the second run(). This
        // one keeps the system alive for the remaining update() calls and the checks after them.
        engine::RefPtr<ParticleSystemQuad> held(system);
        run(system, 12); // 0.2 s: emission has stopped, particles still live
        EXPECT_FALSE(system->isActive());
        EXPECT_GT(system->getParticleCount(), 0u);
        EXPECT_EQ(system->getParent(), parent);
        // Emission ends at 0.1 s and the last particle dies about 0.2 s later. These 30 frames
        // reach 0.7 s, well past that.
        run(system, 30);
        EXPECT_EQ(system->getParticleCount(), 0u);
        // One comparison covers both rounds: the parent must be gone with the flag and still be
        // there without it.
        EXPECT_EQ(system->getParent() == nullptr, autoRemove);
        // Detaches the system of the second round, which is still a child at this point.
        system->removeFromParent();
    }
}

TEST_F(ParticleTest, HostileDescriptionsAreRefusedOrClamped)
{
    std::vector<uint8_t> zeros(64u << 20, 0); // 64 MiB of zeros inflate from about 64 KiB
    std::string bomb = base64Of(gzipOf(zeros));
    std::vector<uint8_t> png = pngOf(solid(8, 8, {255, 0, 0, 255}), 8, 8);
    // Half a stream still has a valid gzip header, so base64 decoding succeeds and the failure
    // comes while inflating.
    std::vector<uint8_t> truncatedGzip = gzipOf(png);
    truncatedGzip.resize(truncatedGzip.size() / 2);

    struct Case {
        ParticleKeys keys;
        bool loads;
        // A bare "particle: " accepts any message of the particle code; the longer texts also pin
        // down the value and its replacement.
        const char* logged;
    };
    // A count that gives no particles or a texture that cannot be had refuses the whole
    // description. A count that is too large, or a bad life, rate, mode or blend factor, is
    // replaced and the system still loads.
    const Case cases[] = {
        {with({{"maxParticles", "0"}}), false, "particle: "},
        {with({{"maxParticles", "-5"}}), false, "particle: "},
        {with({{"maxParticles", "1000000000"}}), true, "particle: "},
        {with({{"maxParticles", "nan"}}), false, "particle: "},
        {with({{"particleLifespan", "-1"}}), true, "particle: a life of -1 seconds is raised to 0"},
        {with({{"particleLifespan", "nan"}}), true, "particle: "},
        {with({{"emissionRate", "-3"}}), true, "particle: an emission rate of -3 is replaced by 0"},
        {with({{"emissionRate", "nan"}}), true, "particle: "},
        {with({{"emissionRate", "inf"}}), true, "particle: "},
        {with({{"textureImageData", "%%% not base64 %%%"}}), false, "particle: "},
        {with({{"textureImageData", base64Of(png)}}), false, "particle: "}, // not gzip
        {with({{"textureImageData", base64Of(truncatedGzip)}}), false, "particle: "},
        {with({{"textureImageData", bomb}}), false, "particle: "},
        {with({{"textureImageData", base64Of(gzipOf({1, 2, 3, 4}))}}), false, "particle: "}, // not a picture
        {with({{"textureFileName", "missing.png"}}), false, "particle: "},
        {with({{"emitterType", "7"}}), true, "particle: unknown emitter mode 7"},
        {with({{"emitterType", "1e20"}}), true, "particle: "},
        {with({{"positionType", "-3000000000"}}), true, "particle: "},
        {with({{"blendFuncSource", "-1"}}), true, "particle: "}, // found by the fuzzer
        {with({{"blendFuncDestination", "5.5"}}), true, "particle: "},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The trace reads index before create() below increments it, so "case 3" in a failure
        // belongs to hostile3.plist.
        SCOPED_TRACE("case " + std::to_string(index));
        // Declared inside the loop and before create(), so a message from an earlier case does not
        // count for this one.
        LogCapture capture;
        ParticleSystemQuad* system = ParticleSystemQuad::create(describe("hostile" + std::to_string(index++) + ".plist",
                                                                         c.keys).c_str());
        EXPECT_EQ(system != nullptr, c.loads);
        EXPECT_TRUE(capture.has(c.logged));
        if (system) {
            EXPECT_TRUE(system->getBlendFunc().src <= GL_ONE_MINUS_DST_COLOR || system->getBlendFunc().src == GL_SRC_ALPHA_SATURATE);
            EXPECT_LE(system->getTotalParticles(), ParticleSystemQuad::kMaxParticles);
            EXPECT_GE(system->getLife(), 0);
            // NaN fails the comparison with 0, but infinity passes it and needs isfinite().
            EXPECT_TRUE(system->getEmissionRate() >= 0 && std::isfinite(system->getEmissionRate()));
            // Loading alone would not show a value that upsets emission or ageing, so the accepted
            // systems also run for ten frames.
            run(system, 10);
            EXPECT_LE(system->getParticleCount(), static_cast<unsigned>(system->getTotalParticles()));
        }
    }

    // Files that are not descriptions at all.
    LogCapture capture;
    std::string truncated = particlePlist(baseParticleKeys());
    truncated.resize(truncated.size() / 2);
    std::string path = writeTempFile("truncated.plist", std::vector<uint8_t>(truncated.begin(), truncated.end()));
    EXPECT_EQ(ParticleSystemQuad::create(path.c_str()), nullptr);
    EXPECT_EQ(ParticleSystemQuad::create("no/such/description.plist"), nullptr);
    EXPECT_EQ(ParticleSystemQuad::create(""), nullptr);
    EXPECT_TRUE(capture.has("particle: cannot read the description no/such/description.plist"));
}

TEST_F(ParticleTest, AllParticlesDrawInOneCall)
{
    ParticleSystemQuad* system =
        ParticleSystemQuad::create(describe("draw.plist", with({{"startParticleSize", "8"}, {"speed", "0"},
                                                                {"positionType", "2"}}),
                                            {255, 0, 0, 255}).c_str());
    ASSERT_NE(system, nullptr);
    // Without position variance all 40 particles lie on the same spot and form one square with
    // known edges.
    system->setPosVar(engine::Point(0, 0));
    for (int i = 0; i < 40; ++i)
        system->addParticle();
    // No time passes in this step, so the particles keep their birth size of 8.
    system->update(0);
    // The particles were born before this move. Position type 2 is grouped, so they follow the
    // emitter to (16, 16).
    system->setPosition(16, 16);

    engine::Node* particleHost = engine::Node::create();
    particleHost->addChild(system);
    Readback pixels;
    // The counter is shared by all systems, so it is reset right before the render it has to
    // measure.
    ParticleSystemQuad::resetDrawCalls();
    renderInto(pixels, 32, {0, 0, 255, 255}, [&] { particleHost->visit(); });
    EXPECT_EQ(ParticleSystemQuad::drawCallsSinceReset(), 1u);
    // An 8-point square of red around (16, 16) on blue.
    EXPECT_TRUE(same(pixels.at(16, 16), {255, 0, 0, 255})) << str(pixels.at(16, 16));
    EXPECT_TRUE(same(pixels.at(13, 18), {255, 0, 0, 255})) << str(pixels.at(13, 18));
    EXPECT_TRUE(same(pixels.at(21, 16), {0, 0, 255, 255})) << str(pixels.at(21, 16));
    EXPECT_TRUE(same(pixels.at(16, 10), {0, 0, 255, 255})) << str(pixels.at(16, 10));

    // Free particles stay where they were born when the emitter moves; grouped ones move with it.
    for (int type : {engine::kPositionTypeFree, engine::kPositionTypeGrouped}) {
        // The checks rely on the reset clearing earlier particles, which could otherwise light one
        // of the two spots.
        system->resetSystem();
        system->setPositionType(type);
        // Born at x = 8 and moved to x = 24, the 8-point square covers 4 to 12 or 20 to 28. The
        // two places do not overlap and both fit the 32-pixel target.
        system->setPosition(8, 16);
        system->addParticle();
        system->setPosition(24, 16);
        Readback moved;
        renderInto(moved, 32, {0, 0, 255, 255}, [&] { particleHost->visit(); });
        bool atBirth = same(moved.at(8, 16), {255, 0, 0, 255});
        bool atEmitter = same(moved.at(24, 16), {255, 0, 0, 255});
        // Each type has to light its own spot and leave the other blue, so a particle drawn at
        // both places or at neither fails.
        EXPECT_EQ(atBirth, type == engine::kPositionTypeFree) << type;
        EXPECT_EQ(atEmitter, type == engine::kPositionTypeGrouped) << type;
    }
}

// Points against quads: the same systems drawn both ways cover the same pixels with the same
// colours but for the rasteriser's rounding (below), across the viewport's edges too; systems that
// points cannot show (turned particles, a turned node, particles under a pixel) are drawn as quads,
// the same bytes.
TEST_F(ParticleTest, PointsDrawTheQuadsPixels)
{
    // A texture whose every texel differs, so that a texture coordinate off by a texel shows.
    std::vector<uint8_t> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texels.insert(texels.end(), {static_cast<uint8_t>(32 * x), static_cast<uint8_t>(32 * y),
                                         static_cast<uint8_t>(255 - 16 * (x + y)), static_cast<uint8_t>(128 + 16 * x)});
    const std::string texture = base64Of(gzipOf(pngOf(texels, 8, 8)));
    struct Case {
        const char* name;
        ParticleKeys keys;
        float nodeScale;
        float nodeRotation;
        engine::Point emitter;
        bool points;
    };
    auto keys = [&](std::initializer_list<std::pair<const std::string, std::string>> changes) {
        ParticleKeys k = with({{"maxParticles", "400"}, {"emissionRate", "400"}, {"particleLifespan", "0.6"},
                               {"particleLifespanVariance", "0.3"}, {"speed", "20"}, {"speedVariance", "10"},
                               {"angleVariance", "180"}, {"startParticleSize", "7"},
                               {"startParticleSizeVariance", "4"}, {"finishParticleSize", "3"},
                               {"startColorVarianceRed", "0.5"}, {"startColorAlpha", "0.8"},
                               {"startColorVarianceAlpha", "0.2"}, {"finishColorBlue", "0.2"},
                               {"blendFuncSource", "770"}, {"blendFuncDestination", "771"},
                               {"textureImageData", texture}});
        for (const auto& [key, value] : changes)
            k[key] = value;
        return k;
    };
    const engine::Point middle(32, 32);
    const Case cases[] = {
        {"straight alpha", keys({}), 1, 0, middle, true},
        {"premultiplied, additive", keys({{"blendFuncSource", "1"}, {"blendFuncDestination", "1"}}), 1, 0, middle, true},
        {"a scaled node", keys({}), 1.5f, 0, middle, true},
        {"turned particles", keys({{"rotationStartVariance", "90"}}), 1, 0, middle, false},
        {"a turned node", keys({}), 1, 30, middle, false},
        // Mesa draws the part inside of a point past the edge, as of a quad (its centre inside or not).
        {"particles across the edge", keys({}), 1, 0, engine::Point(3, 32), true},
        {"particles centred past the edge", keys({}), 1, 0, engine::Point(-3, 60), true},
        {"particles under a pixel", keys({{"finishParticleSize", "0"}, {"startParticleSizeVariance", "0"}}), 1, 0,
         middle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystemQuad* system = ParticleSystemQuad::create(describe("points.plist", c.keys).c_str());
        ASSERT_NE(system, nullptr);
        system->setRandomSeed(7);
        system->setPosition(c.emitter);
        system->setScale(c.nodeScale);
        system->setRotation(c.nodeRotation);
        run(system, 40);
        ASSERT_GT(system->getParticleCount(), 100u);
        engine::Node* host = engine::Node::create();
        host->addChild(system);
        Readback asQuads, asPoints;
        system->setPointSprites(false);
        renderInto(asQuads, 64, {20, 40, 60, 255}, [&] { host->visit(); });
        EXPECT_FALSE(system->drewPoints());
        system->setPointSprites(true);
        renderInto(asPoints, 64, {20, 40, 60, 255}, [&] { host->visit(); });
        EXPECT_EQ(system->drewPoints(), c.points);
        // The rasteriser places a quad's corners and a point's centre and side on its grid of
        // 1/256 pixel apart, so a pixel centre within that of a particle's edge may fall on either
        // side (over a hundred seeds: at most 1.1% of the drawn pixels, 0.3 on average); texture
        // filtering rounds the two interpolations of the texture coordinate (a plane over two
        // triangles, the point's own coordinate) to neighbouring weights, a step of a channel where
        // one particle covers a pixel (at most 9% of the drawn pixels changed at all).
        int differing = 0, drawn = 0, coverage = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                Rgba q = asQuads.at(x, y), p = asPoints.at(x, y);
                bool inQuads = q.r != 20 || q.g != 40 || q.b != 60, inPoints = p.r != 20 || p.g != 40 || p.b != 60;
                drawn += inQuads;
                coverage += inQuads != inPoints;
                differing += q.r != p.r || q.g != p.g || q.b != p.b || q.a != p.a;
            }
        EXPECT_GT(drawn, 100);
        EXPECT_LE(coverage * 50, drawn) << coverage << " of " << drawn;
        EXPECT_LE(differing * 8, drawn) << differing << " of " << drawn;
        if (!c.points) {
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
