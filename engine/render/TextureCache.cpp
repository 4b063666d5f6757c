// The texture cache and its loader thread. The worker only decodes images; the game thread turns
// them into textures and calls back, in the per-frame addImageAsyncCallBack.
#include "engine/render/TextureCache.h"

#include "engine/actions/Scheduler.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/platform/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/script/LuaEngine.h"
#include "engine/script/LuaStack.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

struct TextureCache::AsyncState {
    struct Request {
        std::string fullPath;
        EImageFormat format = kFmtUnKnown;
        Object* target = nullptr;
        SEL_CallFuncO selector = nullptr;
        int handler = 0;
    };
    struct Result {
        Request request;
        Image* image = nullptr; // null: the file did not decode
    };

    std::mutex requestMutex;
    std::condition_variable wake;
    std::deque<Request> requests;
    std::mutex resultMutex;
    std::deque<Result> results;
    bool started = false;
    unsigned pending = 0; // game thread only: requests not delivered yet

    void run()
    {
        for (;;) {
            Request request;
            {
                std::unique_lock<std::mutex> lock(requestMutex);
                wake.wait(lock, [this] { return !requests.empty(); });
                request = std::move(requests.front());
                requests.pop_front();
            }
            auto* image = new Image();
            if (!image->initWithImageFileThreadSafe(request.fullPath.c_str(), request.format)) {
                image->release();
                image = nullptr;
            }
            std::lock_guard<std::mutex> lock(resultMutex);
            results.push_back(Result{std::move(request), image});
        }
    }
};

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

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
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithImageFile(fullPath.c_str(), format)) {
        texture = new Texture2D();
        texture->setRestoredByOwner(true);
        if (texture->initWithImage(image)) {
            Entry entry;
            entry.texture = texture;
            entry.format = format;
            entry.fromFile = true;
            entry.path = fullPath;
            textures_[fullPath] = entry;
        } else {
            texture->release();
            texture = nullptr;
        }
    } else {
        log(1, "texture: cannot load %s", path);
    }
    image->release();
    return texture;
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
    auto* texture = new Texture2D();
    texture->setRestoredByOwner(key != nullptr); // without a key the texture keeps the image itself
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    if (!key) {
        texture->autorelease();
        return texture;
    }
    Entry entry;
    entry.texture = texture;
    // Reload from the image's file when it has one; otherwise keep the image itself.
    if (!image->getFullPath().empty() && FileUtils::getInstance().isFileExist(image->getFullPath())) {
        entry.fromFile = true;
        entry.path = image->getFullPath();
        entry.format = formatForFileName(image->getFullPath());
    } else {
        entry.image = image;
        image->retain();
    }
    textures_[name] = entry;
    return texture;
}

