// The armature family on a real headless GL context: a two-bone skeleton written at test time in
// both encodings, played frame by frame (poses, blending, display switching, speed, events),
// drawn (pixels at the tip of a turned bone, draw calls), removed again; and hostile files.
#include "armature/Armature.h"
#include "armature/ArmatureBatchNode.h"
#include "armature/ArmatureDataManager.h"
#include "armature/SkeletonParser.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/RenderStats.h"
#include "tests/armature/SkeletonFixture.h"
#include "tests/support/GLTestContext.h"
#include "tests/engine/render/RenderHelpers.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace armature;
using namespace quarnel_test;
using engine::RefPtr;

namespace {

// The step of one update. At speed scale 1 it moves the fixture's movements on by one frame, so
// update counts in these tests can be read as frame numbers.
constexpr float kFrame = 1.0f / 60;
const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255}, kNone = {0, 0, 0, 0};

// The sheet picture of twoBoneSheetPlist: body red, arm green, alt blue.
std::vector<uint8_t> sheetPicture()
{
    // Zeroed, so every pixel outside the three rectangles is transparent. Four bytes a pixel, row
    // after row: pixel (16, 0), the first of the green bar, starts at byte 64.
    std::vector<uint8_t> rgba(64 * 32 * 4, 0);
    // Does no clipping: the rectangle has to lie inside the 64 x 32 picture, or the write leaves
    // the vector.
    auto fill = [&](int x0, int y0, int w, int h, Rgba c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                uint8_t* p = &rgba[4 * (y * 64 + x)];
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
    };
    // These positions and sizes have to agree with the frame rectangles in twoBoneSheetPlist;
    // otherwise the pixel tests would read the wrong colour.
    fill(0, 0, 16, 16, kRed);
    fill(16, 0, 32, 8, kGreen);
    fill(0, 16, 16, 16, kBlue);
    return rgba;
}

// Writes the skeleton `name` with its own sheet; returns the skeleton file's path.
std::string writeSkeleton(const std::string& name, bool json)
{
    // The picture, its plist and the skeleton all carry `name`, so several skeletons can be loaded
    // at once without overwriting each other's files or frame names. The skeleton refers to its
    // sheet without an extension.
    writeTempFile(name + "_sheet.png", pngOf(sheetPicture(), 64, 32));
    std::string plist = twoBoneSheetPlist(name, name + "_sheet.png");
    writeTempFile(name + "_sheet.plist", std::vector<uint8_t>(plist.begin(), plist.end()));
    std::string text = json ? toJson(twoBoneSkeleton(name, name + "_sheet"))
                            : toXml(twoBoneSkeleton(name, name + "_sheet"));
    return writeTempFile(name + (json ? ".json" : ".xml"), std::vector<uint8_t>(text.begin(), text.end()));
}

// The clockwise angle of a bone in the armature's space, in degrees.
float angleOf(Bone* bone)
{
    // Reads the pose left by the last update. After gotoAndPause or gotoAndPlay the tests
    // therefore call update(0) first, which applies the new pose without letting time pass.
    return bone->getWorldInfo().skewY;
}

