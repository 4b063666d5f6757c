// Skeletal animation against the plain paths it competes with, in one run (read the ratios):
//  - frame time of 100 armatures of 20 bones, all playing (tweens, bone transforms, one batch
//    node), against 2,000 sprites of the same frames standing still in a sprite batch node; both
//    draw into the same headless pbuffer and wait for the GPU;
//  - loading a skeleton file of 200 bones and 50 movements through the data manager (read, parse,
//    checks, data objects), XML and JSON, against reading and parsing the same file alone
//    (pugixml, the JSON parser).
#include "animation/json.h"
#include "armature/Armature.h"
#include "armature/ArmatureBatchNode.h"
#include "armature/ArmatureDataManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteBatchNode.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Matrix.h"
#include "engine/render/Texture2D.h"
#include "tests/armature/SkeletonFixture.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace engine;
using namespace armature;

namespace {

// Generates its skeletons in code, writes them to temporary files and has them loaded from there.
// stage makes the drawing scene once: armatures in one batch node, and in another a still sprite
// for each bone, copied from the bone's starting pose. The drawing benchmarks then differ in the
// update calls and in what they visit. bigFile likewise makes the XML and JSON files once, so a
// load through the manager and its parse-only partner read identical bytes.
constexpr int kSurface = 512;
constexpr int kArmatures = 100;
constexpr int kBones = 20;
constexpr int kSprites = kArmatures * kBones; // 2,000
constexpr int kFrames = 4;                    // part_0.png .. part_3.png

// The name is fixed, so a later run overwrites the file of an earlier one. Binary mode keeps the
// bytes as given.
std::string writeFile(const std::string& name, const std::string& text)
{
    std::string path = "/tmp/quarnel_bench_armature_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

// An armature of kBones bones in a tree (bone i under bone (i - 1) / 2), each showing one of the
// sheet's frames, with one looping movement that turns and moves every bone.
SkeletonDef playingSkeleton()
{
    SkeletonDef s;
    s.name = "bench";
    ArmatureDef a;
    a.name = "bench";
    AnimationDef an;
    an.name = "bench";
    MovementDef mov;
    mov.name = "play";
    mov.duration = 30;
    mov.loop = true;
    for (int i = 0; i < kBones; ++i) {
        BoneDef b;
        b.name = "b" + std::to_string(i);
        // Bone 0 is the root and has no parent. Bone 5 hangs under b2 and bone 19 under b9, so a
        // parent is listed before its children and the tree is five levels deep.
        if (i)
            b.parent = "b" + std::to_string((i - 1) / 2);
        // Each bone but the root sits 6 units along x from its parent.
        b.transform.x = i ? 6.0f : 0.0f;
        b.displays.push_back({kDisplaySprite, "part_" + std::to_string(i % kFrames) + ".png", false, 0, 0});
        a.bones.push_back(b);
        // The first arguments run 0, 15, 30 and the second 15, 15, 0, which add up to
        // mov.duration. The third goes from -20 to 20 and back, so the loop ends on the value it
        // starts with.
        FrameDef f0 = quarnel_test::keyframe(0, 15, -20), f1 = quarnel_test::keyframe(15, 15, 20),
                 f2 = quarnel_test::keyframe(30, 0, -20);
        f1.transform.y = 3;
        // The track refers to its bone by name, so it must use the name given to the bone above.
        mov.bones.push_back({b.name, {f0, f1, f2}});
    }
    an.movements.push_back(mov);
    s.armatures.push_back(a);
    s.animations.push_back(an);
    return s;
}

// Members are destroyed in reverse order, so the nodes would go before the context they draw in.
// In practice stage() keeps its one Stage until the process ends.
struct Stage {
    std::unique_ptr<EglContext> context;
    RefPtr<ArmatureBatchNode> armatures;
    RefPtr<SpriteBatchNode> sprites;
};

Stage& stage()
{
    // Runs on the first call only. Both drawing benchmarks call stage() ahead of their loops, so
    // the set-up is not timed.
    static Stage* s = [] {
        auto* st = new Stage();
        setLogLevel(100);
        // Must come before the texture and the batch nodes, which need GL.
        st->context = EglContext::createHeadless(kSurface, kSurface);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kSurface, kSurface);
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->setProjection(kDirectorProjection2D);
        // A sheet of four 16 x 16 frames.
        std::vector<unsigned char> rgba(64 * 16 * 4);
        // The top bit keeps alpha at 128 or more, so each pixel shows: byte 3 is 21 | 128 = 149.
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<unsigned char>(i * 7 | 0x80);
        auto png = encodePng(rgba.data(), 64, 16, 4);
        auto* image = new Image();
        image->initWithImageData(png.data(), static_cast<int>(png.size()), kFmtPng);
        auto* texture = new Texture2D();
        texture->initWithImage(image);
        image->release();
        // part_0 covers x 0 to 16 and part_3 covers x 48 to 64, the full width of the sheet.
        for (int i = 0; i < kFrames; ++i)
            SpriteFrameCache::getInstance()->addSpriteFrame(
                SpriteFrame::createWithTexture(texture, Rect(16.0f * i, 0, 16, 16)),
                ("part_" + std::to_string(i) + ".png").c_str());
        std::string path = writeFile("play.xml", quarnel_test::toXml(playingSkeleton()));
        // Has to precede Armature::create below, which is given nothing but the name bench. The
        // frames named by the displays are already in the cache by now.
        ArmatureDataManager::sharedArmatureDataManager()->addArmatureFileInfo(path.c_str());

        st->armatures = ArmatureBatchNode::create();
        st->sprites = SpriteBatchNode::createWithTexture(texture, kSprites);
        uint32_t seed = 1;
        for (int i = 0; i < kArmatures; ++i) {
            // The constant seed puts the armatures at the same places in each run; the product
            // wraps at 32 bits.
            seed = seed * 1664525u + 1013904223u;
            float x = static_cast<float>(seed % kSurface), y = static_cast<float>((seed >> 10) % kSurface);
            Armature* armature = Armature::create("bench");
            armature->setPosition(x, y);
            armature->getAnimation()->play("play");
            // Spreads the armatures over the 30 frames of the movement so they do not move in
            // step: number 31 starts at frame 1. The movement must be playing first, hence play
            // before this call.
            armature->getAnimation()->gotoAndPlay(i % 30);
            st->armatures->addChild(armature);
            // A step of zero time works out the pose for the chosen frame without moving on, so
            // the bone transforms read below are current.
            armature->update(0);
            // The sprites stand where the armature's displays stand now.
            for (Bone* bone : armature->boneList()) {
                auto* shown = static_cast<Sprite*>(bone->getDisplayRenderNode());
                Sprite* sprite = Sprite::createWithSpriteFrame(shown->displayFrame());
                // Transforming the origin gives the bone's place inside the armature; adding x and
                // y puts the sprite at the same place in the batch node.
                Point at = bone->nodeToArmatureTransform().apply(Point());
                sprite->setPosition(x + at.x, y + at.y);
                sprite->setRotation(bone->getWorldInfo().skewY);
                st->sprites->addChild(sprite);
            }
        }
        // The reference from new is dropped only now, after the frames and the batch node have
        // been made from the texture.
        texture->release();
        AutoreleasePool::framePool().drain();
        return st;
    }();
    return *s;
}

// Updates the armatures by hand, as no scheduler is stepped here. Each pass advances them by 1/60
// s whatever time it really took, so the work does not depend on the speed of the machine.
void BM_HundredArmaturesOfTwentyBonesPlaying(benchmark::State& state)
{
    Stage& s = stage();
    for (auto _ : state) {
        for (Node* child : s.armatures->getChildren())
            static_cast<Armature*>(child)->update(1.0f / 60);
        glClear(GL_COLOR_BUFFER_BIT);
        MatrixStack::modelView().push();
        s.armatures->visit();
        MatrixStack::modelView().pop();
        glFinish();
    }
}

// Draws in the same way but updates nothing, so the gap to the armatures holds the cost of posing
// the bones and of passing the changes to the batch node.
void BM_TwoThousandStillSprites(benchmark::State& state)
{
    Stage& s = stage();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        MatrixStack::modelView().push();
        s.sprites->visit();
        MatrixStack::modelView().pop();
        glFinish();
    }
}

