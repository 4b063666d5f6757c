// The preloader: plain copies of the resources go to the worker, decoded images and a done flag
// come back, and the game thread makes the textures, frames and effect preloads.
#include "image/XResourceLoader.h"

#include "engine/actions/Scheduler.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/System.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/AudioEngine.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "util/Trace.h"
#include "util/Worker.h"

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace engine;

namespace {

pugi::xml_node nextElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

// The element that follows the last <key>name</key> of a <dict> (the way the engine's reader
// pairs keys and values: a key followed by another key has no value), or an empty node.
pugi::xml_node valueForKey(const pugi::xml_node& dict, const char* name)
{
    pugi::xml_node found;
    for (pugi::xml_node child = nextElement(dict.first_child()); child; child = nextElement(child.next_sibling())) {
        if (std::strcmp(child.name(), "key") != 0)
            continue;
        pugi::xml_node value = nextElement(child.next_sibling());
        if (!value)
            break;
        if (std::strcmp(value.name(), "key") == 0)
            continue;
        if (std::strcmp(child.child_value(), name) == 0)
            found = value;
        child = value;
    }
    return found;
}

bool sheetTextureNameOfFile(const std::string& fullPath, std::string& name, std::string& why)
{
    unsigned long size = 0;
    unsigned char* bytes = FileUtils::getFileDataThreadSafe(fullPath.c_str(), "rb", &size);
    if (!bytes || size == 0) {
        delete[] bytes;
        why = "cannot be read";
        return false;
    }
    bool ok = XResourceLoader::sheetTextureName(reinterpret_cast<const char*>(bytes), size, name, why);
    delete[] bytes;
    return ok;
}

} // namespace

bool XResourceLoader::sheetTextureName(const char* data, size_t size, std::string& name, std::string& why)
{
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = data && size ? doc.load_buffer(data, size) : pugi::xml_parse_result();
    if (!parsed) {
        why = "is not a property list";
        return false;
    }
    // The element under <plist>, or the document's element itself (as the engine's reader takes it).
    pugi::xml_node root = doc.document_element();
    if (root && std::strcmp(root.name(), "plist") == 0)
        root = nextElement(root.first_child());
    if (!root || std::strcmp(root.name(), "dict") != 0) {
        why = "is not a property list of a dictionary";
        return false;
    }
    pugi::xml_node metadata = valueForKey(root, "metadata");
    if (!metadata || std::strcmp(metadata.name(), "dict") != 0) {
        why = "has no metadata";
        return false;
    }
    pugi::xml_node file = valueForKey(metadata, "textureFileName");
    if (!file || std::strcmp(file.name(), "string") != 0 || !*file.child_value()) {
        why = "has no metadata.textureFileName";
        return false;
    }
    name = file.child_value();
    return true;
}

