// The armature data manager: skeleton files in, data by name out, and the way back.
#include "armature/ArmatureDataManager.h"

#include "armature/SkeletonParser.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "util/Trace.h"
#include "util/Worker.h"

#include <algorithm>
#include <atomic>

namespace armature {

using engine::FileUtils;

namespace {

// Loads skeleton files into name-keyed maps and records under each file what it added, so that it
// can be taken out again. Direct and asynchronous loads meet in addSkeleton, which registers the
// data and then the sprite sheets. An asynchronous load waits in pending_ while a worker job reads
// and parses the file; update picks up the results and finishes the loads from the front of the
// queue. The maps, file records and queue are touched on the game thread only, and the job works
// on its own copies.
ArmatureDataManager* gShared = nullptr;

// Keeps the slash, so a file name can be appended directly: "ui/hero.xml" gives "ui/", and
// "hero.xml" gives an empty string.
std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Runs on the worker as well as on the game thread, hence the thread-safe read. The buffer belongs
// to the caller and is freed with delete[] after the copy. On failure out is left untouched.
bool readWhole(const std::string& fullPath, std::string& out)
{
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getFileDataThreadSafe(fullPath.c_str(), "rb", &size);
    if (!bytes)
        return false;
    out.assign(reinterpret_cast<char*>(bytes), size);
    delete[] bytes;
    return true;
}

} // namespace

// What the worker makes of one file: plain data, handed back through the result queue.
struct ArmatureDataManager::Parsed {
    // Two flags, because finish reports a file that could not be read differently from one that
    // was read but refused by the parser.
    bool read = false;
    bool parsed = false;
    std::string text;
    std::string error;
    SkeletonDef def;
};

// One asynchronous load as the game thread keeps it; the worker never sees it.
struct ArmatureDataManager::Pending {
    std::string configFilePath, imagePath, plistPath;
    // Tells a sheet given by the caller, even one with an empty path, from none given; the strings
    // alone could not, since null is stored as "".
    bool hasSheet = false;
    engine::ScriptCallback handler;
    std::function<void(float, bool)> callback;
    std::shared_ptr<Parsed> result; // set once the worker's part came back
};

ArmatureDataManager* ArmatureDataManager::sharedArmatureDataManager()
{
    if (!gShared) {
        gShared = new ArmatureDataManager();
        gShared->init();
    }
    return gShared;
}

void ArmatureDataManager::purge()
{
    ArmatureDataManager* shared = gShared;
    // Cleared before the release, so a call to sharedArmatureDataManager during destruction makes
    // a new manager instead of returning the dying one.
    gShared = nullptr;
    if (shared)
        shared->release();
}

ArmatureDataManager::ArmatureDataManager() = default;

ArmatureDataManager::~ArmatureDataManager()
{
    if (worker_)
        worker_->join(); // the jobs write only into their Pending, which they hold
    if (scheduled_)
        engine::Scheduler::getInstance()->unscheduleUpdateForTarget(this);
}

bool ArmatureDataManager::init()
{
    return true;
}

// Writes the add, get and remove methods for one data type; field picks the list in FileInfo where
// the id is noted. An add without a file path leaves no record, so removeArmatureFileInfo will not
// find that id through it. Remove changes only the map, not the file records.
#define ARMATURE_DATA_ACCESSORS(Type, map, field)                                                          \
    void ArmatureDataManager::add##Type(const char* id, Type* data, const char* configFilePath)               \
    {                                                                                                      \
        if (!id || !data)                                                                                  \
            return;                                                                                        \
        map.insert(id, data);                                                                              \
        if (configFilePath && *configFilePath)                                                             \
            files_[configFilePath].field.push_back(id);                                                    \
    }                                                                                                      \
    Type* ArmatureDataManager::get##Type(const char* id) const { return id ? map.find(id) : nullptr; }     \
    void ArmatureDataManager::remove##Type(const char* id)                                                 \
    {                                                                                                      \
        if (id)                                                                                            \
            map.erase(id);                                                                                 \
    }

ARMATURE_DATA_ACCESSORS(ArmatureData, armatures_, armatures)
ARMATURE_DATA_ACCESSORS(AnimationData, animations_, animations)
ARMATURE_DATA_ACCESSORS(TextureData, textures_, textures)
#undef ARMATURE_DATA_ACCESSORS

bool ArmatureDataManager::addArmatureFileInfo(const char* configFilePath)
{
    if (!configFilePath)
        return false;
    return load(configFilePath, nullptr, nullptr);
}

bool ArmatureDataManager::addArmatureFileInfo(const char* imagePath, const char* plistPath, const char* configFilePath)
{
    // A null plist is refused here because load takes null to mean the sheets listed in the file.
    // A null image becomes "", which leaves the choice of image to the sheet.
    if (!configFilePath || !plistPath)
        return false;
    return load(configFilePath, imagePath ? imagePath : "", plistPath);
}

bool ArmatureDataManager::load(const std::string& configFilePath, const char* imagePath, const char* plistPath)
{
    std::string text;
    if (!readWhole(FileUtils::getInstance().fullPathForFilename(configFilePath), text)) {
        engine::log(1, "armature: cannot read %s", configFilePath.c_str());
        return false;
    }
    return addSkeleton(configFilePath, text, imagePath, plistPath, nullptr, nullptr);
}

// Serves both ways of loading. With parsed null it parses text itself; otherwise it uses the
// worker's result, and a non-empty parseError marks that result as failed.
bool ArmatureDataManager::addSkeleton(const std::string& configFilePath, const std::string& text, const char* imagePath,
                                      const char* plistPath, SkeletonDef* parsed, const std::string* parseError)
{
    SkeletonDef local;
    std::string error;
    SkeletonDef* def = parsed;
    bool ok = true;
    if (!def) {
        def = &local;
        ok = parseSkeleton(text.data(), text.size(), local, error);
    } else if (parseError && !parseError->empty()) {
        ok = false;
        error = *parseError;
    }
    // A refused file returns before anything is removed, so a failed reload leaves the data of the
    // earlier load in place.
    if (!ok) {
        engine::log(1, "armature: %s refused: %s", configFilePath.c_str(), error.c_str());
        return false;
    }
    for (const std::string& warning : def->warnings)
        engine::log(1, "armature: %s: %s", configFilePath.c_str(), warning.c_str());

    // Loading a file again replaces what it added before.
    if (files_.count(configFilePath))
        removeArmatureFileInfo(configFilePath.c_str());
    // Creates the record even when the document turns out empty, so the file counts as loaded.
    FileInfo& info = files_[configFilePath];
    (void)info;
    const char* file = configFilePath.c_str();
    for (const ArmatureDef& armature : def->armatures)
        addArmatureData(armature.name.c_str(), ArmatureData::create(armature, def->contentScale), file);
    for (AnimationDef& animation : def->animations) {
        // Copied before the description is handed over as an rvalue, so the key does not depend on
        // what create takes from it.
        std::string name = animation.name;
        addAnimationData(name.c_str(), AnimationData::create(std::move(animation)), file);
    }
    for (const TextureDef& texture : def->textures)
        addTextureData(texture.name.c_str(), TextureData::create(texture), file);

    // A given plist replaces the file's own list altogether; an empty one therefore loads no sheet
    // at all.
    if (plistPath) {
        addSpriteFrameFromFile(plistPath, imagePath, file);
    } else {
        std::string folder = folderOf(configFilePath);
        for (const SheetDef& sheet : def->sheets) {
            // An empty image name must stay empty: with the folder put in front, "ui/" would be
            // taken for an image path below.
            std::string image = sheet.image.empty() ? std::string() : folder + sheet.image;
            addSpriteFrameFromFile((folder + sheet.plist).c_str(), image.c_str(), file);
        }
    }
    return true;
}

void ArmatureDataManager::addSpriteFrameFromFile(const char* plistPath, const char* imagePath, const char* configFilePath)
{
    if (!plistPath || !*plistPath)
        return;
    FileUtils& files = FileUtils::getInstance();
    // A missing sheet is only logged and not recorded. The skeleton load around it still succeeds,
    // with its data registered.
    if (!files.isFileExist(files.fullPathForFilename(plistPath))) {
        engine::log(1, "armature: no sprite sheet %s", plistPath);
        return;
    }
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    if (imagePath && *imagePath)
        cache->addSpriteFramesWithFile(plistPath, imagePath);
    else
        cache->addSpriteFramesWithFile(plistPath);
    if (configFilePath && *configFilePath)
        files_[configFilePath].plists.push_back(plistPath);
}

void ArmatureDataManager::removeArmatureFileInfo(const char* configFilePath)
{
    if (!configFilePath)
        return;
    auto it = files_.find(configFilePath);
    if (it == files_.end())
        return;
    // The record is moved out and erased first, so the loops below work on a local copy that no
    // longer depends on files_. A file that was never recorded has already returned above.
    FileInfo info = std::move(it->second);
    files_.erase(it);
    for (const std::string& name : info.armatures)
        armatures_.erase(name);
    for (const std::string& name : info.animations)
        animations_.erase(name);
    for (const std::string& name : info.textures)
        textures_.erase(name);
    for (const std::string& plist : info.plists)
        engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plist.c_str());
}

