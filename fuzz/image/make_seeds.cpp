// Writes a small seed corpus for the image fuzzers: PNGs of every colour type, colour and grey
// JPEGs, and Cat pictures of both kinds.
#include "engine/render/ImageCodec.h"
#include "image/CatImage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fills 12 by 7 pixel buffers with simple arithmetic patterns, encodes them and saves each result
// through write. The first directory argument receives the PNGs and JPEGs, the second the Cat
// pictures. fopen creates no directories, so both must exist before the run.
void write(const std::string& path, const std::vector<unsigned char>& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds UNKNOWN_DIR CAT_DIR\n");
        return 2;
    }
    std::string unknown = argv[1], cat = argv[2];
    const int w = 12, h = 7;
    std::vector<unsigned char> rgba(w * h * 4);
    // Bytes wrap modulo 256, and each fourth one, the alpha, is shifted by 100: the first pixel is
    // 0, 37, 74, 211.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<unsigned char>(i * 37 + (i % 4 == 3 ? 100 : 0));
    for (int c = 1; c <= 4; ++c) {
        std::vector<unsigned char> px(w * h * c);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<unsigned char>(i * 13);
        write(unknown + "/png" + std::to_string(c) + ".png", engine::encodePng(px.data(), w, h, c));
    }
    std::vector<unsigned char> rgb(w * h * 3), grey(w * h);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 7);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<unsigned char>(i * 3);
    write(unknown + "/colour.jpg", engine::encodeJpeg(rgb.data(), w, h, 3, 80));
    write(unknown + "/grey.jpg", engine::encodeJpeg(grey.data(), w, h, 1, 80));
    write(cat + "/colour.cat", quarnel::encodeCat(rgba.data(), w, h, 80, false, false));
    // Red is copied over green and blue in place, so the colour picture has to be written first.
    // Alpha stays: 0, 37, 74, 211 becomes 0, 0, 0, 211.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i + 1] = rgba[i + 2] = rgba[i];
    write(cat + "/grey.cat", quarnel::encodeCat(rgba.data(), w, h, 80, false, true));
    return 0;
}