// 200 bones, 50 movements that each move every bone with two keyframes.
SkeletonDef bigSkeleton()
{
    SkeletonDef s;
    s.name = "big";
    ArmatureDef a;
    a.name = "big";
    AnimationDef an;
    an.name = "big";
    for (int i = 0; i < 200; ++i) {
        BoneDef b;
        b.name = "bone" + std::to_string(i);
        // Up to three children per bone: bone 7 hangs under bone2, bone 199 under bone66.
        if (i)
            b.parent = "bone" + std::to_string((i - 1) / 3);
        b.transform.x = static_cast<float>(i % 7);
        b.displays.push_back({kDisplaySprite, "part_0.png", true, 8, 2});
        a.bones.push_back(b);
    }
    for (int m = 0; m < 50; ++m) {
        MovementDef mov;
        mov.name = "move" + std::to_string(m);
        mov.duration = 20;
        mov.durationTo = 4;
        mov.loop = m % 2 == 0;
        // 200 bones in 50 movements make 10,000 tracks and 20,000 keyframes, the bulk of the file.
        // The two keyframes, at 0 and 10 with 10 each, fill the duration of 20. Only bone 0 gets
        // the string step, on its second keyframe.
        for (int i = 0; i < 200; ++i)
            mov.bones.push_back({a.bones[static_cast<size_t>(i)].name,
                                 {quarnel_test::keyframe(0, 10, static_cast<float>(m)),
                                  quarnel_test::keyframe(10, 10, static_cast<float>(-m), 0, i == 0 ? "step" : "")}});
        an.movements.push_back(mov);
    }
    s.armatures.push_back(a);
    s.animations.push_back(an);
    return s;
}