void TextureCache::queueAsync(const char* path, Object* target, SEL_CallFuncO selector, int handler)
{
    auto dropHandler = [handler] {
        if (handler)
            LuaEngine::defaultEngine()->getLuaStack()->removeScriptHandler(handler);
    };
    if (!path || !*path) {
        dropHandler();
        return;
    }
    std::string fullPath = keyFor(path);
    auto it = textures_.find(fullPath);
    if (it != textures_.end()) {
        if (target && selector)
            (target->*selector)(it->second.texture);
        if (handler) {
            LuaStack* stack = LuaEngine::defaultEngine()->getLuaStack();
            stack->pushObject(it->second.texture, "Texture2D");
            stack->executeFunctionByHandler(handler, 1);
            stack->clean();
            stack->removeScriptHandler(handler);
        }
        return;
    }
    AsyncState::Request request;
    if (!asyncFormatForFileName(path, &request.format)) {
        log(1, "unsupported format %s", path);
        dropHandler();
        return;
    }
    request.fullPath = fullPath;
    request.target = target;
    request.selector = selector;
    request.handler = handler;
    if (target)
        target->retain();
    if (!async_->started) {
        async_->started = true;
        std::thread([state = async_] { state->run(); }).detach();
    }
    if (async_->pending++ == 0)
        Director::getInstance()->getScheduler()->scheduleSelector(
            schedule_selector(TextureCache::addImageAsyncCallBack), this, 0, false);
    {
        std::lock_guard<std::mutex> lock(async_->requestMutex);
        async_->requests.push_back(std::move(request));
    }
    async_->wake.notify_one();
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
    std::deque<AsyncState::Result> done;
    {
        std::lock_guard<std::mutex> lock(async_->resultMutex);
        done.swap(async_->results);
    }
    for (AsyncState::Result& result : done) {
        AsyncState::Request& request = result.request;
        Texture2D* texture = nullptr;
        if (result.image) {
            auto it = textures_.find(request.fullPath);
            if (it != textures_.end()) {
                texture = it->second.texture; // loaded meanwhile by another request
            } else {
                texture = new Texture2D();
                texture->setRestoredByOwner(true);
                if (texture->initWithImage(result.image)) {
                    Entry entry;
                    entry.texture = texture;
                    entry.format = request.format;
                    entry.fromFile = true;
                    entry.path = request.fullPath;
                    textures_[request.fullPath] = entry;
                } else {
                    texture->release();
                    texture = nullptr;
                }
            }
            result.image->release();
        }
        if (!texture)
            log(1, "texture: cannot load %s", request.fullPath.c_str());
        // A picture that did not become a texture is not reported to the callbacks.
        if (texture && request.target && request.selector)
            (request.target->*request.selector)(texture);
        if (request.handler) {
            LuaStack* stack = LuaEngine::defaultEngine()->getLuaStack();
            if (texture) {
                stack->pushObject(texture, "Texture2D");
                stack->executeFunctionByHandler(request.handler, 1);
                stack->clean();
            }
            stack->removeScriptHandler(request.handler);
        }
        if (request.target)
            request.target->release();
        if (--async_->pending == 0)
            Director::getInstance()->getScheduler()->unscheduleSelector(
                schedule_selector(TextureCache::addImageAsyncCallBack), this);
    }
}

Texture2D* TextureCache::textureForKey(const char* key) const
{
    if (!key)
        return nullptr;
    auto it = textures_.find(key);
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
            releaseEntry(it->second);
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
    releaseEntry(it->second);
    textures_.erase(it);
}

void TextureCache::removeAllTextures()
{
    for (auto& pair : textures_)
        releaseEntry(pair.second);
    textures_.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.texture->retainCount() == 1) {
            if (it->second.image)
                it->second.image->release();
            it->second.texture->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::reloadAllTextures()
{
    for (Texture2D* texture : Texture2D::liveTextures())
        texture->forgetGLName();
    std::set<Texture2D*> reloaded;
    for (auto& pair : textures_) {
        Entry& entry = pair.second;
        Texture2DPixelFormat format = entry.texture->getPixelFormat();
        bool ok = false;
        if (entry.image) {
            ok = entry.texture->initWithImage(entry.image, format);
        } else if (entry.fromFile) {
            auto* image = new Image();
            if (image->initWithImageFile(entry.path.c_str(), entry.format))
                ok = entry.texture->initWithImage(image, format);
            image->release();
        }
        if (ok)
            reloaded.insert(entry.texture);
        else
            log(1, "texture: cannot reload %s", pair.first.c_str());
    }
    for (Texture2D* texture : Texture2D::liveTextures())
        if (!reloaded.count(texture) && !texture->restorePixels())
            texture->recreateEmpty();
}

void TextureCache::releaseEntry(Entry& entry)
{
    // Still shown elsewhere: from now on the texture itself knows where its pixels come from.
    if (entry.texture->retainCount() > 1) {
        if (entry.image)
            entry.texture->restoreFromImage(entry.image);
        else if (entry.fromFile)
            entry.texture->restoreFromFile(entry.path, entry.format);
    }
    if (entry.image)
        entry.image->release();
    entry.texture->release();
}

} // namespace engine
