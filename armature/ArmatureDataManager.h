// The armature data manager: armature, animation and texture data by name, filled from skeleton
// files (XML or JSON, see docs/armature-format.md) together with the sprite sheets they name, and
// emptied again file by file. Asynchronous loads read and parse on a worker thread and finish on
// the game thread, one per frame, with a Lua function called with the progress. Game thread only
// (except the worker's parse, which touches no engine object).
#pragma once

#include "armature/ArmatureData.h"
#include "engine/base/Containers.h"
#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "util/Worker.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


namespace armature {

class ArmatureDataManager : public engine::Object {
public:
    static ArmatureDataManager* sharedArmatureDataManager();
    // Lets go of every data, file record and pending load (their callbacks are not called).
    static void purge();
    ArmatureDataManager();
    ~ArmatureDataManager() override;
    bool init();

    // configFilePath: the file the data belongs to ("" for none), for removeArmatureFileInfo.
    void addArmatureData(const char* id, ArmatureData* data, const char* configFilePath = "");
    ArmatureData* getArmatureData(const char* id) const;
    void removeArmatureData(const char* id);
    void addAnimationData(const char* id, AnimationData* data, const char* configFilePath = "");
    AnimationData* getAnimationData(const char* id) const;
    void removeAnimationData(const char* id);
    void addTextureData(const char* id, TextureData* data, const char* configFilePath = "");
    TextureData* getTextureData(const char* id) const;
    void removeTextureData(const char* id);

    // Reads a skeleton file and the sheets it lists (paths relative to the file's folder); false
    // when the file cannot be read or is no skeleton document.
    bool addArmatureFileInfo(const char* configFilePath);
    // The same with the one sheet given instead of those the file lists.
    bool addArmatureFileInfo(const char* imagePath, const char* plistPath, const char* configFilePath);
    // The same on the worker; the handler (owned from here) is called on the game thread with the
    // progress (loads finished / loads asked for since the queue was last empty) as each finishes.
    void addArmatureFileInfoAsync(const char* configFilePath, int handler);
    void addArmatureFileInfoAsync(const char* imagePath, const char* plistPath, const char* configFilePath, int handler);
    // For native callers: called with the progress and whether the file loaded.
    void addArmatureFileInfoAsync(const char* configFilePath, std::function<void(float, bool)> done);
    // Removes every data, and the sprite frames of every sheet, that the file added.
    void removeArmatureFileInfo(const char* configFilePath);
    // Loads a sheet (its frames into the sprite-frame cache) and records it under the file.
    void addSpriteFrameFromFile(const char* plistPath, const char* imagePath, const char* configFilePath = "");
    // The one-argument loads read the sheets the file lists.
    bool isAutoLoadSpriteFile() const { return true; }

    // Autoreleased dictionaries of what is held, by name.
    engine::Dictionary* getArmatureDatas() const;
    engine::Dictionary* getAnimationDatas() const;
    engine::Dictionary* getTextureDatas() const;
    size_t pendingAsyncLoads() const { return pending_.size(); }

    // Picks up finished asynchronous loads (scheduled while any is pending).
    void update(float dt) override;
    // Forgets every asynchronous load under way (a game restarted in place): none of their
    // handlers runs; they are released here. A file being parsed is parsed for nothing.
    void cancelAsync();

private:
    struct FileInfo {
        std::vector<std::string> armatures, animations, textures, plists;
    };
    struct Pending; // one asynchronous load
    struct Parsed;  // what the worker made of its file
    bool load(const std::string& configFilePath, const char* imagePath, const char* plistPath);
    bool addSkeleton(const std::string& configFilePath, const std::string& text, const char* imagePath,
                     const char* plistPath, struct SkeletonDef* parsed, const std::string* parseError);
    void queueAsync(const char* imagePath, const char* plistPath, const char* configFilePath,
                    engine::ScriptCallback handler, std::function<void(float, bool)> done);
    void finish(Pending& load);

    engine::RetainedMap<ArmatureData> armatures_;
    engine::RetainedMap<AnimationData> animations_;
    engine::RetainedMap<TextureData> textures_;
    std::map<std::string, FileInfo> files_;

    std::vector<std::shared_ptr<Pending>> pending_; // in the order asked for
    std::unique_ptr<util::Worker> worker_;
    util::ResultQueue results_;
    int worker_threads_ = -1; // -1: not started yet
    unsigned asyncAsked_ = 0, asyncDone_ = 0;
    bool scheduled_ = false;
};

} // namespace armature
