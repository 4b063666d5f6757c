// The render target: a texture with a framebuffer that drawing can be redirected into (begin ...
// end), shown by its sprite, and read back into an image. While drawing into it, one point is one
// texture pixel (times the content scale factor) and (0, 0) is its lower-left corner. As a node it
// is placed by the centre of its picture. Game thread with a current context.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Texture2D.h"

#include <GLES2/gl2.h>
#include <vector>

namespace engine {

class Image;

class RenderTexture : public Node {
public:
    // Returns an autoreleased target of width x height points, null when the framebuffer cannot
    // be made.
    static RenderTexture* create(int width, int height,
                                 Texture2DPixelFormat format = kTexture2DPixelFormat_RGBA8888);
    RenderTexture();
    ~RenderTexture() override;
    bool initWithWidthAndHeight(int width, int height, Texture2DPixelFormat format);

    // Redirects drawing into the target until end(); the projection and model-view in between
    // map the target's points, the previous framebuffer, viewport and matrices come back at end.
    void begin();
    void beginWithClear(float r, float g, float b, float a);
    void end();
    // begin, clear, end.
    void clear(float r, float g, float b, float a);

    // The sprite that shows the texture (flipped vertically, as framebuffers store rows bottom up).
    Sprite* getSprite() const { return sprite_; }
    void setSprite(Sprite* sprite);
    Texture2D* getTexture() const { return texture_; }

    // A new image of the target's pixels (one reference for the caller), top row first unless
    // flipImage is false. Null on failure.
    Image* newImage(bool flipImage = true);
    // Writes the pixels as a PNG file.
    bool saveToFile(const char* path);

    void visit() override;

    // When the game goes to the background (a device may lose its context while it is there):
    // every target reads its pixels back, to be uploaded again if the context is re-created. The
    // copy is dropped when the target is drawn into again (it is out of date) or once restored.
    static void readBackAllForRestore();
    // After the context was lost and the textures re-created: every target makes its framebuffer
    // again around its (new) texture, with the pixels read back at the background when it has them
    // and otherwise empty.
    static void reloadAllFramebuffers();

private:
    bool makeFramebuffer();
    void restoreReadBack();

    GLuint fbo_ = 0;
    GLint oldFbo_ = 0;
    GLint oldViewport_[4] = {};
    bool drawing_ = false;
    RefPtr<Texture2D> texture_;
    RefPtr<Sprite> sprite_;
    Texture2DPixelFormat format_ = kTexture2DPixelFormat_RGBA8888;
    std::vector<unsigned char> readBack_; // RGBA8888, bottom row first, as glReadPixels gives it
};

} // namespace engine
