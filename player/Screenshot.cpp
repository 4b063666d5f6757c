// Framebuffer read-back to PNG through the engine's image class.
#include "player/Screenshot.h"

#include "engine/render/Image.h"

namespace player {

bool writeFramebufferPng(const std::string& path, int width, int height, std::string& error)
{
    auto* image = new engine::Image();
    bool ok = image->initWithFramebuffer(0, 0, width, height);
    if (!ok)
        error = "the framebuffer could not be read";
    // Written without alpha: what the player shows is opaque, whatever the game's blending left.
    else if (!(ok = image->saveToFile(path.c_str(), true)))
        error = "the PNG file could not be written";
    image->release();
    return ok;
}

} // namespace player
