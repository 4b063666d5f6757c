// The sprite-frame cache and the sheet formats.
#include "engine/nodes/SpriteFrameCache.h"

#include "engine/base/Containers.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace engine {

namespace {

// The numbers of a "{a,b}" or "{{a,b},{c,d}}" text, in order.
std::vector<float> numbersOf(const std::string& text)
{
    std::vector<float> numbers;
    const char* p = text.c_str();
    while (*p) {
        // Braces, commas and spaces only separate: "{{1,2},{3,-4}}" gives 1, 2, 3 and -4.
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            float v = std::strtof(p, &end);
            // A lone sign or point is no number and strtof leaves end at p; stepping on by one
            // character keeps the loop from standing still.
            if (end == p) {
                ++p;
                continue;
            }
            // A number too large for a float, such as 1e99, reads as infinity and is stored as 0.
            // It still takes its place, so the numbers after it do not shift.
            numbers.push_back(std::isfinite(v) ? v : 0.0f);
            p = end;
        } else {
            ++p;
        }
    }
    return numbers;
}

// Accepts a null dictionary. The helpers below turn a null result into 0, false or an empty text,
// so callers that must tell an absent key from such a value ask this function directly.
const String* stringOf(Dictionary* dict, const char* key)
{
    return dict ? dict->valueForKey(key) : nullptr;
}

float floatOf(Dictionary* dict, const char* key)
{
    const String* s = stringOf(dict, key);
    return s ? s->floatValue() : 0.0f;
}

bool boolOf(Dictionary* dict, const char* key)
{
    const String* s = stringOf(dict, key);
    return s && s->boolValue();
}

std::string textOf(Dictionary* dict, const char* key)
{
    const String* s = stringOf(dict, key);
    return s ? s->str() : std::string();
}

std::string directoryOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // The slash is kept so that a file name can be appended as it is: "art/ui.plist" gives "art/",
    // and "ui.plist" gives an empty text.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    static SpriteFrameCache* cache = new SpriteFrameCache(); // lives for the process
    return cache;
}

Point SpriteFrameCache::pointFromString(const std::string& text)
{
    std::vector<float> n = numbersOf(text);
    // Fewer than two numbers give the default point, and further ones are ignored: "{1,2,3}" reads
    // as (1, 2).
    return n.size() >= 2 ? Point(n[0], n[1]) : Point();
}

Size SpriteFrameCache::sizeFromString(const std::string& text)
{
    std::vector<float> n = numbersOf(text);
    return n.size() >= 2 ? Size(n[0], n[1]) : Size();
}

Rect SpriteFrameCache::rectFromString(const std::string& text)
{
    std::vector<float> n = numbersOf(text);
    // All four numbers are needed; "{{1,2},{3}}" gives the default rectangle, not a partly filled
    // one.
    return n.size() >= 4 ? Rect(n[0], n[1], n[2], n[3]) : Rect();
}

