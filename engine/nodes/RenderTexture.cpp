// Render targets.
#include "engine/nodes/RenderTexture.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/Screen.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace engine {

namespace {

// Lets nodes draw into a texture through a framebuffer and shows that texture with a sprite.
// begin() saves the viewport and framebuffer binding, pushes both matrix stacks and redirects
// drawing; end() undoes this, so the two must be paired, and targets used inside one another must
// end in reverse order. A process-wide set of targets serves context loss: readBackAllForRestore()
// copies the pixels to memory while the context still lives, and reloadAllFramebuffers() later
// uploads them and makes new framebuffers. The batcher is flushed before the framebuffer binding
// changes for drawing or reading, so queued quads land where they were meant to.
std::set<RenderTexture*>& targets()
{
    static auto* all = new std::set<RenderTexture*>(); // lives for the process
    return *all;
}

} // namespace

RenderTexture* RenderTexture::create(int width, int height, Texture2DPixelFormat format)
{
    return createWith<RenderTexture>([&](RenderTexture* target) {
        return target->initWithWidthAndHeight(width, height, format);
    });
}

RenderTexture::RenderTexture()
{
    // Registered before initialisation, so loops over the set can meet a target without a texture
    // or framebuffer and have to check for that.
    targets().insert(this);
}

RenderTexture::~RenderTexture()
{
    // This has to come before the framebuffer is deleted, since the flush in end() may still draw
    // into it.
    end(); // a target dropped while drawing gives the matrices and the viewport back
    targets().erase(this);
    if (fbo_)
        glDeleteFramebuffers(1, &fbo_);
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, Texture2DPixelFormat format)
{
    if (width <= 0 || height <= 0) {
        log(1, "render texture: bad size %dx%d", width, height);
        return false;
    }
    float scale = screen::contentScaleFactor();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    float limit = static_cast<float>(maxSize > 0 ? maxSize : 16384);
    // Width and height are multiplied by the content scale to get pixels: 100x50 at scale 2 needs
    // 200x100. Comparing as floats before the casts keeps oversized values out of the unsigned
    // conversion.
    if (width * scale > limit || height * scale > limit) {
        log(1, "render texture: %dx%d is larger than the GL limit %d", width, height, static_cast<int>(limit));
        return false;
    }
    // Fractions are cut off, so 5 at scale 1.5 gives 7 pixels; a scale below 1 can bring a small
    // side to 0, which is refused.
    unsigned pw = static_cast<unsigned>(width * scale), ph = static_cast<unsigned>(height * scale);
    if (pw == 0 || ph == 0)
        return false;
    format_ = format;
    // A texture created without data has undefined contents; zeros give the target a known state
    // before its first clear.
    std::vector<unsigned char> zeros(static_cast<size_t>(pw) * ph * Texture2D::bitsPerPixelForFormat(format) / 8, 0);
    texture_ = RefPtr<Texture2D>::adopt(new Texture2D());
    texture_->setRestoredByOwner(true); // by the read-back at the background
    if (!texture_->initWithData(zeros.data(), format, pw, ph, Size(static_cast<float>(pw), static_cast<float>(ph))))
        return false;
    if (!makeFramebuffer())
        return false;
    auto* sprite = Sprite::createWithTexture(texture_);
    if (!sprite)
        return false;
    setSprite(sprite);
    // The framebuffer's first row is the bottom one, while a sprite takes the first texture row as
    // its top, so the picture would stand on its head unflipped.
    sprite_->setFlipY(true);
    // Colours blended into the target have already been multiplied by their alpha; the usual
    // source-alpha blending would apply it again and darken soft edges.
    sprite_->setBlendFunc(blendFuncPremultiplied());
    return true;
}

// Overwrites fbo_ without deleting it, so it must be 0 on entry, and texture_ must already have
// its GL name. The caller's framebuffer binding is put back on success and on failure.
bool RenderTexture::makeFramebuffer()
{
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->getName(), 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(old));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log(1, "render texture: framebuffer incomplete (0x%x)", status);
        glDeleteFramebuffers(1, &fbo_);
        fbo_ = 0;
        return false;
    }
    return true;
}

// Has to run while the old context is still current. The flush brings quads queued for a target in
// use into its pixels before they are read.
void RenderTexture::readBackAllForRestore()
{
    QuadBatcher::getInstance().flush();
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (RenderTexture* target : targets()) {
        if (!target->fbo_ || !target->texture_)
            continue;
        GLsizei w = static_cast<GLsizei>(target->texture_->getPixelsWide());
        GLsizei h = static_cast<GLsizei>(target->texture_->getPixelsHigh());
        // The read-back is RGBA with 4 bytes a pixel whatever the texture's format, so 200x100
        // takes 80000 bytes; restoreReadBack() converts it.
        target->readBack_.resize(static_cast<size_t>(w) * h * 4);
        glBindFramebuffer(GL_FRAMEBUFFER, target->fbo_);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, target->readBack_.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(old));
}

void RenderTexture::reloadAllFramebuffers()
{
    for (RenderTexture* target : targets()) {
        target->fbo_ = 0; // the old name died with the old context
        // A target caught between begin() and end() still has its matrices pushed. The saved
        // viewport and binding belonged to the old context and are not restored; with the flag
        // cleared, a later end() does nothing.
        if (target->drawing_) {
            MatrixStack::modelView().pop();
            MatrixStack::projection().pop();
            target->drawing_ = false;
        }
        if (target->texture_) {
            // The pixels go first: uploading them sets the texture up again, and makeFramebuffer()
            // attaches the texture by its name.
            target->restoreReadBack();
            target->makeFramebuffer();
        }
    }
}