// Loads the same two-bone skeleton twice before each test, as "duo" from XML and as "duoj" from
// JSON. The data manager is shared by the whole process, so whatever a test adds beyond these two
// it has to remove itself.
class ArmatureTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        manager = ArmatureDataManager::sharedArmatureDataManager();
        xmlPath = writeSkeleton("duo", false);
        jsonPath = writeSkeleton("duoj", true);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // skeleton that did not load.
        ASSERT_TRUE(manager->addArmatureFileInfo(xmlPath.c_str()));
        ASSERT_TRUE(manager->addArmatureFileInfo(jsonPath.c_str()));
    }
    // Files are removed by the same path they were added with. Some tests have already removed
    // duo's file themselves, so this may be called for a path that is no longer loaded. Draining
    // the pool then lets go of the autoreleased objects the test created.
    void TearDown() override
    {
        manager->removeArmatureFileInfo(xmlPath.c_str());
        manager->removeArmatureFileInfo(jsonPath.c_str());
        engine::AutoreleasePool::framePool().drain();
    }
    // An armature of the skeleton `name` with its events recorded into `events`.
    RefPtr<Armature> make(const char* name)
    {
        // create returns an autoreleased object; the RefPtr holds a reference of its own, so the
        // armature does not depend on the pool.
        RefPtr<Armature> armature = Armature::create(name);
        // Turns each event into a short string: "frame:" and the event's name for a keyframe
        // event, otherwise the kind's number and the movement. The tests show 0 for a start, 1 for
        // completion and 2 for a finished loop. The listener captures the fixture, so the armature
        // must not play on after the fixture is gone.
        armature->getAnimation()->setEventListener([this](const ArmatureAnimation::Event& e) {
            events.push_back(e.kind == kFrameEvent ? "frame:" + e.event : std::to_string(e.kind) + ":" + e.movement);
        });
        return armature;
    }
    // Updates the armature directly instead of through the scheduler, so exactly n steps pass and
    // nothing else moves.
    static void frames(Armature* armature, int n)
    {
        for (int i = 0; i < n; ++i)
            armature->update(kFrame);
    }

    ArmatureDataManager* manager = nullptr;
    std::string xmlPath, jsonPath;
    // Shared by all armatures a test makes, in order of arrival; a test clears it before checking
    // a second movement.
    std::vector<std::string> events;
};

TEST_F(ArmatureTest, BothEncodingsTurnTheChildHalfWayAtFrameFive)
{
    for (const char* name : {"duo", "duoj"}) {
        SCOPED_TRACE(name);
        RefPtr<Armature> armature = make(name);
        ASSERT_NE(armature->getBone("arm"), nullptr);
        EXPECT_EQ(armature->getBone("arm")->getParentBone(), armature->getBone("root"));
        // "turn" swings the arm from 0 to 90 degrees in ten frames, that is 9 degrees a frame,
        // hence 45 at frame 5. The other angles in these tests follow from the same rate.
        armature->getAnimation()->play("turn");
        frames(armature, 5);
        EXPECT_NEAR(angleOf(armature->getBone("arm")), 45, 0.5);
        EXPECT_NEAR(angleOf(armature->getBone("root")), 0, 1e-4);
    }
    // The two encodings give the same world transform, frame by frame.
    RefPtr<Armature> a = make("duo"), b = make("duoj");
    a->getAnimation()->play("turn");
    b->getAnimation()->play("turn");
    // Thirteen steps go beyond the ten-frame length, so the two encodings are also compared across
    // the wrap and into the second round.
    for (int i = 0; i < 13; ++i) {
        frames(a, 1);
        frames(b, 1);
        engine::AffineTransform ta = a->getBone("arm")->nodeToArmatureTransform();
        engine::AffineTransform tb = b->getBone("arm")->nodeToArmatureTransform();
        EXPECT_NEAR(ta.a, tb.a, 1e-5);
        EXPECT_NEAR(ta.b, tb.b, 1e-5);
        EXPECT_NEAR(ta.c, tb.c, 1e-5);
        EXPECT_NEAR(ta.d, tb.d, 1e-5);
    }
}

TEST_F(ArmatureTest, MovementEventsComeInOrderForLoopsAndOneShots)
{
    RefPtr<Armature> armature = make("duo");
    armature->getAnimation()->play("turn"); // loops
    // Ten steps finish the first round and two belong to the next, so there is one start and one
    // loop event, and the arm stands at 2 x 9 = 18 degrees.
    frames(armature, 12);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "0:turn");
    EXPECT_EQ(events[1], "2:turn");
    // After the wrap the pose starts again: frame 2 of the second round.
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 18, 0.5);

    events.clear();
    // The last argument, 0, overrides the movement's own looping. Playing the same movement again
    // restarts it and reports a new start.
    armature->getAnimation()->play("turn", 0, -1, 0); // once
    // Five steps more than the movement is long: a finished movement must neither report
    // completion again nor move on from its end pose.
    frames(armature, 15);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "0:turn");
    EXPECT_EQ(events[1], "1:turn");
    EXPECT_TRUE(armature->getAnimation()->isComplete());
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 90, 0.5); // holds its last pose
}