void ArmatureDataManager::addArmatureFileInfoAsync(const char* configFilePath, int handler)
{
    engine::ScriptCallback callback(handler); // owned from here, also when refused
    if (!configFilePath)
        return;
    queueAsync(nullptr, nullptr, configFilePath, std::move(callback), nullptr);
}

void ArmatureDataManager::addArmatureFileInfoAsync(const char* imagePath, const char* plistPath,
                                                   const char* configFilePath, int handler)
{
    engine::ScriptCallback callback(handler);
    if (!configFilePath || !plistPath)
        return;
    queueAsync(imagePath ? imagePath : "", plistPath, configFilePath, std::move(callback), nullptr);
}

void ArmatureDataManager::addArmatureFileInfoAsync(const char* configFilePath, std::function<void(float, bool)> done)
{
    // With a null path done is dropped without being called, so the caller gets no answer.
    if (!configFilePath)
        return;
    queueAsync(nullptr, nullptr, configFilePath, engine::ScriptCallback(), std::move(done));
}

void ArmatureDataManager::queueAsync(const char* imagePath, const char* plistPath, const char* configFilePath,
                                     engine::ScriptCallback handler, std::function<void(float, bool)> done)
{
    // The paths are copied into the load, since the caller's pointers need not outlive this call.
    auto load = std::make_shared<Pending>();
    load->configFilePath = configFilePath;
    load->hasSheet = plistPath != nullptr;
    load->imagePath = imagePath ? imagePath : "";
    load->plistPath = plistPath ? plistPath : "";
    load->handler = std::move(handler);
    load->callback = std::move(done);

    // The first load creates the worker. Once worker_threads_ holds start's result, a value of 0
    // or more keeps later loads from creating another.
    if (worker_threads_ < 0) {
        worker_ = std::make_unique<util::Worker>();
        worker_->setName("armature loader");
        worker_threads_ = worker_->start(1);
    }
    pending_.push_back(load);
    ++asyncAsked_;
    // The worker reads and parses; the pending load stays here and learns the result on the game
    // thread. No thread to be had: parse here, finish in the next frame as usual.
    std::string fullPath = FileUtils::getInstance().fullPathForFilename(configFilePath);
    // A weak pointer, so the job does not keep a cancelled load alive: after cancelAsync has
    // dropped the load, lock fails and the result is thrown away.
    std::weak_ptr<Pending> target = load;
    // Two stages: the outer function reads and parses using only its captured copies, and the
    // function it returns stores the result when results_ delivers it. Setting result only there
    // means update never sees a half-filled one.
    worker_->submit(results_, [fullPath, target]() -> util::ResultQueue::Delivery {
        QUARNEL_TRACE_SCOPE("armature load");
        auto parsed = std::make_shared<Parsed>();
        parsed->read = readWhole(fullPath, parsed->text);
        if (parsed->read)
            parsed->parsed = parseSkeleton(parsed->text.data(), parsed->text.size(), parsed->def, parsed->error);
        return [target, parsed] {
            if (std::shared_ptr<Pending> waiting = target.lock())
                waiting->result = parsed;
        };
    });
    if (!scheduled_) {
        scheduled_ = true;
        engine::Scheduler::getInstance()->scheduleUpdateForTarget(this, 0, false);
    }
}

