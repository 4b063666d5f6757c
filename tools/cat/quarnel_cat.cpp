// quarnel-cat: converts a PNG picture to a Cat picture and back.
//   quarnel-cat encode IN.png OUT.cat [--quality Q] [--subsampling 444|422|420] [--no-grey]
//   quarnel-cat decode IN.cat OUT.png
#include "engine/render/Image.h"
#include "image/CatImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads one picture file into memory, converts it through the engine's image class and writes the
// result. The first argument picks the direction; encoding then parses options, while decoding
// accepts none. Colour is premultiplied in memory, so encoding passes the pixels on as they are
// and decoding has to undo that before saving a PNG. Exit status is 0 on success, 1 when a file or
// conversion fails and 2 for wrong usage.
bool readFile(const char* path, std::vector<unsigned char>& out)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool writeFile(const char* path, const std::vector<unsigned char>& bytes)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here. It is
    // called first so that the file is closed even after a short write.
    return std::fclose(file) == 0 && ok;
}

int usage()
{
    std::fprintf(stderr, "usage: quarnel-cat encode IN.png OUT.cat [--quality Q] [--subsampling 444|422|420] [--no-grey]\n"
                         "       quarnel-cat decode IN.cat OUT.png\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    std::string mode = argv[1];
    std::vector<unsigned char> input;
    // An empty file is reported as unreadable. The mode is not checked yet, so a misspelt mode
    // with a missing input gives this message rather than the usage text.
    if (!readFile(argv[2], input) || input.empty()) {
        std::fprintf(stderr, "quarnel-cat: cannot read %s\n", argv[2]);
        return 1;
    }
    // Given up with release() rather than delete, as the engine counts references.
    auto* image = new engine::Image();
    int status = 0;
    if (mode == "encode") {
        int quality = 90;
        bool grey = true;
        std::optional<engine::ChromaSubsampling> subsampling; // by the quality unless given
        // Options follow the two paths, which are arguments 2 and 3.
        for (int i = 4; i < argc; ++i) {
            // As the last argument, --quality has no value, fails this test and falls through to
            // the usage text; otherwise ++i consumes the value so that it is not read as an
            // option.
            if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) {
                quality = std::atoi(argv[++i]);
            } else if (!std::strcmp(argv[i], "--subsampling") && i + 1 < argc) {
                std::string value = argv[++i];
                if (value == "444")
                    subsampling = engine::ChromaSubsampling::k444;
                else if (value == "422")
                    subsampling = engine::ChromaSubsampling::k422;
                else if (value == "420")
                    subsampling = engine::ChromaSubsampling::k420;
                else
                    return usage();
            } else if (!std::strcmp(argv[i], "--no-grey")) {
                grey = false;
            } else {
                return usage();
            }
        }
        // atoi yields 0 for text that is not a number, so "--quality high" is refused here too.
        if (quality < 1 || quality > 100)
            return usage();
        // The image class hands out premultiplied colour, which is what a Cat stores.
        if (!image->initWithImageData(input.data(), static_cast<int>(input.size()), engine::kFmtPng)) {
            std::fprintf(stderr, "quarnel-cat: %s is not a PNG picture\n", argv[2]);
            status = 1;
        } else {
            std::vector<unsigned char> cat =
                quarnel::encodeCat(image->getData(), image->getWidth(), image->getHeight(), quality, true, grey,
                                   subsampling);
            // An empty result means that encoding failed; it shares the message for a failed
            // write, and no output file is opened.
            if (cat.empty() || !writeFile(argv[3], cat)) {
                std::fprintf(stderr, "quarnel-cat: cannot write %s\n", argv[3]);
                status = 1;
            }
        }
    } else if (mode == "decode" && argc == 4) {
        // The extra argc test above sends a decode call with options to the usage branch.
        if (!image->initWithImageData(input.data(), static_cast<int>(input.size()), engine::kFmtCat)) {
            std::fprintf(stderr, "quarnel-cat: %s is not a Cat picture\n", argv[2]);
            status = 1;
        } else {
            // Changes the pixels in place, so it must run before the save. PNG stores straight
            // colour: at alpha 128, a stored red of 64 goes back to about 128. The cast makes the
            // pixel count a size_t product instead of an int one.
            quarnel::unpremultiply(image->getData(), static_cast<size_t>(image->getWidth()) * image->getHeight());
            if (!image->saveToFile(argv[3])) {
                std::fprintf(stderr, "quarnel-cat: cannot write %s\n", argv[3]);
                status = 1;
            }
        }
    } else {
        image->release();
        return usage();
    }
    image->release();
    return status;
}