TEST_F(ArmatureTest, BlendsInFromTheCurrentPose)
{
    RefPtr<Armature> armature = make("duo");
    armature->getAnimation()->play("turn");
    // Frame 10 is the movement's end. It has to show the last keyframe at 90 degrees and not wrap
    // round to frame 0.
    armature->getAnimation()->gotoAndPause(10);
    armature->update(0);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 90, 0.5);
    armature->getAnimation()->play("rest"); // blends to 0° over 10 frames
    // Halfway through the blend the arm is midway between the old pose and the new one: 90 x (1 -
    // 5/10) = 45. Six more steps pass the end of the blend and leave it at 0.
    frames(armature, 5);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 45, 0.5);
    frames(armature, 6);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 0, 0.5);
}

TEST_F(ArmatureTest, AnglesTurnTheShortWay)
{
    // From 170° to -170° is 20° the short way, through 180°.
    MovementBoneDef bone{"arm", {keyframe(0, 10, 170), keyframe(10, 0, -170)}};
    // Frame 5 is the middle of the ten frames: 170 + 20/2 = 180. Interpolating the plain numbers
    // 170 and -170 would give 0, the opposite direction.
    Pose mid = samplePose(bone, 5);
    // Adding 360 before fmod makes 180 and -180 the same value, so the sampler may return either
    // form of the angle.
    EXPECT_NEAR(std::fmod(mid.transform.skewX + 360, 360), 180, 0.01);
}

TEST_F(ArmatureTest, KeyframesSwitchAndHideDisplays)
{
    RefPtr<Armature> armature = make("duo");
    Bone* arm = armature->getBone("arm");
    armature->getAnimation()->play("swap");
    // The step counts add up, so the display is examined at frames 2, 5 and 9. Index -1 stands for
    // a hidden display, for which the bone has no render node.
    struct Step {
        int frames;
        int display;
    } steps[] = {{2, 0}, {3, 1}, {4, -1}};
    for (const Step& s : steps) {
        frames(armature, s.frames);
        EXPECT_EQ(arm->getDisplayIndex(), s.display);
        EXPECT_EQ(arm->getDisplayRenderNode() != nullptr, s.display >= 0);
    }
    // Searched for instead of compared by position, because the movement's own events are recorded
    // in the same list.
    EXPECT_NE(std::find(events.begin(), events.end(), "frame:gone"), events.end());
    // By name and by index from code.
    arm->changeDisplayByName("duo_alt.png", false);
    EXPECT_EQ(arm->getDisplayIndex(), 1);
    // Index -1 hides the display from code just as a keyframe does, and the node type then reads
    // -1 as well.
    arm->changeDisplayByIndex(-1, false);
    EXPECT_EQ(arm->getDisplayRenderNodeType(), -1);
}

TEST_F(ArmatureTest, SpeedScaleTwoHalvesTheTime)
{
    RefPtr<Armature> armature = make("duo");
    // Each step now covers two frames: three steps reach frame 6 (6 x 9 = 54 degrees), and two
    // more reach frame 10, the end.
    armature->getAnimation()->setSpeedScale(2);
    // Looping is switched off by the last 0; with it on, the movement would wrap at frame 10 and
    // report a loop instead of completion.
    armature->getAnimation()->play("turn", -1, -1, 0);
    frames(armature, 3);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 54, 0.5);
    frames(armature, 2);
    EXPECT_TRUE(armature->getAnimation()->isComplete());
    EXPECT_EQ(events.back(), "1:turn");
}