void ArmatureDataManager::update(float)
{
    // Delivered first, so a result that has just come in can be finished in this same frame.
    results_.deliver();
    // One finished load per frame, in the order asked for.
    if (pending_.empty() || !pending_.front()->result) {
        if (pending_.empty() && scheduled_) {
            scheduled_ = false;
            // The counters restart only in a frame that finds the queue empty. Three loads asked
            // together report 1/3, 2/3 and 1; a fourth asked from the last handler still counts
            // with them and reports 4/4.
            asyncAsked_ = asyncDone_ = 0;
            engine::Scheduler::getInstance()->unscheduleUpdateForTarget(this);
        }
        return;
    }
    std::shared_ptr<Pending> load = pending_.front();
    // Taken off the queue before finish, because a handler may queue more loads or cancel them all
    // and so change pending_. The local pointer keeps this load alive meanwhile.
    pending_.erase(pending_.begin());
    // Has to stay the last step: a handler may purge the manager, so no member may be used once
    // finish returns.
    finish(*load);
}

void ArmatureDataManager::cancelAsync()
{
    results_.cancel();
    std::vector<std::shared_ptr<Pending>> dropped;
    // Swapped into a local list, so the loads and their handlers are released at the end of the
    // function, when the queue is empty and the counters are reset.
    dropped.swap(pending_);
    if (scheduled_) {
        scheduled_ = false;
        engine::Scheduler::getInstance()->unscheduleUpdateForTarget(this);
    }
    asyncAsked_ = asyncDone_ = 0;
}

