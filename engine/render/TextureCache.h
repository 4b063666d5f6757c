// The texture cache: textures by key (the full path of their file, or a key given with an image),
// an asynchronous loader that decodes files on a worker thread and makes their textures on the
// game thread, and the reload of every texture after the GL context was re-created.
// Everything but the worker runs on the game thread.
#pragma once

#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

#include <map>
#include <memory>
#include <string>

namespace engine {


using SEL_CallFuncO = void (Object::*)(Object*);
#define callfuncO_selector(method) static_cast<engine::SEL_CallFuncO>(&method)

class TextureCache : public Object {
public:
    static TextureCache* getInstance();
    static TextureCache* sharedTextureCache() { return getInstance(); }

    // The picture format of a file from its name, lower-cased first: ".png", ".jpg"/".jpeg",
    // ".tif"/".tiff", ".webp", ".cat", else kFmtUnKnown. `compressed` tells of ".pvr"/".pkm".
    static EImageFormat formatForFileName(const std::string& path, bool* compressed = nullptr);
    // The asynchronous loader's test of the name exactly as given; false for any other name.
    static bool asyncFormatForFileName(const std::string& path, EImageFormat* format);

    // Loads (or finds) the texture of a picture file; the cache keeps it, the caller gets no
    // reference. Null when the file does not decode.
    Texture2D* addImage(const char* path);
    // Makes a texture of an already-decoded image and keeps it under `key` (when key is null the
    // texture is autoreleased and not cached). An existing texture under the key is returned as is.
    Texture2D* addUIImage(Image* image, const char* key);
    // Decodes the file on the loader thread; the callback runs on the game thread with the new
    // texture (at once when the texture is cached already). The target is retained until then.
    void addImageAsync(const char* path, Object* target, SEL_CallFuncO selector);
    // The same with a Lua function (the cache owns the handle and removes it after the call).
    void addImageAsync(const char* path, int handler);

    // Null when nothing is cached under the key (a path is resolved to its full path first).
    Texture2D* textureForKey(const char* key) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const char* key);
    void removeAllTextures();
    // Releases the textures that only the cache holds.
    void removeUnusedTextures();
    unsigned count() const { return static_cast<unsigned>(textures_.size()); }
    // The GL memory of the cached textures' pixels: width times height (of the GL texture, padded
    // sizes included) times the format's bits a pixel, without mipmaps.
    size_t memoryBytes() const;

    // After the context was lost and re-created: cached textures decode again from their files
    // (or from the image they were made of); every other texture is made again from what it kept
    // (Texture2D::restorePixels), or else as a fresh, empty GL texture (render targets upload
    // their read-back afterwards). A texture the cache lets go of while others still use it is
    // handed its file or image, so that it comes back too.
    void reloadAllTextures();

    // The per-frame pick-up of the loader's results (scheduled while requests are pending).
    void addImageAsyncCallBack(float dt);
    // Forgets every asynchronous load under way (a game restarted in place): none of their
    // callbacks runs, and what they hold (targets, script handles, decoded pictures) is let go of
    // on the game thread.
    void cancelAsyncLoads();

    struct AsyncState;

private:
    TextureCache();
    std::string keyFor(const char* path) const;
    void queueAsync(const char* path, Object* target, SEL_CallFuncO selector, int handler);
    // The game thread's part of one load: the texture, the cache entry, the callbacks.
    void finishAsync(unsigned id, Image* image, bool decoded);

    struct Entry {
        RefPtr<Texture2D> texture;
        EImageFormat format = kFmtUnKnown;
        bool fromFile = false;
        std::string path; // the file to decode again, when fromFile
        RefPtr<Image> image; // kept to reload a texture made of an image without a file
    };
    // Before an entry is erased: a texture still shown elsewhere learns where its pixels come from.
    static void handOverRestore(Entry& entry);
    // Keeps `texture` under `key`, to be reloaded from the file at `path`.
    void keepFromFile(const std::string& key, Texture2D* texture, EImageFormat format, const std::string& path);
    std::map<std::string, Entry> textures_;
    AsyncState* async_;
};

} // namespace engine
