// The preloader with twenty 2048x2048 sheets, in one run: the game thread's frames while the worker
// decodes (the longest frame before the upload frame against the median frame with no load running,
// from 300 idle frames before and an idle run of as many frames as the loading run right after it;
// and against the longest frame of that paired idle run; the upload frame on its own), and the asynchronous preload's total time against loading the same
// sheets one after another on the game thread (the sprite-frame cache's own file path). Each frame
// draws 2,000 sprites into a headless pbuffer and waits for the GPU.
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Containers.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteBatchNode.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/Director.h"
#include "engine/platform/GLView.h"
#include "engine/platform/desktop/EglContext.h"
#include "engine/render/Image.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "image/XResourceLoader.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The sheets are numbered 0 to 19, and the check after the preload looks up "f19" as a literal, so
// that name has to change together with this count.
constexpr int kSheets = 20;
// One decoded sheet takes 2048 * 2048 * 4 bytes, which is 16 MiB.
constexpr int kSide = 2048;
constexpr int kSurface = 512;
constexpr int kSprites = 2000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Shared by all repetitions. The batch pointer is raw, so the set-up retains the node by hand.
struct World {
    std::unique_ptr<EglContext> context;
    SpriteBatchNode* batch = nullptr;
    std::string dir;
};

void writeFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

World& world()
{
    // The lambda runs on the first call only. The object is never deleted, so the GL context stays
    // alive for every repetition.
    static World* w = [] {
        auto* created = new World();
        setLogLevel(100);
        created->context = EglContext::createHeadless(kSurface, kSurface);
        GLView* view = GLView::sharedOpenGLView();
        view->setFrameSize(kSurface, kSurface);
        Director::getInstance()->setOpenGLView(view);
        Director::getInstance()->setProjection(kDirectorProjection2D);
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quarnel_bench_preload_XXXXXX";
        created->dir = mkdtemp(pattern);
        FileUtils::getInstance().setResourceRoot(created->dir);

        // A sheet picture with gradients and noise (PNG compresses it about as well as real art).
        std::vector<unsigned char> rgba(static_cast<size_t>(kSide) * kSide * 4);
        // A fixed seed gives the same pixels and the same sprite layout in every run.
        uint32_t seed = 7;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
                seed = seed * 1664525u + 1013904223u;
                unsigned char* p = &rgba[4 * (static_cast<size_t>(y) * kSide + x)];
                // The top two bits add noise of 0 to 3. At the right edge the sum can pass 255 and
                // wraps in the cast: x = 2047 gives 255, and with noise 3 the byte becomes 2.
                p[0] = static_cast<unsigned char>(x / 8 + (seed >> 30));
                p[1] = static_cast<unsigned char>(y / 8);
                p[2] = static_cast<unsigned char>((x + y) / 16);
                // The picture is divided into 64-pixel cells. Where the cell's column plus row is
                // a multiple of 3 the alpha is noise, elsewhere it is opaque: cell (0,0) is noisy,
                // (1,0) and (2,0) are opaque, (3,0) is noisy again.
                p[3] = ((x / 64 + y / 64) % 3) ? 255 : static_cast<unsigned char>(seed >> 24);
            }
        // Encoded once, and the same bytes are written under each sheet's name.
        std::vector<unsigned char> png = encodePng(rgba.data(), kSide, kSide, 4);
        for (int i = 0; i < kSheets; ++i) {
            std::string base = created->dir + "/sheet" + std::to_string(i);
            writeFile(base + ".png", png.data(), png.size());
            std::string plist = "<plist><dict><key>frames</key><dict><key>f" + std::to_string(i) +
                                "</key><dict><key>frame</key><string>{{0,0},{256,256}}</string></dict></dict>"
                                "<key>metadata</key><dict><key>format</key><integer>2</integer>"
                                "<key>textureFileName</key><string>sheet" + std::to_string(i) + ".png</string>"
                                "</dict></dict></plist>";
            writeFile(base + ".plist", plist.data(), plist.size());
        }

        std::vector<unsigned char> small(16 * 16 * 4, 200);
        auto smallPng = encodePng(small.data(), 16, 16, 4);
        auto* image = new Image();
        image->initWithImageData(smallPng.data(), static_cast<int>(smallPng.size()), kFmtPng);
        auto* texture = new Texture2D();
        texture->initWithImage(image);
        image->release();
        created->batch = SpriteBatchNode::createWithTexture(texture, kSprites);
        // The world keeps its own reference, because the pool is drained below and again in every
        // frame.
        created->batch->retain();
        for (int i = 0; i < kSprites; ++i) {
            seed = seed * 1664525u + 1013904223u;
            Sprite* sprite = Sprite::createWithTexture(texture);
            // x comes from the low 9 bits of the seed and y from bits 10 to 18, so both lie
            // between 0 and 511, inside the surface.
            sprite->setPosition(static_cast<float>(seed % kSurface), static_cast<float>((seed >> 10) % kSurface));
            sprite->setRotation(static_cast<float>(seed % 360));
            created->batch->addChild(sprite);
        }
        // Emptied here so that the first timed frame does not pay for the set-up's leftovers.
        AutoreleasePool::framePool().drain();
        return created;
    }();
    return *w;
}