// Turns each entry of "frames" into a frame on the given texture, reading the keys that the
// sheet's format uses, and stores it under the entry's name. Without a "frames" dictionary or a
// texture nothing happens. loadedFiles_ is left to the callers, since only they know a path.
void SpriteFrameCache::addSpriteFramesWithDictionary(Dictionary* dictionary, Texture2D* texture)
{
    auto* framesDict = dictionary ? dynamic_cast<Dictionary*>(dictionary->objectForKey("frames")) : nullptr;
    if (!framesDict || !texture)
        return;
    auto* metadata = dynamic_cast<Dictionary*>(dictionary->objectForKey("metadata"));
    // A sheet without metadata is read as format 0.
    int format = metadata ? static_cast<int>(floatOf(metadata, "format")) : 0;
    if (format < 0 || format > 3) {
        log(1, "sprite frames: unsupported sheet format %d", format);
        return;
    }
    for (const auto& pair : framesDict->data()) {
        auto* frameDict = dynamic_cast<Dictionary*>(pair.second);
        if (!frameDict)
            continue;
        const std::string& name = pair.first;
        // Skipping the entry also skips its aliases, which are read further down.
        if (frames_.contains(name))
            continue; // the first sheet that defines a name keeps it
        SpriteFrame* frame = nullptr;
        if (format == 0) {
            float x = floatOf(frameDict, "x"), y = floatOf(frameDict, "y");
            float w = floatOf(frameDict, "width"), h = floatOf(frameDict, "height");
            float ox = floatOf(frameDict, "offsetX"), oy = floatOf(frameDict, "offsetY");
            float ow = std::fabs(floatOf(frameDict, "originalWidth"));
            float oh = std::fabs(floatOf(frameDict, "originalHeight"));
            // The frame's own size stands in only when both values are 0; an original size of 0 by
            // 50 is kept.
            if (ow == 0 && oh == 0)
                ow = w, oh = h;
            frame = SpriteFrame::createWithTexture(texture, Rect(x, y, w, h), false, Point(ox, oy), Size(ow, oh));
        } else if (format == 1 || format == 2) {
            Rect rect = rectFromString(textOf(frameDict, "frame"));
            // Only format 2 has the flag; a "rotated" key in a format 1 sheet has no effect.
            bool rotated = format == 2 && boolOf(frameDict, "rotated");
            Point offset = pointFromString(textOf(frameDict, "offset"));
            Size source = sizeFromString(textOf(frameDict, "sourceSize"));
            // Tests whether the key is there, not its value, so a written "{0,0}" stays 0 by 0,
            // unlike in format 0.
            if (!stringOf(frameDict, "sourceSize"))
                source = rect.size;
            frame = SpriteFrame::createWithTexture(texture, rect, rotated, offset, source);
        } else {
            Size spriteSize = sizeFromString(textOf(frameDict, "spriteSize"));
            Point offset = pointFromString(textOf(frameDict, "spriteOffset"));
            Size source = sizeFromString(textOf(frameDict, "spriteSourceSize"));
            Rect textureRect = rectFromString(textOf(frameDict, "textureRect"));
            bool rotated = boolOf(frameDict, "textureRotated");
            // An alias leads to the frame's name, not to the frame itself, so it finds whatever is
            // stored under that name at the time. When an alias is defined twice, the later name
            // wins.
            auto* aliases = dynamic_cast<Array*>(frameDict->objectForKey("aliases"));
            if (aliases)
                for (Object* alias : aliases->data())
                    if (auto* aliasName = dynamic_cast<String*>(alias))
                        aliases_[aliasName->str()] = name;
            // Only the corner of textureRect is used: "{{5,6},{40,30}}" with a spriteSize of
            // "{30,40}" gives the rectangle (5, 6, 30, 40).
            frame = SpriteFrame::createWithTexture(
                texture, Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height),
                rotated, offset, source);
        }
        if (frame)
            addSpriteFrame(frame, name.c_str());
    }
}

void SpriteFrameCache::addSpriteFramesWithFile(const char* plist, Texture2D* texture)
{
    if (!plist || !texture)
        return;
    // Unlike the form that takes only the list, this one does not look in loadedFiles_: a second
    // call reads the file again, and names already cached keep their frames. Recording the path
    // afterwards makes the other form skip this sheet.
    std::string fullPath = FileUtils::getInstance().fullPathForFilename(plist);
    Dictionary* dict = PropertyList::dictionaryWithContentsOfFile(fullPath.c_str());
    if (!dict) {
        log(1, "sprite frames: cannot read %s", plist);
        return;
    }
    addSpriteFramesWithDictionary(dict, texture);
    loadedFiles_.insert(fullPath);
}

void SpriteFrameCache::addSpriteFramesWithFile(const char* plist, const char* textureFileName)
{
    if (!plist || !textureFileName)
        return;
    Texture2D* texture = TextureCache::getInstance()->addImage(textureFileName);
    if (!texture) {
        log(1, "sprite frames: cannot load the texture %s of %s", textureFileName, plist);
        return;
    }
    addSpriteFramesWithFile(plist, texture);
}

