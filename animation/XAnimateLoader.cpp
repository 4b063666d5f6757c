// The animation library: description files to records and engine animations.
#include "animation/XAnimateLoader.h"

#include "animation/json.h"
#include "engine/base/Containers.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/AnimationCache.h"
#include "engine/nodes/SpriteFrameCache.h"

#include <cstdio>
#include <cstring>
#include <memory>

using engine::log;

namespace {

// Turns description files into registry records and cached animations, and takes them out again by
// name. load reads and parses a file; parseJson then checks each record, has loadPlistFile fill
// the sprite frame cache and build the animation, and registers the record last. The names that
// got through are kept under the path, and unload feeds them to removeAnimation. The record map
// here works together with the engine's frame and animation caches, which are keyed by the same
// names. Besides the map's own reference a record carries its creation reference, which dropEntry
// gives up when the last entry for the record goes.
bool nameFits(const char* name)
{
    return std::strlen(name) < XAnimateObject::kNameCapacity;
}

// The frame name "<name>_<n>.png" into a 256-byte buffer.
void frameName(char (&buffer)[256], const char* name, int n)
{
    std::snprintf(buffer, sizeof buffer, "%s_%d.png", name, n);
}

// n of a name "<prefix><n>.png" as "%d" writes it (no sign, no leading zero), or 0.
int frameNumber(const std::string& key, size_t prefixLength)
{
    size_t i = prefixLength, end = key.size();
    // At least one digit must stand between the prefix and ".png", hence the 5. Refusing a leading
    // zero leaves one spelling per number, so "hero_01.png" cannot take the slot of "hero_1.png".
    if (end < i + 5 || key.compare(end - 4, 4, ".png") != 0 || key[i] == '0')
        return 0;
    long n = 0;
    for (; i < end - 4; ++i) {
        // The bound is tested before the multiplication, so n stays at 100009 or below and cannot
        // overflow. For "hero_12.png" with a prefix of 5, n goes 0, 1, 12.
        if (key[i] < '0' || key[i] > '9' || n > XAnimateLoader::kMaxFrameCount)
            return 0;
        n = n * 10 + (key[i] - '0');
    }
    return static_cast<int>(n);
}

// Null means the key is absent. A key whose value is JSON null yields a Null node, which counts as
// present.
const json::Value* member(const json::Object& record, const char* key)
{
    return record.getValue(key);
}

// The result tells only whether the key is present. A value of another type leaves the field at
// its 0: "fps": 12.0 parses as a Double, passes here and is then refused by parseJson as not
// positive, while a "width" of 64.5 is accepted as 0.
bool readInteger(const json::Object& record, const char* key, int& field)
{
    const json::Value* v = member(record, key);
    if (v && v->type() == json::kInteger)
        field = static_cast<const json::Integer*>(v)->value;
    return v != nullptr;
}

// "showtime" and "delaytime": only a number written with a fraction or exponent counts.
float readSeconds(const json::Object& record, const char* key)
{
    const json::Value* v = member(record, key);
    if (v && v->type() == json::kDouble)
        return static_cast<float>(static_cast<const json::Double*>(v)->value());
    // The same -1.0 stands for an absent key and for a whole number: "showtime": 2 gives -1.0,
    // "showtime": 2.0 gives 2 seconds. Users of the record test for a value above 0.
    return -1.0f;
}

} // namespace

XAnimateLoader* XAnimateLoader::sharedAnimateLoader()
{
    // Kept for the whole process and never destroyed: records released during exit would reach
    // the script layer's hooks after the Lua state is gone.
    static XAnimateLoader* loader = new XAnimateLoader();
    return loader;
}

XAnimateLoader::XAnimateLoader() = default;

XAnimateLoader::~XAnimateLoader()
{
    // Records whose creation reference the registry holds go with it.
    std::vector<engine::RefPtr<XAnimateObject>> held;
    // These extra references keep the records alive while the map is cleared. A record registered
    // under two names is listed twice; the flag tested below makes sure its creation reference is
    // released once.
    for (const auto& entry : animationInfos_)
        held.emplace_back(entry.second.get());
    animationInfos_.clear();
    for (auto& info : held) {
        if (info->creationReferenceHeld_) {
            info->creationReferenceHeld_ = false;
            info->registryEntries_ = 0;
            info->release();
        }
    }
}