// One game frame: the scheduler (which polls the loader), the scene, the GPU, the pool. Its time.
double frame()
{
    Clock::time_point start = Clock::now();
    Scheduler::getInstance()->update(1.0f / 60);
    glClear(GL_COLOR_BUFFER_BIT);
    MatrixStack::modelView().push();
    world().batch->visit();
    // Must come before glFinish, or quads still queued would be missing from this frame's time.
    QuadBatcher::getInstance().flush(); // as the director does at the end of a frame
    MatrixStack::modelView().pop();
    glFinish();
    AutoreleasePool::framePool().drain();
    return msSince(start);
}

// Called before each of the two loads, so that neither finds sheets left in the caches by the one
// before.
void forgetSheets()
{
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    TextureCache::getInstance()->removeAllTextures();
}

// Takes a copy, so sorting leaves the caller's frames in order. An even count yields the upper
// middle value: for 300 frames, the 151st smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_TwentySheetsWhileDrawing(benchmark::State& state)
{
    World& w = world();
    XResourceLoader* loader = XResourceLoader::sharedResourceLoader();
    double idleMedian = 0, idleLongest = 0, pairedIdleLongest = 0, loadMedian = 0, longestBefore = 0, upload = 0,
           asyncTotal = 0, syncTotal = 0;
    for (auto _ : state) {
        forgetSheets();
        std::vector<double> idle;
        for (int i = 0; i < 300; ++i)
            idle.push_back(frame());
        idleMedian = median(idle);
        idleLongest = *std::max_element(idle.begin(), idle.end());

        Array* array = Array::create();
        array->retain();
        for (int i = 0; i < kSheets; ++i)
            array->addObject(makeResource(("sheet" + std::to_string(i) + ".plist").c_str(), kXResourceType_Plist, 0));
        Clock::time_point start = Clock::now();
        loader->loadResource(array, true, 0);
        std::vector<double> loading;
        for (;;) {
            double t = frame();
            if (!loader->isBusy()) {
                upload = t; // the frame that made the textures
                break;
            }
            loading.push_back(t);
        }
        longestBefore = loading.empty() ? 0 : *std::max_element(loading.begin(), loading.end());
        loadMedian = median(loading);
        asyncTotal = msSince(start);
        array->release();
        // The paired idle run: as many frames as the loading run drew, right after it, with the same
        // sprites and nothing loading, so the machine's own spikes over that span are known.
        std::vector<double> after;
        for (size_t i = 0; i < std::max<size_t>(loading.size(), 30); ++i)
            after.push_back(frame());
        pairedIdleLongest = *std::max_element(after.begin(), after.end());
        idle.insert(idle.end(), after.begin(), after.end());
        idleMedian = median(idle);
        if (!SpriteFrameCache::getInstance()->spriteFrameByName("f19"))
            state.SkipWithError("the preload registered nothing");

        forgetSheets();
        start = Clock::now();
        for (int i = 0; i < kSheets; ++i)
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile((w.dir + "/sheet" + std::to_string(i) + ".plist").c_str());
        glFinish();
        syncTotal = msSince(start);
    }
    state.counters["idle_frame_median_ms"] = idleMedian;
    state.counters["idle_frame_longest_ms"] = idleLongest;
    state.counters["loading_frame_median_ms"] = loadMedian;
    state.counters["longest_frame_before_upload_ms"] = longestBefore;
    state.counters["ratio_longest_to_idle_median"] = longestBefore / idleMedian;
    state.counters["paired_idle_longest_ms"] = pairedIdleLongest;
    state.counters["ratio_longest_to_paired_idle_longest"] = longestBefore / pairedIdleLongest;
    state.counters["upload_frame_ms"] = upload;
    state.counters["async_total_ms"] = asyncTotal;
    state.counters["one_after_another_ms"] = syncTotal;
    state.counters["ratio_async_to_one_after_another"] = asyncTotal / syncTotal;
}
BENCHMARK(BM_TwentySheetsWhileDrawing)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