// The first call writes both files, whichever was asked for. The statics last until exit, so the
// returned reference stays valid.
const std::string& bigFile(bool json)
{
    static std::string xmlPath = writeFile("big.xml", quarnel_test::toXml(bigSkeleton()));
    static std::string jsonPath = writeFile("big.json", quarnel_test::toJson(bigSkeleton()));
    return json ? jsonPath : xmlPath;
}

std::string readAll(const std::string& path)
{
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getInstance().getFileData(path.c_str(), "rb", &size);
    // Built with the size, not up to a zero byte, so the text is taken whole. The array belongs to
    // this function once returned, hence the delete[] after the copy.
    std::string text(reinterpret_cast<char*>(bytes), size);
    delete[] bytes;
    return text;
}

void loadThroughManager(benchmark::State& state, bool json)
{
    setLogLevel(100);
    const std::string& path = bigFile(json);
    ArmatureDataManager* manager = ArmatureDataManager::sharedArmatureDataManager();
    for (auto _ : state) {
        // Loading a file again replaces what it added: every round loads it whole.
        bool ok = manager->addArmatureFileInfo(path.c_str());
        benchmark::DoNotOptimize(ok);
        // Drained inside the timed loop: releasing what a round left in the pool is part of its
        // cost, and the pool does not grow from round to round.
        AutoreleasePool::framePool().drain();
    }
    // Reads the file once more just for its size, after the loop and so untimed.
    state.counters["file_bytes"] = static_cast<double>(readAll(path).size());
    // The XML and JSON files both define the name big, so this one is taken out before the other
    // is loaded.
    manager->removeArmatureFileInfo(path.c_str());
}

void BM_LoadSkeletonXml(benchmark::State& state)
{
    loadThroughManager(state, false);
}

void BM_LoadSkeletonJson(benchmark::State& state)
{
    loadThroughManager(state, true);
}

// The document is built and destroyed inside the loop, so freeing the tree is counted too.
// load_buffer parses a copy of its own and leaves text unchanged.
void BM_ReadAndParseXmlAlone(benchmark::State& state)
{
    const std::string& path = bigFile(false);
    for (auto _ : state) {
        std::string text = readAll(path);
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
}

void BM_ReadAndParseJsonAlone(benchmark::State& state)
{
    const std::string& path = bigFile(true);
    for (auto _ : state) {
        std::string text = readAll(path);
        // parse hands over the tree, and the unique_ptr frees it within the timed round, as in the
        // XML case.
        std::unique_ptr<json::Value> doc(json::parse(text.data(), text.size()));
        benchmark::DoNotOptimize(doc.get());
    }
}

} // namespace

// Benchmarks run in the order of registration, so each load is reported next to the parse of the
// same file.
BENCHMARK(BM_HundredArmaturesOfTwentyBonesPlaying)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoThousandStillSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSkeletonXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndParseXmlAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSkeletonJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndParseJsonAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
