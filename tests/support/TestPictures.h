// Pictures made at test time: solid and patterned RGBA buffers, and their PNG, JPEG and Cat
// encodings (through the engine's encoders, which call libpng and libjpeg-turbo).
#pragma once

#include "engine/render/ImageCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quarnel_test {

struct Rgba {
    uint8_t r, g, b, a;
};

// width x height pixels of one colour.
inline std::vector<uint8_t> solid(int width, int height, Rgba c)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
    return pixels;
}

// Each quadrant its own colour: top left, top right, bottom left, bottom right (top row first).
inline std::vector<uint8_t> quadrants(int width, int height, Rgba tl, Rgba tr, Rgba bl, Rgba br)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba c = y < height / 2 ? (x < width / 2 ? tl : tr) : (x < width / 2 ? bl : br);
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    return pixels;
}

inline std::vector<uint8_t> pngOf(const std::vector<uint8_t>& rgba, int width, int height)
{
    return engine::encodePng(rgba.data(), width, height, 4);
}

// components 1 takes the red channel as grey.
inline std::vector<uint8_t> jpegOf(const std::vector<uint8_t>& rgba, int width, int height, int components = 3,
                                   int quality = 100)
{
    std::vector<uint8_t> plain;
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < components; ++c)
            plain.push_back(rgba[i + c]);
    return engine::encodeJpeg(plain.data(), width, height, components, quality);
}

inline std::vector<uint8_t> greyPngOf(const std::vector<uint8_t>& plane, int width, int height)
{
    return engine::encodePng(plane.data(), width, height, 1);
}

inline bool near(int a, int b, int tolerance = 3)
{
    return a - b <= tolerance && b - a <= tolerance;
}

// A folder of this test process, made on first use.
inline const std::string& tempDir()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/quarnel_render_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

// Writes bytes to tempDir()/name and returns the full path.
inline std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = tempDir() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

} // namespace quarnel_test
