// XAnimateLoader: the animation library. It loads animation description files (a JSON array of
// records naming frames "<name>_<n>.png" of sprite sheets), registers each animation's record and
// builds its engine animation in the animation cache, and unloads them again. A process-wide
// singleton, game thread only.
//
// What a description may not do: a record needs a "name" string of 1 to 31 bytes, "framecount"
// (1 to kMaxFrameCount), a positive "fps", "width" and "height" not below 0 and a "file" array;
// a record that breaks one of these is skipped with a log line. A file that cannot be read, does
// not parse or whose root is no array is refused with a log line and is not recorded as loaded.
#pragma once

#include "animation/XAnimateObject.h"
#include "engine/base/RefPtr.h"

#include <map>
#include <string>
#include <vector>

namespace engine {
class Animation;
}
namespace json {
class Array;
class Value;
} // namespace json

class XAnimateLoader {
public:
    static constexpr int kMaxFrameCount = 10000;

    // Created on first use (thread-safe) and kept until the process ends.
    static XAnimateLoader* sharedAnimateLoader();

    XAnimateLoader();
    virtual ~XAnimateLoader();

    // Registers every animation of the description file at `path` (resolved through the file
    // utilities), once per path as passed.
    void load(const char* path);
    // Removes every animation that loading `path` registered.
    void unload(const char* path);

    // The animation in the animation cache under `name`, or null. Not retained for the caller.
    engine::Animation* get(const char* name) const;
    // The record under `name`, or null. Not retained for the caller.
    XAnimateObject* getAnimationInfo(const char* name) const;
    bool hasAnimationInfo(const char* name) const;
    // Registers `info` under `name` and takes over the reference it was created with (once). A
    // record with an empty name field takes `name` into it. Names of 32 bytes or more are refused.
    void addAnimationInfo(XAnimateObject* info, const char* name);
    // Adds an animation to the animation cache under `name`.
    void setAnimation(const char* name, engine::Animation* animation);
    // Removes the record under `name`, the sprite frames named after it and the animation `name`.
    void removeAnimation(const char* name);

    // The steps of load and unload. parseJson returns the names it registered.
    std::vector<std::string> parseJson(json::Array* root);
    void unParseJson(json::Array* root);
    // Loads the sheets and builds the record's animation; false (nothing added) when no frame of
    // it is found.
    bool loadPlistFile(json::Value& sheets, XAnimateObject* info);

private:
    // Reads and parses a description; null (with a log line) when it cannot be read or parsed.
    json::Value* readDescription(const char* path) const;
    void dropEntry(XAnimateObject* info);

    engine::RetainedMap<XAnimateObject> animationInfos_;
    // Loaded paths, as passed to load, with the names that loading registered.
    std::map<std::string, std::vector<std::string>> loadedFiles_;
};
