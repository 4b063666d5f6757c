// The texture cache and its loader thread (a one-thread worker). The loader only decodes images;
// the game thread turns them into textures and calls back, in the per-frame addImageAsyncCallBack.
#include "engine/render/TextureCache.h"

#include "engine/actions/Scheduler.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"
#include "engine/render/Texture2D.h"
#include "util/Trace.h"
#include "util/Worker.h"

#include <map>
#include <memory>
#include <vector>

namespace engine {

// Each load has two halves joined by an id. The request, with its target and callbacks, stays in
// `waiting` on the game thread, while the loader's job carries just the id, path and format. The
// job's delivery travels back through `results`, and finishAsync looks the id up again. An id no
// longer in `waiting` means that the load was cancelled.
struct TextureCache::AsyncState {
    // What waits on the game thread for a picture; the loader never sees it.
    struct Request {
        std::string fullPath;
        EImageFormat format = kFmtUnKnown;
        RefPtr<Object> target; // held until its callback ran
        SEL_CallFuncO selector = nullptr;
        ScriptCallback handler;
    };

    // One loader thread, started with the first request and kept for the process.
    util::Worker loader;
    bool started = false;
    // The decoded pictures on their way back, in the order they were asked for.
    util::ResultQueue results;
    std::map<unsigned, Request> waiting; // game thread only: requests not delivered yet, by id
    // Not reset by cancelAsyncLoads, so a delivery from before a cancel cannot match a request
    // made after it.
    unsigned nextId = 1;
};

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters in a path stay
// as they are.
std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Matches anywhere in the text, not just at its end, so the order of the tests in the callers
// decides between several matches.
bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TextureCache* TextureCache::getInstance()
{
    static TextureCache* cache = new TextureCache(); // lives for the process, with its loader thread
    return cache;
}

TextureCache::TextureCache() : async_(new AsyncState()) {}

// The first match wins: "a.png.jpg" gives kFmtPng. `compressed` is set independently of the
// result, so "hero.pvr" sets it to true and still returns kFmtUnKnown.
EImageFormat TextureCache::formatForFileName(const std::string& path, bool* compressed)
{
    std::string name = lowerCase(path);
    if (compressed)
        *compressed = contains(name, ".pvr") || contains(name, ".pkm");
    if (contains(name, ".png"))
        return kFmtPng;
    if (contains(name, ".jpg") || contains(name, ".jpeg"))
        return kFmtJpg;
    if (contains(name, ".tif") || contains(name, ".tiff"))
        return kFmtTiff;
    if (contains(name, ".webp"))
        return kFmtWebp;
    if (contains(name, ".cat"))
        return kFmtCat;
    return kFmtUnKnown;
}

// Unlike formatForFileName this tests ".jpg" before ".png" and does not lower the case, so "a.Png"
// matches nothing. `format` is written only on success.
bool TextureCache::asyncFormatForFileName(const std::string& path, EImageFormat* format)
{
    EImageFormat f;
    if (contains(path, ".jpg") || contains(path, ".jpeg"))
        f = kFmtJpg;
    else if (contains(path, ".png") || contains(path, ".PNG"))
        f = kFmtPng;
    else if (contains(path, ".tiff") || contains(path, ".TIFF"))
        f = kFmtTiff;
    else if (contains(path, ".webp") || contains(path, ".WEBP"))
        f = kFmtWebp;
    else if (contains(path, ".cat") || contains(path, ".CAT"))
        f = kFmtCat;
    else
        return false;
    if (format)
        *format = f;
    return true;
}

// Names that resolve to the same full path share one entry. File look-ups and inserts must both
// use this key, or the same picture would be loaded twice.
std::string TextureCache::keyFor(const char* path) const
{
    return FileUtils::getInstance().fullPathForFilename(path);
}

Texture2D* TextureCache::addImage(const char* path)
{
    if (!path || !*path)
        return nullptr;
    std::string fullPath = keyFor(path);
    auto it = textures_.find(fullPath);
    if (it != textures_.end())
        return it->second.texture;

    bool compressed = false;
    EImageFormat format = formatForFileName(path, &compressed);
    if (compressed) {
        log(1, "texture: compressed textures are not supported: %s", path);
        return nullptr;
    }
    RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
    if (!image->initWithImageFile(fullPath.c_str(), format)) {
        log(1, "texture: cannot load %s", path);
        return nullptr;
    }
    RefPtr<Texture2D> texture = RefPtr<Texture2D>::adopt(new Texture2D());
    // The cache entry made below knows how to reload this texture, so the texture does not have to
    // keep its image.
    texture->setRestoredByOwner(true);
    if (!texture->initWithImage(image))
        return nullptr;
    // The entry takes its own reference before the local one ends with the function. The returned
    // pointer therefore lasts only as long as the entry, unless the caller retains it.
    keepFromFile(fullPath, texture, format, fullPath);
    return texture;
}

// Replaces the whole entry, so `image` is null afterwards. That matters because reloadAllTextures
// prefers an image to a file.
void TextureCache::keepFromFile(const std::string& key, Texture2D* texture, EImageFormat format,
                                const std::string& path)
{
    Entry entry;
    entry.texture = texture;
    entry.format = format;
    entry.fromFile = true;
    entry.path = path;
    textures_[key] = std::move(entry);
}

Texture2D* TextureCache::addUIImage(Image* image, const char* key)
{
    if (!image)
        return nullptr;
    std::string name = key ? std::string(key) : std::string();
    if (key) {
        auto it = textures_.find(name);
        if (it != textures_.end())
            return it->second.texture;
    }
    RefPtr<Texture2D> texture = RefPtr<Texture2D>::adopt(new Texture2D());
    texture->setRestoredByOwner(key != nullptr); // without a key the texture keeps the image itself
    if (!texture->initWithImage(image))
        return nullptr;
    // No entry holds this texture, so a plain return would let the local reference destroy it
    // before the caller could retain it.
    if (!key)
        return texture.autorelease();
    // Reload from the image's file when it has one; otherwise keep the image itself.
    if (!image->getFullPath().empty() && FileUtils::getInstance().isFileExist(image->getFullPath())) {
        // The key and the reload path may differ: an image read from "a.png" and stored as
        // "avatar" is found under "avatar" but decoded again from "a.png" as kFmtPng.
        keepFromFile(name, texture, formatForFileName(image->getFullPath()), image->getFullPath());
    } else {
        Entry entry;
        entry.texture = texture;
        entry.image = image;
        textures_[name] = std::move(entry);
    }
    return texture;
}

void TextureCache::queueAsync(const char* path, Object* target, SEL_CallFuncO selector, int handler)
{
    // Takes the script handle over before any check, so the early returns below are covered by its
    // ownership too.
    ScriptCallback callback(handler);
    if (!path || !*path)
        return;
    std::string fullPath = keyFor(path);
    auto it = textures_.find(fullPath);
    if (it != textures_.end()) {
        if (target && selector)
            (target->*selector)(it->second.texture);
        callback.call({ScriptArg::object(it->second.texture, "Texture2D")});
        return;
    }
    AsyncState::Request request;
    // A refused name ends here with a log line; neither the selector nor the script function is
    // called.
    if (!asyncFormatForFileName(path, &request.format)) {
        log(1, "unsupported format %s", path);
        return;
    }
    request.fullPath = fullPath;
    request.target = target;
    request.selector = selector;
    request.handler = std::move(callback);
    // The flag is set before the result of start is known, so a failed start is not tried again
    // with each request.
    if (!async_->started) {
        async_->started = true;
        async_->loader.setName("texture loader");
        if (async_->loader.start(1) == 0)
            log(1, "texture: cannot start the loader thread; pictures decode on the game thread");
    }
    // The tick is scheduled only when `waiting` goes from empty to non-empty, so this test has to
    // come before the emplace below. finishAsync and cancelAsyncLoads unschedule it when the map
    // is empty again.
    if (async_->waiting.empty())
        Scheduler::getInstance()->scheduleSelector(schedule_selector(TextureCache::addImageAsyncCallBack), this, 0,
                                                   false);
    unsigned id = async_->nextId++;
    // Copied out because the request is moved into the map on the next line, and the loader must
    // not read that map.
    EImageFormat format = request.format;
    async_->waiting.emplace(id, std::move(request));
    // The loader only decodes; the image (one reference, never shared on the loader) comes back to
    // the game thread, which makes the texture, or drops the image there when the load was cancelled.
    // Without a loader thread the picture decodes now and is still delivered on a later frame.
    async_->loader.submit(async_->results, [this, id, fullPath, format]() -> util::ResultQueue::Delivery {
        QUARNEL_TRACE_SCOPE("texture decode");
        // The deleter gives back the reference the image was created with instead of deleting it.
        // The delivery holds the pointer, so the image lives until the delivery is destroyed,
        // whether it ran or not.
        std::shared_ptr<Image> image(new Image(), [](Image* made) { made->release(); });
        bool decoded = image->initWithImageFileThreadSafe(fullPath.c_str(), format);
        return [this, id, image, decoded] { finishAsync(id, image.get(), decoded); };
    });
}

void TextureCache::addImageAsync(const char* path, Object* target, SEL_CallFuncO selector)
{
    queueAsync(path, target, selector, 0);
}

void TextureCache::addImageAsync(const char* path, int handler)
{
    queueAsync(path, nullptr, nullptr, handler);
}

void TextureCache::addImageAsyncCallBack(float)
{
    async_->results.deliver();
}

void TextureCache::finishAsync(unsigned id, Image* image, bool decoded)
{
    auto waiting = async_->waiting.find(id);
    if (waiting == async_->waiting.end())
        return;
    // Taken out of the map before any callback runs, because a callback may start or cancel loads
    // and so change `waiting`.
    AsyncState::Request request = std::move(waiting->second);
    async_->waiting.erase(waiting);
    RefPtr<Texture2D> texture;
    if (decoded) {
        auto it = textures_.find(request.fullPath);
        // queueAsync looks only at finished textures, so two quick requests for one file both
        // decode. The first delivery makes the texture; the second reuses it and its image is
        // dropped.
        if (it != textures_.end()) {
            texture = it->second.texture; // loaded meanwhile by another request
        } else {
            texture = RefPtr<Texture2D>::adopt(new Texture2D());
            texture->setRestoredByOwner(true);
            if (texture->initWithImage(image))
                keepFromFile(request.fullPath, texture, request.format, request.fullPath);
            else
                texture = nullptr;
        }
    }
    if (!texture)
        log(1, "texture: cannot load %s", request.fullPath.c_str());
    // Must come before the callbacks. One that queues another load finds `waiting` empty and
    // schedules the tick again; unscheduling after it would stop that new load from being
    // delivered.
    if (async_->waiting.empty())
        Scheduler::getInstance()->unscheduleSelector(schedule_selector(TextureCache::addImageAsyncCallBack), this);
    // A picture that did not become a texture is not reported to the callbacks.
    if (texture && request.target && request.selector)
        (request.target.get()->*request.selector)(texture);
    if (texture)
        request.handler.call({ScriptArg::object(texture, "Texture2D")});
}

void TextureCache::cancelAsyncLoads()
{
    async_->results.cancel();
    if (async_->waiting.empty())
        return;
    std::map<unsigned, AsyncState::Request> dropped;
    // The requests are destroyed at the end of the function, after the unscheduling. Whatever
    // releasing a target sets off then meets an empty map, and a load it queues schedules its own
    // tick.
    dropped.swap(async_->waiting);
    Scheduler::getInstance()->unscheduleSelector(schedule_selector(TextureCache::addImageAsyncCallBack), this);
}

// The width is widened first so that the product is formed in size_t, and the division comes last
// so that formats below 8 bits do not round to zero. A 128 by 64 texture at 16 bits gives 8192 *
// 16 / 8 = 16384 bytes.
size_t TextureCache::memoryBytes() const
{
    size_t bytes = 0;
    for (const auto& [key, entry] : textures_) {
        const Texture2D* texture = entry.texture.get();
        if (texture)
            bytes += static_cast<size_t>(texture->getPixelsWide()) * texture->getPixelsHigh() *
                     texture->bitsPerPixelForFormat() / 8;
    }
    return bytes;
}

Texture2D* TextureCache::textureForKey(const char* key) const
{
    if (!key)
        return nullptr;
    auto it = textures_.find(key);
    // The key is tried as given first, since addUIImage stores its names unresolved; only then is
    // it taken for a file path.
    if (it == textures_.end())
        it = textures_.find(keyFor(key));
    return it == textures_.end() ? nullptr : it->second.texture;
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (!texture)
        return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.texture == texture) {
            // Has to precede the erase: it needs the entry's file or image, and a retain count
            // that still includes the cache's reference. The erase may free the texture, but the
            // loop only compares its address.
            handOverRestore(it->second);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTextureForKey(const char* key)
{
    if (!key)
        return;
    auto it = textures_.find(key);
    if (it == textures_.end())
        it = textures_.find(keyFor(key));
    if (it == textures_.end())
        return;
    handOverRestore(it->second);
    textures_.erase(it);
}

void TextureCache::removeAllTextures()
{
    for (auto& pair : textures_)
        handOverRestore(pair.second);
    std::map<std::string, Entry> old;
    old.swap(textures_); // released with the map already empty
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the entry's own reference. The erase destroys the texture, so there is
        // nothing to hand over as in the other removals.
        if (it->second.texture->retainCount() == 1) {
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::reloadAllTextures()
{
    // Every old name is dropped before the first new texture is made, because the new context may
    // give out the same numbers again and a stale name would then refer to another texture.
    for (Texture2D* texture : Texture2D::liveTextures())
        texture->forgetGLName();
    std::set<Texture2D*> reloaded;
    for (auto& pair : textures_) {
        Entry& entry = pair.second;
        // Read before the texture is initialised again, so that it comes back in the pixel format
        // it had.
        Texture2DPixelFormat format = entry.texture->getPixelFormat();
        bool ok = false;
        if (entry.image) {
            ok = entry.texture->initWithImage(entry.image, format);
        } else if (entry.fromFile) {
            RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
            if (image->initWithImageFile(entry.path.c_str(), entry.format))
                ok = entry.texture->initWithImage(image, format);
        }
        // Only successes are recorded, so a cached texture whose file no longer decodes still gets
        // its turn in the last loop.
        if (ok)
            reloaded.insert(entry.texture);
        else
            log(1, "texture: cannot reload %s", pair.first.c_str());
    }
    // Covers uncached textures and failed reloads. Each first tries the pixels it kept, and only
    // if that fails becomes an empty texture, so it has a valid GL name either way.
    for (Texture2D* texture : Texture2D::liveTextures())
        if (!reloaded.count(texture) && !texture->restorePixels())
            texture->recreateEmpty();
}

void TextureCache::handOverRestore(Entry& entry)
{
    // Still shown elsewhere: from now on the texture itself knows where its pixels come from.
    if (entry.texture->retainCount() > 1) {
        if (entry.image)
            entry.texture->restoreFromImage(entry.image);
        else if (entry.fromFile)
            entry.texture->restoreFromFile(entry.path, entry.format);
    }
}

} // namespace engine
