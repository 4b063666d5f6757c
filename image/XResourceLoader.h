// The resource preloader: a script hands over an array of resources (sprite sheets and sound
// effects); the slow part (reading each sheet's property list, decoding its picture) runs on a
// worker thread or at once, and the game thread then makes the textures, registers the sheets'
// frames, preloads the effects and calls the script's handler, always in a later frame than the one
// that started the load. One load at a time.
//
// Threads: loadResource, update and the handler run on the game thread. The workers (a few threads
// at a lower priority than the game's, each taking every n-th resource of the load) get the
// resources as plain copies and hand back decoded images and flags only: they never touch an
// engine object's reference count, Lua or GL. Images they make carry their first reference, which
// the game thread drops once the texture exists.
#pragma once

#include "engine/base/Containers.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "util/Worker.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Image;
}

enum XResourceType : int { // int: any number a script gives is a value of the type
    kXResourceType_Plist = 0,
    kXResourceType_Picture = 1,
    kXResourceType_Animation = 2,
    kXResourceType_Sound = 3,
    kXResourceType_Music = 4,
};

// One resource to load.
class XResourceObject : public engine::Object {
public:
    XResourceObject();
    // The path as the file utilities resolve it: at most 31 bytes and a terminating zero.
    char path[32];
    int type;   // an XResourceType
    int format; // sheets: the texture pixel format its texture is made in
};

// A new resource with one reference for the caller (which the load consumes), or null with a log
// line when the path is null or does not fit the 32-byte field (32 bytes or more).
XResourceObject* makeResource(const char* path, XResourceType type, int format);

class XResourceLoader : public engine::Object {
public:
    // The singleton, created on first use, updated by the scheduler every frame (priority 1); it
    // lives for the process. At exit a running worker is joined.
    static XResourceLoader* sharedResourceLoader();
    XResourceLoader();
    ~XResourceLoader() override;

    // Starts a load of the XResourceObjects in `array`; `handler` is the Lua function called once
    // everything is ready (the loader owns its handle). While a load is under way the request is
    // refused with a log line and its handler released, never called. The caller keeps the array
    // and its resources untouched until the handler has run.
    void loadResource(engine::Array* array, bool async, int handler);
    // The per-frame poll: finishes a load whose worker part is done.
    void update(float dt) override;
    // Forgets the load under way (a game restarted in place): its handler is released uncalled and
    // the resources' references are consumed as after a load; workers still decoding finish into
    // a batch that nothing reads. Game thread.
    void cancel();

    bool isBusy() const { return busy_; }

    // metadata.textureFileName of a sheet's property list in memory, read without engine objects
    // (so a worker may call it). False, with the reason in `why`, when the bytes are no property list
    // of a dictionary or hold no such string. Duplicate keys: the last one counts.
    static bool sheetTextureName(const char* data, size_t size, std::string& name, std::string& why);

    // What one sheet picture becomes once it is a texture.
    struct ImageInfo {
        std::string plistPath;
        int format = 0;
    };
    // A resource as the worker sees it: plain data.
    struct Item {
        std::string path;
        int type = 0;
        int format = 0;
    };
    // What the workers produced for a load, handed back through the result queue by the worker
    // that finishes last. Each item's slot is written by the one worker that handles the item.
    struct Batch {
        ~Batch();
        std::vector<Item> items;
        std::vector<engine::Image*> images; // per item: the decoded sheet picture (one reference) or null
        std::atomic<int> pending{0};        // workers still running
    };

private:
    // The worker body for the items first, first + step, ... (or all of them on the caller's thread,
    // for a synchronous load).
    static void doLoadResource(Batch& batch, size_t first, size_t step);
    // A decoded sheet picture with one reference, or null (logged) when the sheet cannot be read.
    static engine::Image* createImageFromFile(const char* plistPath);
    void createTextureFromImageCache();
    void finishResources();
    // The game thread's part, in the frame after the workers' part is done.
    void finishLoad();
    void executeLuaCallback(engine::ScriptCallback& handler);

    engine::ScriptCallback handler_;
    bool busy_ = false;
    unsigned startFrame_ = 0;
    std::shared_ptr<Batch> batch_;
    util::ResultQueue results_;
    engine::RefPtr<engine::Array> array_;
    std::unique_ptr<util::Worker> worker_;
};