// The caller owns the returned tree and must delete it. A non-null result is an array, which load
// relies on when it casts without a further check.
json::Value* XAnimateLoader::readDescription(const char* path) const
{
    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string fullPath = files.fullPathForFilename(path);
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> data(files.getFileData(fullPath.c_str(), "r", &size));
    if (!data) {
        log(1, "XAnimateLoader: cannot read %s", path);
        return nullptr;
    }
    json::Value* root = json::parse(reinterpret_cast<const char*>(data.get()), size);
    if (!root) {
        log(1, "XAnimateLoader: %s is not valid JSON", path);
        return nullptr;
    }
    // The parser accepts an object as root as well as an array, so an object has to be turned away
    // here.
    if (root->type() != json::kArray) {
        log(1, "XAnimateLoader: %s holds no array of animations", path);
        delete root;
        return nullptr;
    }
    return root;
}

void XAnimateLoader::load(const char* path)
{
    if (!path)
        return;
    log(1, "XAnimateLoader::load:%s", path);
    if (loadedFiles_.count(path)) {
        log(1, "XAnimateLoader:::%s, hasLoaded", path);
        return;
    }
    std::unique_ptr<json::Value> root(readDescription(path));
    if (!root)
        return; // not recorded as loaded: a later load tries again
    // A file whose records were all skipped is still recorded, with an empty list, so loading it
    // again does nothing until it is unloaded. The tree is freed on return; the records hold their
    // own copy of the name.
    loadedFiles_[path] = parseJson(static_cast<json::Array*>(root.get()));
}

void XAnimateLoader::unload(const char* path)
{
    if (!path)
        return;
    log(1, "XAnimateLoader::load:%s", path);
    auto it = loadedFiles_.find(path);
    if (it == loadedFiles_.end())
        return;
    // The names that loading registered, not those of the file as it is now: a file changed or
    // removed since still unloads what it loaded.
    std::vector<std::string> names = std::move(it->second);
    // The path is forgotten along with its names, so a later load reads the file afresh.
    loadedFiles_.erase(it);
    for (const std::string& name : names)
        removeAnimation(name.c_str());
}

std::vector<std::string> XAnimateLoader::parseJson(json::Array* root)
{
    std::vector<std::string> registered;
    if (!root)
        return registered;
    size_t index = 0;
    for (json::Value* element : *root) {
        // Counted before any check, so log lines give the 1-based position in the array, skipped
        // records included.
        ++index;
        if (element->type() != json::kObject) {
            log(1, "XAnimateLoader: record %zu is no object; skipped", index);
            continue;
        }
        const auto& record = *static_cast<json::Object*>(element);
        // `info` owns the new record from the start, so each `continue` below frees it.
        engine::RefPtr<XAnimateObject> info = engine::RefPtr<XAnimateObject>::adopt(new XAnimateObject());

        const json::Value* name = member(record, "name");
        if (!name || name->type() != json::kString) {
            log(1, "XAnimateLoader: record %zu has no name; skipped", index);
            continue;
        }
        const std::string& text = static_cast<const json::String*>(name)->ref();
        // The length limit leaves room for the terminator. A zero byte inside the text would cut
        // the name short wherever it is used as a C string.
        if (text.empty() || text.size() >= XAnimateObject::kNameCapacity || text.find('\0') != std::string::npos) {
            log(1, "XAnimateLoader: record %zu: a name of %zu bytes does not fit (1 to 31 bytes, no zero byte); skipped",
                index, text.size());
            continue;
        }
        // No terminator is copied: the constructor zeroed the field and at most 31 bytes are
        // written.
        std::memcpy(info->name, text.data(), text.size());

        const char* missing = nullptr;
        // The chain stops at the first absent key, so one log line names one key. The ranges are
        // checked afterwards, once all required keys are known to be there.
        if (!readInteger(record, "framecount", info->FrameCount))
            missing = "framecount";
        else if (!readInteger(record, "fps", info->Fps))
            missing = "fps";
        else if (!readInteger(record, "width", info->Width))
            missing = "width";
        else if (!readInteger(record, "height", info->Height))
            missing = "height";
        else if (!member(record, "file"))
            missing = "file";
        if (missing) {
            log(1, "XAnimateLoader: %s has no \"%s\"; skipped", info->name, missing);
            continue;
        }
        info->duration = readSeconds(record, "showtime");
        info->delayTime = readSeconds(record, "delaytime");

        // The upper bound also limits the slot table in loadPlistFile and the number of names that
        // removeAnimation has to format.
        if (info->FrameCount < 1 || info->FrameCount > kMaxFrameCount) {
            log(1, "XAnimateLoader: %s: a frame count of %d is outside 1 to %d; skipped", info->name,
                info->FrameCount, kMaxFrameCount);
            continue;
        }
        if (info->Fps <= 0) {
            log(1, "XAnimateLoader: %s: fps %d is not positive; no animation", info->name, info->Fps);
            continue;
        }
        if (info->Width < 0 || info->Height < 0) {
            log(1, "XAnimateLoader: %s: a size of %d x %d is negative; skipped", info->name, info->Width,
                info->Height);
            continue;
        }
        json::Value* file = const_cast<json::Value*>(member(record, "file"));
        if (file->type() != json::kArray) {
            log(1, "XAnimateLoader: %s: \"file\" is no array of sheet names; skipped", info->name);
            continue;
        }
        // Building comes before registering, so a record with no frame at all never reaches the
        // registry.
        if (!loadPlistFile(*file, info))
            continue;
        // The reference the record was created with goes to the registry (`info` keeps its own
        // until the end of this pass).
        info->retain();
        addAnimationInfo(info, info->name);
        // A name that occurs twice in the array is listed twice. The later record replaces the
        // earlier one, and on unload the second removal finds no record left.
        registered.emplace_back(info->name);
    }
    return registered;
}