TEST_F(ArmatureTest, PauseResumeAndGotoHoldThePose)
{
    RefPtr<Armature> armature = make("duo");
    ArmatureAnimation* animation = armature->getAnimation();
    animation->play("turn");
    frames(armature, 2);
    // Updates during the pause must not count. The arm stays at frame 2 (18 degrees), and the
    // first step after resume gives frame 3 (27); had time run on unseen, the arm would have
    // jumped further.
    animation->pause();
    frames(armature, 5);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 18, 0.5);
    animation->resume();
    frames(armature, 1);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 27, 0.5);
    // The jump sets the position, and the zero-length update shows it without adding a frame: 5 x
    // 9 = 45.
    animation->gotoAndPlay(5);
    armature->update(0);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 45, 0.5);
    // Stopping freezes the pose where it is and does not reset it; the movement's name can still
    // be asked for afterwards.
    animation->stop();
    frames(armature, 3);
    EXPECT_NEAR(angleOf(armature->getBone("arm")), 45, 0.5);
    EXPECT_EQ(animation->getCurrentMovementID(), "turn");
    // The fixture's three movements are "turn", "rest" and "swap".
    EXPECT_EQ(animation->getMovementCount(), 3);
}

TEST_F(ArmatureTest, RemovingAFileRemovesItsDataAndFrames)
{
    EXPECT_NE(manager->getArmatureData("duo"), nullptr);
    EXPECT_NE(engine::SpriteFrameCache::getInstance()->spriteFrameByName("duo_arm.png"), nullptr);
    // Created before the removal on purpose of the check further down, since afterwards the name
    // "duo" can no longer be looked up in the manager.
    RefPtr<Armature> keep = Armature::create("duo"); // an armature keeps what it uses
    // Takes away everything the file brought in: the armature, animation and texture data, and
    // also the frames its sheet put into the shared sprite frame cache.
    manager->removeArmatureFileInfo(xmlPath.c_str());
    EXPECT_EQ(manager->getArmatureData("duo"), nullptr);
    EXPECT_EQ(manager->getAnimationData("duo"), nullptr);
    EXPECT_EQ(manager->getTextureData("duo_body.png"), nullptr);
    EXPECT_EQ(engine::SpriteFrameCache::getInstance()->spriteFrameByName("duo_arm.png"), nullptr);
    EXPECT_NE(manager->getArmatureData("duoj"), nullptr); // the other file's stay
    // Starting a movement only now shows that the armature holds the animation data itself and
    // does not ask the manager for it again.
    keep->getAnimation()->play("turn");
    frames(keep, 5);
    EXPECT_NEAR(angleOf(keep->getBone("arm")), 45, 0.5);
}

TEST_F(ArmatureTest, ThreeArgumentFormUsesTheGivenSheet)
{
    // SetUp has already loaded duo together with its sheet. Without this removal the frame lookup
    // below would succeed even if the three-argument call loaded no sheet.
    manager->removeArmatureFileInfo(xmlPath.c_str());
    std::string plist = tempDir() + "/duo_sheet.plist", image = tempDir() + "/duo_sheet.png";
    // The order is picture, plist, skeleton.
    ASSERT_TRUE(manager->addArmatureFileInfo(image.c_str(), plist.c_str(), xmlPath.c_str()));
    EXPECT_NE(engine::SpriteFrameCache::getInstance()->spriteFrameByName("duo_alt.png"), nullptr);
    // Capturing starts here, so the message found can only come from the missing file.
    LogCapture log;
    EXPECT_FALSE(manager->addArmatureFileInfo((tempDir() + "/missing.xml").c_str()));
    EXPECT_TRUE(log.has("armature: cannot read"));
}

