// The image: a decoded picture in memory (RGBA, 8 bits per component, top row first) from which
// textures are made. Decoding touches only the image itself, so an image may be made and decoded
// on a worker thread and handed to the game thread afterwards.
#pragma once

#include "engine/base/Object.h"

#include <string>

namespace engine {

// Int-based, so that any number a script passes is a value of the type (an unknown one is read as
// kFmtUnKnown is: the picture's bytes tell).
enum EImageFormat : int {
    kFmtJpg = 0,
    kFmtPng = 1,
    kFmtTiff = 2,
    kFmtWebp = 3,
    kFmtRawData = 4,
    kFmtCat = 5,
    kFmtUnKnown = 6,
};

class Image : public Object {
public:
    // Returns an autoreleased, empty image (game thread; a worker uses `new Image()`).
    static Image* create();
    Image() = default;
    ~Image() override;

    // Decodes a picture held in memory; the caller keeps `data`. width, height and
    // bitsPerComponent matter only for kFmtRawData. Formats other than PNG, JPEG, Cat and raw are
    // recognised from the bytes (PNG and JPEG only).
    bool initWithImageData(void* data, int length, EImageFormat format = kFmtUnKnown, int width = 0,
                           int height = 0, int bitsPerComponent = 8);
    // Resolves `path` through the file utilities, reads and decodes it, logging both times.
    bool initWithImageFile(const char* path, EImageFormat format = kFmtUnKnown);
    // The same for a path that is already full, with the file read meant for worker threads.
    bool initWithImageFileThreadSafe(const char* fullPath, EImageFormat format = kFmtUnKnown);
    // Base64 text, decoded with initWithImageData.
    bool initWithImageBase64String(unsigned char* text, unsigned int length, EImageFormat format = kFmtUnKnown,
                                   int width = 0, int height = 0, int bitsPerComponent = 8);
    // The pixels of the bound framebuffer's rectangle (GL pixels, origin bottom left), stored top
    // row first. Game thread with the GL context current.
    bool initWithFramebuffer(int x, int y, int width, int height);

    // The decode paths.
    bool _initWithJpgData(void* data, int length);
    bool _initWithPngData(void* data, int length);
    bool _initWithCatData(void* data, int length);
    bool _initWithRawData(void* data, int length, int width, int height, int bitsPerComponent,
                          bool premultiplied);

    // Writes the image as an RGBA PNG file (or RGB when isToRGB). Only ".png" names are written.
    bool saveToFile(const char* path, bool isToRGB = false) const;

    unsigned char* getData() const { return data_; }
    int getDataLen() const { return static_cast<int>(width_) * height_ * 4; }
    unsigned short getWidth() const { return width_; }
    unsigned short getHeight() const { return height_; }
    int getBitsPerComponent() const { return bitsPerComponent_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool isPremultipliedAlpha() const { return premultiplied_; }
    const std::string& getFullPath() const { return fullPath_; }
    void setFullPath(const std::string& path) { fullPath_ = path; }

private:
    void clearPixels();
    // Takes a decoded RGBA buffer (width x height x 4 bytes) as the image's pixels.
    void adopt(unsigned char* pixels, int width, int height, bool premultiplied);

    unsigned char* data_ = nullptr;
    unsigned short width_ = 0;
    unsigned short height_ = 0;
    int bitsPerComponent_ = 0;
    bool hasAlpha_ = false;
    bool premultiplied_ = false;
    std::string fullPath_;
};

} // namespace engine
