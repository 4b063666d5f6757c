// libFuzzer target: XAnimateLoader::load and unload on outside bytes written to a description file.
// Whatever the bytes, nothing crashes or leaks, every record that stays registered keeps the
// library's limits and has an animation of at most its frame count, and unload removes them all.
#include "animation/XAnimateLoader.h"
#include "animation/json.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/nodes/SpriteFrameCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string descriptionPath()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_animation.json";
}

// The names of the records of the file, as the loader would read them.
std::vector<std::string> namesIn(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    std::unique_ptr<json::Value> root(json::parse(reinterpret_cast<const char*>(data), size));
    if (!root || root->type() != json::kArray)
        return names;
    for (json::Value* element : *static_cast<json::Array*>(root.get())) {
        if (element->type() != json::kObject)
            continue;
        const json::Value* name = static_cast<json::Object*>(element)->getValue("name");
        if (name && name->type() == json::kString)
            names.push_back(static_cast<const json::String*>(name)->ref());
    }
    return names;
}

// Frames that descriptions can name: a_1..a_3, walk_1..walk_8 (no texture: nothing is drawn). An
// unload removes the frames of what it unloads, so they are put back before every input.
void addFrames()
{
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    for (int i = 1; i <= 3; ++i)
        frames->addSpriteFrame(engine::SpriteFrame::create("a.png", engine::Rect(i, 0, 1, 1)),
                               ("a_" + std::to_string(i) + ".png").c_str());
    for (int i = 1; i <= 8; ++i)
        frames->addSpriteFrame(engine::SpriteFrame::create("walk.png", engine::Rect(i, 0, 1, 1)),
                               ("walk_" + std::to_string(i) + ".png").c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    engine::setLogLevel(100);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = descriptionPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    addFrames();
    XAnimateLoader* loader = XAnimateLoader::sharedAnimateLoader();
    loader->load(path.c_str());
    std::vector<std::string> names = namesIn(data, size);
    for (const std::string& name : names) {
        XAnimateObject* info = loader->getAnimationInfo(name.c_str());
        if (!info)
            continue;
        engine::Animation* animation = loader->get(name.c_str());
        if (info->FrameCount < 1 || info->FrameCount > XAnimateLoader::kMaxFrameCount || info->Fps <= 0 ||
            info->Width < 0 || info->Height < 0 || !animation ||
            animation->getFrames()->count() > static_cast<unsigned>(info->FrameCount) ||
            animation->getFrames()->count() == 0)
            __builtin_trap();
    }
    loader->unload(path.c_str());
    for (const std::string& name : names)
        if (loader->getAnimationInfo(name.c_str()) || loader->get(name.c_str()))
            __builtin_trap();
    engine::AutoreleasePool::framePool().drain();
    return 0;
}