void ArmatureDataManager::finish(Pending& load)
{
    engine::RefPtr<ArmatureDataManager> hold(this); // a handler may purge the manager
    bool ok = false;
    Parsed& parsed = *load.result;
    if (!parsed.read) {
        engine::log(1, "armature: cannot read %s", load.configFilePath.c_str());
    } else {
        // addSkeleton recognises a failed parse by its non-empty text, so a failure without a
        // message is given one; otherwise it would pass as a success.
        std::string error = parsed.parsed ? std::string() : (parsed.error.empty() ? "malformed" : parsed.error);
        ok = addSkeleton(load.configFilePath, parsed.text, load.hasSheet ? load.imagePath.c_str() : nullptr,
                         load.hasSheet ? load.plistPath.c_str() : nullptr, &parsed.def, &error);
    }
    ++asyncDone_;
    // Failed loads count as done too, so the progress still reaches 1. It is worked out before the
    // callbacks, so both get the same value even if the first one queues or cancels loads.
    float progress = asyncAsked_ ? static_cast<float>(asyncDone_) / static_cast<float>(asyncAsked_) : 1.0f;
    if (load.callback)
        load.callback(progress, ok);
    // The script handler runs after the native callback and gets the progress alone, not whether
    // the load succeeded.
    load.handler.call({progress});
}

// Builds a new dictionary on each call, keyed by the registered id, which need not equal the
// data's own name. Later adds and removes do not show in it.
engine::Dictionary* ArmatureDataManager::getArmatureDatas() const
{
    engine::Dictionary* dic = engine::Dictionary::create();
    for (const auto& entry : armatures_)
        dic->setObject(entry.second.get(), entry.first);
    return dic;
}

engine::Dictionary* ArmatureDataManager::getAnimationDatas() const
{
    engine::Dictionary* dic = engine::Dictionary::create();
    for (const auto& entry : animations_)
        dic->setObject(entry.second.get(), entry.first);
    return dic;
}

// A snapshot like the other two; it lists the picture data from skeleton files, not the sprite
// frames of the sheets, which are kept in the sprite-frame cache.
engine::Dictionary* ArmatureDataManager::getTextureDatas() const
{
    engine::Dictionary* dic = engine::Dictionary::create();
    for (const auto& entry : textures_)
        dic->setObject(entry.second.get(), entry.first);
    return dic;
}

} // namespace armature