TEST_F(ArmatureTest, AsyncLoadFinishesOnTheGameThreadWithProgress)
{
    std::string second = writeSkeleton("duoa", true);
    std::vector<float> progress;
    bool loaded = false;
    // The callbacks write to local variables by reference, so the loop below has to wait for both
    // of them before the test may end.
    manager->addArmatureFileInfoAsync(second.c_str(), [&](float p, bool ok) {
        progress.push_back(p);
        loaded = ok;
    });
    manager->addArmatureFileInfoAsync((tempDir() + "/nothing.json").c_str(), [&](float p, bool) { progress.push_back(p); });
    // Finished loads are handed over while the scheduler is updated, so this thread has to keep
    // stepping it. The limit of 2000 rounds with a 1 ms sleep ends the wait if a callback does not
    // come.
    for (int i = 0; i < 2000 && progress.size() < 2; ++i) {
        engine::Scheduler::getInstance()->update(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(progress.size(), 2u);
    // Two loads were queued, so the first to finish reports 1/2 and the second 2/2. The file that
    // does not exist counts towards progress too; otherwise the value would not reach 1.
    EXPECT_FLOAT_EQ(progress[0], 0.5f);
    EXPECT_FLOAT_EQ(progress[1], 1.0f);
    EXPECT_TRUE(loaded);
    EXPECT_NE(manager->getArmatureData("duoa"), nullptr);
    // TearDown knows just the two fixture files, so this one has to be removed here, or it would
    // stay in the shared manager for later tests.
    manager->removeArmatureFileInfo(second.c_str());
}

TEST_F(ArmatureTest, CancelledAsyncLoadsFinishNothing)
{
    std::string first = writeSkeleton("cancelled", true);
    std::string later = writeSkeleton("later", true);
    std::vector<std::string> finished;
    manager->addArmatureFileInfoAsync(first.c_str(), [&](float, bool) { finished.push_back("cancelled"); });
    // Cancelled straight after queueing, when the worker may or may not have begun. In either case
    // the callback must not run and the data must not be registered.
    manager->cancelAsync();
    EXPECT_EQ(manager->pendingAsyncLoads(), 0u);
    manager->addArmatureFileInfoAsync(later.c_str(), [&](float p, bool ok) {
        finished.push_back("later");
        EXPECT_FLOAT_EQ(p, 1.0f) << "progress counts from the cancel on";
        EXPECT_TRUE(ok);
    });
    // Stops at the first callback of either load, so a wrongly delivered "cancelled" ends the wait
    // as well and is caught by the comparison below.
    for (int i = 0; i < 2000 && finished.empty(); ++i) {
        engine::Scheduler::getInstance()->update(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A few more updates give a late result of the cancelled load the chance to appear before the
    // list is compared.
    for (int i = 0; i < 5; ++i)
        engine::Scheduler::getInstance()->update(kFrame);
    EXPECT_EQ(finished, std::vector<std::string>{"later"});
    EXPECT_EQ(manager->getArmatureData("cancelled"), nullptr);
    EXPECT_NE(manager->getArmatureData("later"), nullptr);
    manager->removeArmatureFileInfo(later.c_str());
}

TEST_F(ArmatureTest, PosedSkeletonDrawsItsTurnedBoneInOneCall)
{
    RefPtr<Armature> armature = make("duo");
    // At rest the 32-pixel arm points right from the origin. Turned by 90 degrees it hangs down,
    // from y = 64 to y = 32, so the point 28 below the origin lies just inside its tip.
    armature->setPosition(32, 64);
    armature->getAnimation()->play("turn");
    armature->getAnimation()->gotoAndPause(10); // the arm points straight down
    armature->update(0);
    Readback out;
    unsigned calls = 0;
    renderInto(out, 96, kNone, [&] {
        // The counter keeps running across the process, so the calls made by this drawing are the
        // difference of two readings.
        unsigned before = engine::render::drawCallsSoFar();
        armature->visit();
        engine::QuadBatcher::getInstance().flush(); // queued quads draw when the batch is flushed
        calls = engine::render::drawCallsSoFar() - before;
    });
    EXPECT_TRUE(same(out.at(32, 64), kRed)) << str(out.at(32, 64));       // the body at the origin
    EXPECT_TRUE(same(out.at(32, 64 - 28), kGreen)) << str(out.at(32, 36)); // near the arm's tip
    EXPECT_TRUE(same(out.at(32 + 28, 64), kNone)) << str(out.at(60, 64));  // not where it pointed at rest
    EXPECT_EQ(calls, 1u); // both displays come from one sheet

    // The bone at a point follows the display.
    EXPECT_EQ(armature->getBoneAtPoint(32, 64 - 28), armature->getBone("arm"));
    // The old place of the arm must not answer any more: hit testing follows the current pose, not
    // the rest pose.
    EXPECT_EQ(armature->getBoneAtPoint(32 + 28, 64), nullptr);
    // The box joins both displays. The hanging arm sets the bottom, 64 - 32 = 32, and the 16-pixel
    // body centred on the origin sets the right edge, 32 + 8 = 40.
    engine::Rect box = armature->boundingBox();
    EXPECT_NEAR(box.getMinY(), 64 - 32, 0.5);
    EXPECT_NEAR(box.getMaxX(), 32 + 8, 0.5);

    // Many armatures of one sheet in a batch node: one call.
    RefPtr<ArmatureBatchNode> batch = ArmatureBatchNode::create();
    // Origins at x = 16, 28, 40, 52 and 64, all at y = 48. Neighbours overlap, yet one shared
    // sheet lets all ten quads go out in one call.
    for (int i = 0; i < 5; ++i) {
        Armature* a = Armature::create("duo");
        a->setPosition(16.0f + 12 * i, 48);
        batch->addChild(a);
    }
    renderInto(out, 96, kNone, [&] {
        unsigned before = engine::render::drawCallsSoFar();
        batch->visit();
        engine::QuadBatcher::getInstance().flush();
        calls = engine::render::drawCallsSoFar() - before;
    });
    EXPECT_EQ(calls, 1u);
    // Six pixels above the first origin: inside the body, which reaches 8 up, but clear of the
    // arm, which reaches 4.
    EXPECT_TRUE(same(out.at(16, 54), kRed)) << str(out.at(16, 54));
}

TEST_F(ArmatureTest, ColourOpacityAndFlipReachTheDisplays)
{
    RefPtr<Armature> armature = make("duo");
    armature->setPosition(48, 48);
    armature->setOpacity(128);
    // A tint multiplies channel by channel: red (255, 0, 0) times (0, 255, 0) is black, so almost
    // no red may remain in the body.
    armature->getBone("root")->setColor(engine::Color3B(0, 255, 0)); // red body tinted green: black
    armature->setFlipX(true); // the arm now points left
    // Opacity, colour and flip are set on the armature and its bone; this update brings them to
    // the displays before drawing.
    armature->update(0);
    Readback out;
    renderInto(out, 96, kNone, [&] { armature->visit(); });
    Rgba body = out.at(48, 54);
    EXPECT_NEAR(body.a, 128, 3) << str(body);
    EXPECT_LT(body.r, 8) << str(body);
    // The flip mirrors the arm to x = 20. It is green in the picture, so a green tint would leave
    // it green; the bound of 100 leaves room for the half opacity of 128.
    Rgba arm = out.at(48 - 28, 48);
    EXPECT_NEAR(arm.a, 128, 3) << str(arm);
    EXPECT_GT(arm.g, 100) << str(arm);
    EXPECT_LT(arm.r, 8) << str(arm);
    EXPECT_TRUE(same(out.at(48 + 28, 48), kNone)) << str(out.at(76, 48));
}

TEST_F(ArmatureTest, DisplaysThatWouldHoldTheirBoneAreRefused)
{
    RefPtr<Armature> outer = make("duo");
    RefPtr<Armature> inner = make("duoj");
    Bone* arm = outer->getBone("arm");
    // A display that contains its own bone would make updating or drawing go round in a circle
    // without end, so such nodes are refused and the display count stays the same.
    struct Case {
        engine::Node* display;
        bool accepted;
    } cases[] = {
        {arm, false},                     // itself
        {outer->getBone("root"), false},  // any bone
        {outer, false},                   // its own armature
        {inner, true},                    // another armature nests
    };
    for (const Case& c : cases) {
        // Read anew for every case, because an accepted display raises the count. Index -1 appends
        // at the end.
        int before = arm->getDisplayCount();
        arm->addDisplay(c.display, -1);
        EXPECT_EQ(arm->getDisplayCount(), before + (c.accepted ? 1 : 0));
    }
    // The nested armature's bone cannot show the armature that shows it.
    int before = inner->getBone("arm")->getDisplayCount();
    // The circle here runs through two armatures: outer's arm shows inner, and inner's arm would
    // show outer. Comparing a bone with just its own armature would miss it.
    inner->getBone("arm")->addDisplay(outer, -1);
    EXPECT_EQ(inner->getBone("arm")->getDisplayCount(), before);
    // The accepted armature was appended last, so its index is the count less one.
    arm->changeDisplayByIndex(arm->getDisplayCount() - 1, false);
    EXPECT_EQ(arm->getDisplayRenderNodeType(), kDisplayArmature);
    // Nesting also sets the link back from the inner armature to the bone that shows it.
    EXPECT_EQ(inner->getParentBone(), arm);
}

// A plain TEST, without the fixture: parsing works on text in memory and needs neither a GL
// context nor the manager.
TEST(SkeletonFiles, HostileContentIsSkippedWithAReason)
{
    using namespace armature;
    auto bone = [](const char* name, const char* parent) {
        BoneDef b;
        b.name = name;
        b.parent = parent;
        return b;
    };
    SkeletonDef s;
    s.name = "bad";
    ArmatureDef a;
    a.name = "bad";
    // Only root and child are usable, and child is listed before its parent. The others fail in
    // turn: a parent that does not exist, a bone that is its own parent, two bones that name each
    // other, and one that depends on that pair.
    a.bones = {bone("child", "root"), bone("root", ""), bone("orphan", "nowhere"), bone("self", "self"),
               bone("c1", "c2"), bone("c2", "c1"), bone("hangs", "c1")};
    s.armatures.push_back(a);
    AnimationDef an;
    an.name = "bad";
    MovementDef good, negative, huge;
    good.name = "good";
    good.duration = 10;
    // The first keyframe covers frames 0 to 5, so one starting at 2 overlaps it and is dropped.
    // The third starts at 5, exactly where the first ends, and stays.
    good.bones.push_back({"root", {keyframe(0, 5, 0), keyframe(2, 5, 10), keyframe(5, 5, 20)}}); // the second overlaps
    negative.name = "negative";
    negative.duration = -4;
    huge.name = "huge";
    huge.duration = 2000000000;
    an.movements = {good, negative, huge};
    s.animations.push_back(an);

    // Both writers feed the same definition in, so the two formats have to apply the same rules
    // and give the same warnings.
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "xml");
        std::string text = json ? quarnel_test::toJson(s) : quarnel_test::toXml(s);
        SkeletonDef out;
        std::string error;
        // Unusable entries are skipped with a warning and do not make the whole file fail.
        ASSERT_TRUE(parseSkeleton(text.data(), text.size(), out, error)) << error;
        ASSERT_EQ(out.armatures.size(), 1u);
        std::vector<std::string> kept;
        for (const BoneDef& b : out.armatures[0].bones)
            kept.push_back(b.name);
        // The order has changed from the input: with parents first, one pass through the list
        // finds each parent's transform already computed.
        EXPECT_EQ(kept, (std::vector<std::string>{"root", "child"})); // parents first
        ASSERT_EQ(out.animations.size(), 1u);
        // The movements with length -4 and 2000000000 are both gone, which leaves "good" alone.
        ASSERT_EQ(out.animations[0].movements.size(), 1u);
        const MovementDef& m = out.animations[0].movements[0];
        ASSERT_EQ(m.bones[0].frames.size(), 2u);
        EXPECT_EQ(m.bones[0].frames[1].start, 5);
        // The warnings are joined so that each reason can be looked for without fixing their order
        // or number.
        std::string all;
        for (const std::string& w : out.warnings)
            all += w + "\n";
        for (const char* reason : {"names itself", "cycle of parents", "missing parent nowhere", "stands on a skipped",
                                   "out of order", "length out of range"})
            EXPECT_NE(all.find(reason), std::string::npos) << reason << " in\n" << all;
    }
}

TEST(SkeletonFiles, MalformedTruncatedAndOversizedFilesAreHandled)
{
    using namespace armature;
    std::string xml = quarnel_test::toXml(quarnel_test::twoBoneSkeleton("t", "t"));
    std::string json = quarnel_test::toJson(quarnel_test::twoBoneSkeleton("t", "t"));
    // A text that is cut off, empty or has the wrong root is refused outright. Wrong types inside
    // a proper root, or numbers such as nan and 1e999, are tolerated, and the rest of the file is
    // still read.
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {xml.substr(0, xml.size() / 2), false},
        {json.substr(0, json.size() / 2), false},
        {"<notaskeleton/>", false},
        {"[1,2,3]", false},
        {"", false},
        {"{\"armatures\":{\"name\":1},\"animations\":[1,\"x\",null]}", true},
        {"<skeleton><armatures><armature name=\"a\"><b name=\"x\" x=\"nan\" cX=\"1e999\"/></armature></armatures></skeleton>",
         true},
    };
    for (const Case& c : cases) {
        SkeletonDef out;
        std::string error;
        EXPECT_EQ(parseSkeleton(c.text.data(), c.text.size(), out, error), c.accepted) << c.text.substr(0, 60);
        // A refusal has to come with a message the caller can log.
        if (!c.accepted) {
            EXPECT_FALSE(error.empty());
        }
    }
    // 100,000 bones in a chain: the first ones up to the limit are kept, the rest skipped.
    std::string many = "<skeleton><armatures><armature name=\"big\">";
    // Each bone names the one before it, and b0 has no parent. Sorting parents first therefore has
    // to follow a chain 100,000 links long.
    for (int i = 0; i < 100000; ++i)
        many += "<b name=\"b" + std::to_string(i) + "\" parent=\"" + (i ? "b" + std::to_string(i - 1) : "") + "\"/>";
    many += "</armature></armatures></skeleton>";
    SkeletonDef out;
    std::string error;
    ASSERT_TRUE(parseSkeleton(many.data(), many.size(), out, error));
    // Exactly the limit, since in a chain each kept bone has its parent among the bones kept
    // before it.
    EXPECT_EQ(out.armatures[0].bones.size(), static_cast<size_t>(kMaxBonesPerArmature));
    // Far more bones are skipped than this, so the warnings are capped and a hostile file cannot
    // fill memory or the log with them.
    EXPECT_LE(out.warnings.size(), 65u);
}

TEST_F(ArmatureTest, MissingFramesAndUnknownNamesAreLogged)
{
    SkeletonDef s = twoBoneSkeleton("ghost", "nosheet");
    // Bone 1 is the arm. Its picture gets a name that no sheet provides, and clearing the sheets
    // leaves the skeleton without any to load.
    s.armatures[0].bones[1].displays[0].name = "no_such_frame.png";
    s.sheets.clear();
    std::string text = toXml(s);
    std::string path = writeTempFile("ghost.xml", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(manager->addArmatureFileInfo(path.c_str()));
    // Capturing begins after the file was accepted, so the missing frame is reported when an
    // armature is built from the data, not when the file is read.
    LogCapture log;
    RefPtr<Armature> armature = Armature::create("ghost");
    EXPECT_TRUE(log.has("armature: bone arm: no sprite frame named no_such_frame.png"));
    // The bone itself exists and can be posed; it just has nothing to show.
    EXPECT_EQ(armature->getBone("arm")->getDisplayRenderNode(), nullptr);
    armature->getAnimation()->play("missing");
    EXPECT_TRUE(log.has("armature: no movement named missing"));
    // An unknown name is logged with its own message, distinct from the one for an unknown
    // movement.
    RefPtr<Armature> empty = Armature::create("nobody");
    EXPECT_TRUE(log.has("armature: no armature data named nobody"));
    manager->removeArmatureFileInfo(path.c_str());
}

} // namespace