void RenderTexture::restoreReadBack()
{
    if (readBack_.empty())
        return;
    unsigned w = texture_->getPixelsWide(), h = texture_->getPixelsHigh();
    // Texture rows go bottom up as the framebuffer's do: the read-back uploads as it is.
    if (readBack_.size() == static_cast<size_t>(w) * h * 4) {
        Size size = texture_->getContentSizeInPixels();
        bool ok;
        if (format_ == kTexture2DPixelFormat_RGBA8888) {
            ok = texture_->initWithData(readBack_.data(), format_, w, h, size);
        } else {
            std::unique_ptr<unsigned char[]> converted(Texture2D::convertRGBA8888(readBack_.data(), w * h, format_, nullptr));
            ok = converted && texture_->initWithData(converted.get(), format_, w, h, size);
        }
        if (!ok)
            log(1, "render texture: cannot restore its %ux%u pixels", w, h);
    }
    // Swapping with an empty vector frees the memory, which clear() would keep as capacity.
    std::vector<unsigned char>().swap(readBack_);
}

// Flip and blend function are not applied here; only the sprite made during initialisation gets
// them, and a replacement keeps its own.
void RenderTexture::setSprite(Sprite* sprite)
{
    if (refusesToHold(sprite, "render texture: its sprite cannot be one of the render texture's ancestors"))
        return;
    sprite_ = sprite;
}

// Does nothing without a framebuffer or when this target is already being drawn into, so a
// repeated begin() pushes no second pair of matrices and one end() is enough.
void RenderTexture::begin()
{
    if (!fbo_ || drawing_)
        return;
    QuadBatcher::getInstance().flush();
    drawing_ = true;
    std::vector<unsigned char>().swap(readBack_); // out of date from now on
    Size size = texture_->getContentSize();
    MatrixStack& projection = MatrixStack::projection();
    MatrixStack& modelView = MatrixStack::modelView();
    projection.push();
    // The projection spans the content size while the viewport below spans the pixels, so drawing
    // coordinates do not depend on the texture's resolution.
    projection.load(Mat4::ortho(0, size.width, 0, size.height, -1024, 1024));
    modelView.push();
    modelView.loadIdentity();
    glGetIntegerv(GL_VIEWPORT, oldViewport_);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, static_cast<GLsizei>(texture_->getPixelsWide()), static_cast<GLsizei>(texture_->getPixelsHigh()));
}

void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    begin();
    // Without a framebuffer begin() has changed nothing, and clearing here would wipe whatever
    // target is bound.
    if (!drawing_)
        return;
    GLfloat old[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, old);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(old[0], old[1], old[2], old[3]);
}

void RenderTexture::end()
{
    if (!drawing_)
        return;
    // Queued quads must be drawn while this framebuffer, viewport and matrices are still in place.
    QuadBatcher::getInstance().flush();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFbo_));
    glViewport(oldViewport_[0], oldViewport_[1], oldViewport_[2], oldViewport_[3]);
    MatrixStack::modelView().pop();
    MatrixStack::projection().pop();
    drawing_ = false;
}

void RenderTexture::clear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a);
    end();
}

// The caller owns the returned image and must release it; null means there was no framebuffer or
// the read failed. With flipImage true the rows stay as initWithFramebuffer() delivered them, with
// false their order is reversed.
Image* RenderTexture::newImage(bool flipImage)
{
    if (!fbo_ || !texture_)
        return nullptr;
    QuadBatcher::getInstance().flush();
    GLint old = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    auto* image = new Image();
    int w = static_cast<int>(texture_->getPixelsWide()), h = static_cast<int>(texture_->getPixelsHigh());
    bool ok = image->initWithFramebuffer(0, 0, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(old));
    if (!ok) {
        image->release();
        return nullptr;
    }
    if (!flipImage) {
        size_t stride = static_cast<size_t>(w) * 4;
        std::vector<unsigned char> row(stride);
        unsigned char* data = image->getData();
        // Swaps rows from the outside in and leaves the middle one of an odd height alone: for 5
        // rows, 0 with 4 and 1 with 3.
        for (int y = 0; y < h / 2; ++y) {
            std::memcpy(row.data(), data + y * stride, stride);
            std::memcpy(data + y * stride, data + (h - 1 - y) * stride, stride);
            std::memcpy(data + (h - 1 - y) * stride, row.data(), stride);
        }
    }
    return image;
}

bool RenderTexture::saveToFile(const char* path)
{
    Image* image = newImage(true);
    if (!image)
        return false;
    bool ok = image->saveToFile(path);
    image->release();
    return ok;
}

// Draws the sprite first and the children over it, into whatever framebuffer is bound. Children
// are not rendered into the texture unless a caller visits them between begin() and end().
void RenderTexture::visit()
{
    if (!visible_)
        return;
    MatrixStack& modelView = MatrixStack::modelView();
    modelView.push();
    transform();
    if (sprite_)
        sprite_->visit();
    sortAllChildren();
    for (Node* child : children_)
        child->visit();
    modelView.pop();
}

} // namespace engine