// Works from the names in the given array, not from what a load registered, so it removes whatever
// record currently stands under each name. Elements without a string name are passed over.
void XAnimateLoader::unParseJson(json::Array* root)
{
    if (!root)
        return;
    for (json::Value* element : *root) {
        if (element->type() != json::kObject)
            continue;
        const json::Value* name = static_cast<json::Object*>(element)->getValue("name");
        if (name && name->type() == json::kString)
            removeAnimation(static_cast<const json::String*>(name)->ref().c_str());
    }
}

bool XAnimateLoader::loadPlistFile(json::Value& sheets, XAnimateObject* info)
{
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    if (sheets.type() == json::kArray) {
        for (json::Value* sheet : static_cast<json::Array&>(sheets)) {
            if (sheet->type() != json::kString) {
                log(1, "XAnimateLoader: %s: a sheet name that is no string; skipped", info->name);
                continue;
            }
            const std::string& path = static_cast<json::String*>(sheet)->ref();
            log(1, "cache %s", path.c_str());
            frames->addSpriteFramesWithFile(path.c_str());
        }
    }
    // Clamped here as well because this method is public and can be given a record that parseJson
    // has not checked. A count of 0 ends in the "no frame found" branch.
    int count = info->FrameCount < 0 ? 0 : (info->FrameCount > kMaxFrameCount ? kMaxFrameCount : info->FrameCount);
    // The frames "<name>_<n>.png" for n in 1..count: one walk over the cache's names that start with
    // "<name>_" fills the slots; a slot left empty is looked up by name (the name may be an alias).
    std::vector<engine::SpriteFrame*> slots(static_cast<size_t>(count) + 1, nullptr);
    // The prefix also matches longer names: for "hero" the walk meets "hero_run_1.png", which
    // frameNumber turns into 0 because 'r' is no digit, so it is left out.
    std::string prefix = std::string(info->name) + "_";
    frames->forEachFrameWithPrefix(prefix, [&](const std::string& key, engine::SpriteFrame* frame) {
        int n = frameNumber(key, prefix.size());
        if (n >= 1 && n <= count)
            slots[static_cast<size_t>(n)] = frame;
    });
    char buffer[256];
    int missing = 0;
    char firstMissing[256] = "";
    size_t found = 0;
    for (int i = 1; i <= count; ++i) {
        engine::SpriteFrame*& frame = slots[static_cast<size_t>(i)];
        if (!frame) {
            frameName(buffer, info->name, i);
            frame = frames->spriteFrameByName(buffer);
        }
        if (!frame) {
            if (missing++ == 0)
                std::memcpy(firstMissing, buffer, sizeof buffer);
            continue;
        }
        // Gaps close up: with 3 frames and the second missing, slots 1 and 2 end up holding frames
        // 1 and 3 and found is 2. The animation is then built from fewer frames, while the record
        // keeps its FrameCount of 3.
        slots[++found] = frame; // compacted in place, in order (found never passes i)
    }
    if (missing > 0)
        log(1, "XAnimateLoader: %s: %d of %d frames are in no loaded sheet (the first: %s); skipped", info->name,
            missing, count, firstMissing);
    if (found == 0) {
        log(1, "XAnimateLoader: %s: no frame found; no animation", info->name);
        return false;
    }
    auto animation = engine::RefPtr<engine::Animation>::adopt(new engine::Animation());
    // Seconds per frame: 20 fps gives 0.05. Fps must not be 0, which parseJson has ruled out
    // before calling.
    animation->setDelayPerUnit(static_cast<float>(1.0 / info->Fps));
    animation->setLoops(1);
    // Slot 0 is unused, since frames are numbered from 1, so the list starts one element in.
    animation->addSpriteFrames(slots.data() + 1, found);
    engine::AnimationCache::getInstance()->addAnimation(animation, info->name);
    return true;
}

