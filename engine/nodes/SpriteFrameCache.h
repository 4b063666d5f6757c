// The sprite-frame cache: frames by name, filled from sheet property lists as common sheet packers
// write them (formats 0 to 3: frame, offset, rotated, source size, and the older and newer key
// names), or one by one. Loading a sheet also loads its texture. Game thread only.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/SpriteFrame.h"

#include <map>
#include <set>
#include <string>

namespace engine {

class Dictionary;
class SpriteFrame;
class Texture2D;

class SpriteFrameCache : public Object {
public:
    static SpriteFrameCache* getInstance();
    static SpriteFrameCache* sharedSpriteFrameCache() { return getInstance(); }

    // The sheet's texture is metadata.textureFileName (next to the property list when a file of
    // that name is there, otherwise through the file utilities), or the property list's name with
    // ".png". A sheet is added once; frames of the same name are replaced.
    void addSpriteFramesWithFile(const char* plist);
    void addSpriteFramesWithFile(const char* plist, const char* textureFileName);
    void addSpriteFramesWithFile(const char* plist, Texture2D* texture);
    void addSpriteFramesWithDictionary(Dictionary* dictionary, Texture2D* texture);
    // The cache retains the frame.
    void addSpriteFrame(SpriteFrame* frame, const char* name);

    // The frame (or the frame an alias names); null when absent. Not retained for the caller.
    SpriteFrame* spriteFrameByName(const char* name) const;

    // Calls f(name, frame) for every frame whose name starts with `prefix`, in name order (aliases
    // are not walked). One search for the whole range: cheaper than a look-up per name.
    template <typename F>
    void forEachFrameWithPrefix(const std::string& prefix, F f) const
    {
        for (auto it = frames_.lowerBound(prefix); it != frames_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
            f(it->first, it->second.get());
    }

    void removeSpriteFrameByName(const char* name);
    // Removes the frames a sheet defines and lets the sheet be added again.
    void removeSpriteFramesFromFile(const char* plist);
    void removeSpriteFramesFromTexture(Texture2D* texture);
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();
    unsigned count() const { return static_cast<unsigned>(frames_.size()); }

    // "{x,y}", "{w,h}" and "{{x,y},{w,h}}" as the sheets write them.
    static Point pointFromString(const std::string& text);
    static Size sizeFromString(const std::string& text);
    static Rect rectFromString(const std::string& text);

private:
    SpriteFrameCache() = default;
    void removeFramesOfDictionary(Dictionary* dictionary);

    RetainedMap<SpriteFrame> frames_;
    std::map<std::string, std::string> aliases_;
    std::set<std::string> loadedFiles_;
};

} // namespace engine
