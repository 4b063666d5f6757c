// Framebuffer read-back to PNG.
#include "player/Screenshot.h"

#include <GLES2/gl2.h>
#include <cstdio>
#include <png.h>
#include <vector>

namespace player {

bool writeFramebufferPng(const std::string& path, int width, int height, std::string& error)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (glGetError() != GL_NO_ERROR) {
        error = "the framebuffer could not be read";
        return false;
    }

    // What the player shows is opaque, whatever alpha the game's blending left behind.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // GL's rows run bottom-up: a negative stride writes them top row first.
    const unsigned char* lastRow = pixels.data() + static_cast<size_t>(height - 1) * width * 4;
    if (!png_image_write_to_file(&image, path.c_str(), 0, lastRow, -width * 4, nullptr)) {
        error = image.message;
        return false;
    }
    return true;
}

} // namespace player