void SpriteFrameCache::addSpriteFramesWithFile(const char* plist)
{
    if (!plist)
        return;
    std::string fullPath = FileUtils::getInstance().fullPathForFilename(plist);
    // The resolved path is the key, so two spellings that resolve to one path count as one sheet.
    if (loadedFiles_.count(fullPath))
        return;
    Dictionary* dict = PropertyList::dictionaryWithContentsOfFile(fullPath.c_str());
    if (!dict) {
        log(1, "sprite frames: cannot read %s", plist);
        return;
    }
    std::string textureName;
    if (auto* metadata = dynamic_cast<Dictionary*>(dict->objectForKey("metadata")))
        textureName = textOf(metadata, "textureFileName");
    if (!textureName.empty()) {
        std::string beside = directoryOf(fullPath) + textureName;
        // For /art/ui.plist naming "ui.png", /art/ui.png is used if it exists. An absolute name,
        // or one not found beside the list, goes to the texture cache as written.
        if (textureName[0] != '/' && FileUtils::getInstance().isFileExist(beside))
            textureName = beside;
    } else {
        textureName = fullPath;
        size_t dot = textureName.find_last_of('.');
        size_t slash = textureName.find_last_of('/');
        // A point before the last slash belongs to a directory: "art.v2/ui" becomes
        // "art.v2/ui.png", while "art/ui.plist" becomes "art/ui.png".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            textureName.erase(dot);
        textureName += ".png";
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(textureName.c_str());
    // Leaving before the path is recorded lets a later call try the sheet again.
    if (!texture) {
        log(1, "sprite frames: cannot load the texture %s of %s", textureName.c_str(), plist);
        return;
    }
    addSpriteFramesWithDictionary(dict, texture);
    loadedFiles_.insert(fullPath);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const char* name)
{
    if (!frame || !name)
        return;
    frames_.insert(name, frame);
}

SpriteFrame* SpriteFrameCache::spriteFrameByName(const char* name) const
{
    if (!name)
        return nullptr;
    // Frame names go before aliases, so an alias spelled like a stored frame is not consulted.
    if (SpriteFrame* frame = frames_.find(name))
        return frame;
    auto alias = aliases_.find(name);
    // Only one step is followed: an alias must name a frame, not another alias. It can outlive its
    // frame, and then finds nothing until that name is stored again.
    return alias == aliases_.end() ? nullptr : frames_.find(alias->second);
}

void SpriteFrameCache::removeSpriteFrameByName(const char* name)
{
    if (!name)
        return;
    std::string key = name;
    auto alias = aliases_.find(key);
    // Removing by an alias removes the frame it names. Other aliases of that frame stay in the
    // map.
    if (alias != aliases_.end()) {
        key = alias->second;
        aliases_.erase(alias);
    }
    frames_.erase(key);
    // A removed frame may be added again by reloading its sheet.
    loadedFiles_.clear();
}

void SpriteFrameCache::removeFramesOfDictionary(Dictionary* dictionary)
{
    auto* framesDict = dictionary ? dynamic_cast<Dictionary*>(dictionary->objectForKey("frames")) : nullptr;
    if (!framesDict)
        return;
    // Works by name alone and leaves aliases_ as it is, so the aliases work again once the names
    // are back.
    for (const auto& pair : framesDict->data())
        frames_.erase(pair.first);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const char* plist)
{
    if (!plist)
        return;
    // The cache keeps no record of which file a frame came from, so the list is read again to
    // learn its names. If it cannot be read, nothing is removed and the file still counts as
    // loaded.
    std::string fullPath = FileUtils::getInstance().fullPathForFilename(plist);
    Dictionary* dict = PropertyList::dictionaryWithContentsOfFile(fullPath.c_str());
    if (!dict)
        return;
    removeFramesOfDictionary(dict);
    loadedFiles_.erase(fullPath);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    // The comparison goes through getTexture, so a frame made with a file name may load its
    // texture here.
    frames_.eraseIf([texture](const std::string&, SpriteFrame* frame) { return frame->getTexture() == texture; });
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    // A frame that only the cache holds is unused.
    size_t removed = frames_.eraseIf([](const std::string&, SpriteFrame* frame) { return frame->retainCount() == 1; });
    // Which sheets the removed frames came from is not known, so all of them may be read again;
    // frames still cached are kept when that happens.
    if (removed > 0)
        loadedFiles_.clear();
}

void SpriteFrameCache::removeSpriteFrames()
{
    frames_.clear();
    aliases_.clear();
    loadedFiles_.clear();
}

} // namespace engine
