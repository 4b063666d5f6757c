// The animation cache.
#include "engine/nodes/AnimationCache.h"

#include "engine/base/Containers.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/nodes/Animation.h"
#include "engine/nodes/SpriteFrameCache.h"

namespace engine {

// Keeps animations in a map by name and fills it from property lists. A file is read into a
// dictionary, the sprite sheets it lists are loaded, and each entry then goes to the reader for
// its format, which returns an animation or null; the results are stored under their entry names.
// Frame names are looked up in the sprite frame cache while the entry is read, not when the
// animation plays, so the sheets have to be loaded by then.
AnimationCache* AnimationCache::getInstance()
{
    static AnimationCache* cache = new AnimationCache(); // lives for the process
    return cache;
}

// Does nothing when either argument is null, so an existing entry cannot be replaced by a null
// animation.
void AnimationCache::addAnimation(Animation* animation, const char* name)
{
    if (!animation || !name)
        return;
    animations_.insert(name, animation);
}

void AnimationCache::removeAnimationByName(const char* name)
{
    if (!name)
        return;
    animations_.erase(name);
}

Animation* AnimationCache::animationByName(const char* name) const
{
    if (!name)
        return nullptr;
    return animations_.find(name);
}

void AnimationCache::removeAllAnimations()
{
    animations_.clear();
}

unsigned AnimationCache::addAnimationsWithFile(const char* plist)
{
    if (!plist)
        return 0;
    // A null here means the list could not be read; it is logged with the file name, as the
    // dictionary method below does not know the path.
    Dictionary* dictionary = PropertyList::dictionaryWithContentsOfFile(plist);
    if (!dictionary) {
        log(1, "animation cache: cannot read the animations of %s", plist);
        return 0;
    }
    return addAnimationsWithDictionary(dictionary);
}

namespace {

// Gives the fallback when the dictionary or the value is null. It does not check the range, so the
// callers do.
float floatOf(Dictionary* d, const char* key, float otherwise)
{
    const String* value = d ? d->valueForKey(key) : nullptr;
    return value ? value->floatValue() : otherwise;
}

// Format 1: a delay in seconds and frame names, each frame one unit.
Animation* animationFormat1(const std::string& name, Dictionary* d)
{
    auto* names = dynamic_cast<Array*>(d->objectForKey("frames"));
    float delay = floatOf(d, "delay", 0);
    // Written as !(delay > 0) rather than delay <= 0 so that a NaN is refused along with zero and
    // negative delays.
    if (!names || !(delay > 0)) {
        log(1, "animation cache: animation %s has no frames or no delay; skipped", name.c_str());
        return nullptr;
    }
    Array* frames = Array::createWithCapacity(names->count());
    for (Object* entry : names->data()) {
        auto* frameName = dynamic_cast<String*>(entry);
        SpriteFrame* frame = frameName ? SpriteFrameCache::getInstance()->spriteFrameByName(frameName->getCString()) : nullptr;
        // A missing frame shortens the animation instead of failing it. With a delay of 0.2 and
        // three names, one of them not loaded, two frames remain and the duration is 0.4 seconds.
        if (!frame) {
            log(1, "animation cache: animation %s refers to frame %s, which is not loaded; skipped", name.c_str(),
                frameName ? frameName->getCString() : "(not a name)");
            continue;
        }
        frames->addObject(AnimationFrame::create(frame, 1, nullptr));
    }
    // The null tells the caller to neither store nor count this entry.
    if (frames->count() == 0)
        return nullptr;
    return Animation::create(frames, delay, 1);
}

// Format 2: frames with their own delay units, a loop count and the restore flag.
Animation* animationFormat2(const std::string& name, Dictionary* d)
{
    auto* list = dynamic_cast<Array*>(d->objectForKey("frames"));
    float delayPerUnit = floatOf(d, "delayPerUnit", 0);
    if (!list || !(delayPerUnit > 0)) {
        log(1, "animation cache: animation %s has no frames or no delay; skipped", name.c_str());
        return nullptr;
    }
    float loopsValue = floatOf(d, "loops", 1);
    // Converting a float that is out of range to unsigned is undefined, so the value is checked
    // first. The limit is the largest float below 2 to the power 32. A count of 2.7 becomes 2,
    // while 0, negative, NaN and too large values become 1.
    unsigned loops = loopsValue >= 1 && loopsValue < 4294967040.0f ? static_cast<unsigned>(loopsValue) : 1;
    const String* restore = d->valueForKey("restoreOriginalFrame");
    Array* frames = Array::createWithCapacity(list->count());
    for (Object* entry : list->data()) {
        auto* frameDict = dynamic_cast<Dictionary*>(entry);
        const String* frameName = frameDict ? frameDict->valueForKey("spriteframe") : nullptr;
        SpriteFrame* frame = frameName ? SpriteFrameCache::getInstance()->spriteFrameByName(frameName->getCString()) : nullptr;
        if (!frame) {
            log(1, "animation cache: animation %s refers to frame %s, which is not loaded; skipped", name.c_str(),
                frameName ? frameName->getCString() : "(not a name)");
            continue;
        }
        // Units default to 1, and zero or negative ones are also raised to 1, so each frame kept
        // adds to the duration. At 0.1 seconds per unit, frames of 1 and 3 units last 0.4 seconds
        // together.
        float units = floatOf(frameDict, "delayUnits", 1);
        frames->addObject(AnimationFrame::create(frame, units > 0 ? units : 1,
                                                 dynamic_cast<Dictionary*>(frameDict->objectForKey("notification"))));
    }
    if (frames->count() == 0)
        return nullptr;
    Animation* animation = Animation::create(frames, delayPerUnit, loops);
    // A null restore value counts as false.
    if (animation)
        animation->setRestoreOriginalFrame(restore && restore->boolValue());
    return animation;
}

} // namespace

unsigned AnimationCache::addAnimationsWithDictionary(Dictionary* dictionary)
{
    if (!dictionary)
        return 0;
    auto* animations = dynamic_cast<Dictionary*>(dictionary->objectForKey("animations"));
    if (!animations) {
        log(1, "animation cache: no \"animations\" dictionary");
        return 0;
    }
    // Format 1 holds when there is no "properties" dictionary or it names no format.
    int format = 1;
    if (auto* properties = dynamic_cast<Dictionary*>(dictionary->objectForKey("properties"))) {
        if (const String* f = properties->valueForKey("format"))
            format = f->intValue();
        // Sheets are loaded whichever format is named, and before the format is checked, so a list
        // refused for its format has still loaded them.
        if (auto* sheets = dynamic_cast<Array*>(properties->objectForKey("spritesheets")))
            for (Object* sheet : sheets->data())
                if (auto* path = dynamic_cast<String*>(sheet))
                    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path->getCString());
    }
    if (format != 1 && format != 2) {
        log(1, "animation cache: unknown animation format %d", format);
        return 0;
    }
    unsigned added = 0;
    // The entries are held: adding may release an animation that this dictionary also holds.
    RefPtr<Dictionary> hold(animations);
    // One bad entry does not stop the rest. An entry whose name is already cached replaces that
    // animation and is counted as added.
    for (const auto& entry : animations->data()) {
        auto* d = dynamic_cast<Dictionary*>(entry.second);
        if (!d) {
            log(1, "animation cache: animation %s is no dictionary; skipped", entry.first.c_str());
            continue;
        }
        Animation* animation = format == 1 ? animationFormat1(entry.first, d) : animationFormat2(entry.first, d);
        if (!animation)
            continue;
        addAnimation(animation, entry.first.c_str());
        ++added;
    }
    return added;
}

} // namespace engine