engine::Animation* XAnimateLoader::get(const char* name) const
{
    return name ? engine::AnimationCache::getInstance()->animationByName(name) : nullptr;
}

XAnimateObject* XAnimateLoader::getAnimationInfo(const char* name) const
{
    return name ? animationInfos_.find(name) : nullptr;
}

bool XAnimateLoader::hasAnimationInfo(const char* name) const
{
    return name && animationInfos_.contains(name);
}

// A record may be registered under several names; registryEntries_ counts them. Registering the
// same record again under the same name changes nothing, which keeps that count right.
void XAnimateLoader::addAnimationInfo(XAnimateObject* info, const char* name)
{
    if (!info || !name)
        return;
    if (!nameFits(name)) {
        log(1, "XAnimateLoader: a name of %zu bytes does not fit (at most 31); not added", std::strlen(name));
        return;
    }
    // Holds the replaced record alive past the insert, so that dropEntry can still work on it.
    engine::RefPtr<XAnimateObject> previous(animationInfos_.find(name));
    if (previous == info)
        return;
    if (info->name[0] == '\0')
        std::memcpy(info->name, name, std::strlen(name) + 1);
    animationInfos_.insert(name, info);
    ++info->registryEntries_;
    info->creationReferenceHeld_ = true; // from now on the registry releases it with the last entry
    if (previous)
        dropEntry(previous);
}

// The caller must hold a reference of its own, since the release here may give up the last other
// one. With two entries, the first call only lowers the count to 1 and the second releases the
// creation reference.
void XAnimateLoader::dropEntry(XAnimateObject* info)
{
    if (info->registryEntries_ > 0)
        --info->registryEntries_;
    if (info->registryEntries_ == 0 && info->creationReferenceHeld_) {
        info->creationReferenceHeld_ = false;
        info->release();
    }
}

// Touches the animation cache only. XAnimationSprite also wants a record, so an animation added
// this way is playable there only if one is registered under the same name.
void XAnimateLoader::setAnimation(const char* name, engine::Animation* animation)
{
    if (name && animation)
        engine::AnimationCache::getInstance()->addAnimation(animation, name);
}

void XAnimateLoader::removeAnimation(const char* name)
{
    if (!name)
        return;
    // Keeps the record alive after its map entry is erased, because its name and frame count are
    // needed to find the frames.
    engine::RefPtr<XAnimateObject> info(animationInfos_.find(name));
    if (info) {
        animationInfos_.erase(name);
        engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
        // FrameCount is a public field that may have changed since loading, so it is capped again.
        // A negative count skips the loop.
        int count = info->FrameCount > kMaxFrameCount ? kMaxFrameCount : info->FrameCount;
        char buffer[256];
        for (int i = 1; i <= count; ++i) {
            // Uses the record's own name, which differs from `name` when the record was registered
            // under another one.
            frameName(buffer, info->name, i);
            frames->removeSpriteFrameByName(buffer);
        }
        dropEntry(info);
    }
    // Done even without a record, so an animation that came in through setAnimation is removed
    // too.
    engine::AnimationCache::getInstance()->removeAnimationByName(name);
}