namespace {

// At most this many threads decode the sheets of a load.
constexpr int kMaxWorkers = 4;

// Worker threads give way to the game's threads (the frame loop, the driver's).
void lowerThreadPriority()
{
#ifdef SYS_gettid // a thread has a priority of its own where the system names it by id (Linux, Android)
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

bool validPixelFormat(int format)
{
    return format >= kTexture2DPixelFormat_RGBA8888 && format <= kTexture2DPixelFormat_RGB5A1;
}

} // namespace

XResourceObject::XResourceObject() : type(0), format(0)
{
    std::memset(path, 0, sizeof path);
}

XResourceObject* makeResource(const char* path, XResourceType type, int format)
{
    if (!path) {
        log(1, "resource: no path given");
        return nullptr;
    }
    size_t length = std::strlen(path);
    if (length >= sizeof XResourceObject().path) {
        log(1, "resource: the path %s has %zu bytes, more than the 31 a resource holds; refused", path, length);
        return nullptr;
    }
    auto* resource = new XResourceObject();
    std::memcpy(resource->path, path, length + 1);
    resource->type = type;
    resource->format = format;
    return resource;
}

XResourceLoader* XResourceLoader::sharedResourceLoader()
{
    static XResourceLoader* loader = [] {
        auto* created = new XResourceLoader(); // lives for the process
        Scheduler::getInstance()->scheduleUpdateForTarget(created, 1, false);
        // A load still running at exit is waited for: its thread must not outlive the process's
        // static state.
        std::atexit([] {
            if (sharedResourceLoader()->worker_)
                sharedResourceLoader()->worker_->join();
        });
        return created;
    }();
    return loader;
}

XResourceLoader::XResourceLoader() = default;

XResourceLoader::~XResourceLoader()
{
    if (worker_)
        worker_->join();
}

XResourceLoader::Batch::~Batch()
{
    // Pictures that never became textures: made by a worker and never shared, so whichever thread
    // lets go of the batch last may free them.
    for (engine::Image* image : images)
        delete image;
}

void XResourceLoader::loadResource(Array* array, bool async, int handler)
{
    ScriptCallback callback(handler);
    if (busy_) {
        log(3, "Last resource is not load complete!!!");
        return; // the refused request's handler is released here, never called
    }
    busy_ = true;
    handler_ = std::move(callback);
    array_ = array;

    auto batch = std::make_shared<Batch>();
    if (array) {
        for (Object* object : array->data()) {
            auto* resource = dynamic_cast<XResourceObject*>(object);
            Item item;
            if (resource) {
                item.path.assign(resource->path, strnlen(resource->path, sizeof resource->path));
                item.type = resource->type;
                item.format = resource->format;
            } else {
                item.type = -1; // not a resource: only logged
            }
            batch->items.push_back(std::move(item));
        }
    }
    batch->images.assign(batch->items.size(), nullptr);
    batch_ = batch;

    // The worker that finishes the batch last sends it back to the game thread; a load cancelled in
    // the meantime is dropped there.
    const util::ResultQueue::Ticket ticket = results_.ticket();
    auto finishPart = [this, ticket](const std::shared_ptr<Batch>& work) {
        if (work->pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
            results_.push(ticket, [this] { finishLoad(); });
    };
    // Nothing to read (an empty array): done at once, no thread needed.
    if (async && !batch->items.empty()) {
        if (!worker_)
            worker_ = std::make_unique<util::Worker>();
        if (worker_->threadCount() == 0) {
            worker_->setName("preloader"); // read by the threads it starts
            worker_->start(std::clamp(system::processorCount() - 1, 1, kMaxWorkers));
        }
        const size_t step = std::min(batch->items.size(), static_cast<size_t>(worker_->threadCount()));
        batch->pending.store(static_cast<int>(step), std::memory_order_relaxed);
        size_t posted = 0;
        for (size_t first = 0; first < step; ++first, ++posted) {
            bool queued = worker_->post([batch, first, step, finishPart] {
                lowerThreadPriority();
                QUARNEL_TRACE_SCOPE("preload");
                doLoadResource(*batch, first, step);
                finishPart(batch);
            });
            if (!queued)
                break;
        }
        if (posted == step)
            return;
        // Jobs that could not be queued are done here; the last one to finish sends the batch back.
        log(1, "resource: no worker thread; loading on the game thread");
        for (size_t first = posted; first < step; ++first) {
            doLoadResource(*batch, first, step);
            finishPart(batch);
        }
        return;
    }
    doLoadResource(*batch, 0, 1);
    results_.push(ticket, [this] { finishLoad(); });
}

void XResourceLoader::doLoadResource(Batch& batch, size_t first, size_t step)
{
    for (size_t idx = first; idx < batch.items.size(); idx += step) {
        const Item& item = batch.items[idx];
        if (item.type == kXResourceType_Plist) {
            batch.images[idx] = createImageFromFile(item.path.c_str());
        } else if (item.type < 0) {
            log(1, "resource: entry %zu of the array is not a resource; skipped", idx);
            continue;
        }
        log(1, "DoLoadResource PATH idx=%d : %s: %d", static_cast<int>(idx), item.path.c_str(), item.type);
    }
}

Image* XResourceLoader::createImageFromFile(const char* plistPath)
{
    std::string fullPath = FileUtils::getInstance().fullPathForFilename(plistPath);
    std::string textureName, why;
    if (!sheetTextureNameOfFile(fullPath, textureName, why)) {
        log(1, "resource: the sheet %s %s; skipped", plistPath, why.c_str());
        return nullptr;
    }
    std::string picture = FileUtils::getInstance().fullPathForFilename(textureName);
    auto* image = new Image();
    if (!image->initWithImageFileThreadSafe(picture.c_str(), kFmtUnKnown)) {
        log(1, "resource: the picture %s of the sheet %s does not decode; skipped", textureName.c_str(), plistPath);
        delete image; // never shared: its first reference is still the only one
        return nullptr;
    }
    return image;
}

void XResourceLoader::update(float)
{
    results_.deliver();
}

void XResourceLoader::cancel()
{
    results_.cancel();
    if (!busy_)
        return;
    // Workers still decoding keep the batch until they are done; its pictures go with it.
    batch_.reset();
    finishResources();
    handler_.reset();
    busy_ = false;
}

void XResourceLoader::finishLoad()
{
    if (!busy_ || !batch_)
        return;
    // Effects need the host, which is reached from the game thread.
    for (const Item& item : batch_->items)
        if (item.type == kXResourceType_Sound)
            AudioEngine::getInstance()->preloadEffect(item.path.c_str());
    createTextureFromImageCache();
    finishResources();
    // Idle again before the handler runs, so that the handler may start the next load.
    ScriptCallback handler = std::move(handler_);
    busy_ = false;
    executeLuaCallback(handler);
}

void XResourceLoader::createTextureFromImageCache()
{
    std::shared_ptr<Batch> batch = std::move(batch_);
    for (size_t idx = 0; idx < batch->items.size(); ++idx) {
        Image* image = std::exchange(batch->images[idx], nullptr); // shared from here: released below
        if (!image)
            continue;
        ImageInfo info;
        info.plistPath = batch->items[idx].path;
        info.format = batch->items[idx].format;
        Texture2DPixelFormat saved = Texture2D::defaultAlphaPixelFormat();
        if (validPixelFormat(info.format))
            Texture2D::setDefaultAlphaPixelFormat(static_cast<Texture2DPixelFormat>(info.format));
        else
            log(1, "resource: the sheet %s asks for pixel format %d, which does not exist; using %d",
                info.plistPath.c_str(), info.format, static_cast<int>(saved));
        Texture2D* texture = TextureCache::getInstance()->addUIImage(image, image->getFullPath().c_str());
        if (texture)
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(info.plistPath.c_str(), texture);
        else
            log(1, "resource: no texture for %s; the sheet %s is skipped", image->getFullPath().c_str(),
                info.plistPath.c_str());
        Texture2D::setDefaultAlphaPixelFormat(saved);
        image->release();
    }
}

void XResourceLoader::finishResources()
{
    // The reference that makeResource gave each resource is consumed here, once per object, and
    // never the last one: the array keeps what it holds alive until it lets go.
    RefPtr<Array> array = std::move(array_);
    if (!array)
        return;
    std::vector<Object*> seen;
    for (Object* object : array->data()) {
        auto* resource = dynamic_cast<XResourceObject*>(object);
        if (!resource || std::find(seen.begin(), seen.end(), object) != seen.end())
            continue;
        seen.push_back(object);
        if (resource->retainCount() > 1)
            resource->release();
    }
}

void XResourceLoader::executeLuaCallback(ScriptCallback& handler)
{
    handler.call();
}
