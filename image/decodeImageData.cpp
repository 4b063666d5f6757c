// Base64 -> inflate -> image -> texture.
#include "image/decodeImageData.h"

#include "engine/base/Base64.h"
#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

#include <cstring>
#include <zlib.h>

namespace quarnel {

namespace {
// A few bytes of text may inflate without end: no picture needs more than this.
constexpr size_t kMaxInflatedBytes = size_t(256) << 20;
} // namespace

// Gathers the output chunk by chunk in `out`, which is emptied first, so a failed call also leaves
// it empty and not with its old content.
bool inflateAny(const unsigned char* data, size_t length, std::vector<unsigned char>& out)
{
    out.clear();
    if (!data || length == 0)
        return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // 15 is the largest window, and adding 32 makes zlib tell a zlib header from a gzip one by
    // itself; headerless deflate data fails.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    unsigned char chunk[64 * 1024];
    int status;
    do {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        // Only the filled part of the chunk is appended. The limit is checked afterwards, so `out`
        // can pass it by at most one 64 KiB chunk before the loop stops.
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        if (out.size() > kMaxInflatedBytes) {
            engine::log(1, "decodeImageData: the inflated picture is larger than %zu bytes", kMaxInflatedBytes);
            status = Z_MEM_ERROR;
            break;
        }
    } while (status != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
    inflateEnd(&stream);
    // A truncated stream uses up its input with Z_OK and never reaches Z_STREAM_END, so the
    // partial output is dropped here.
    if (status != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace quarnel

engine::Texture2D* decodeImageData(const char* data)
{
    if (!data)
        return nullptr;
    std::vector<unsigned char> compressed;
    if (!engine::base64Decode(reinterpret_cast<const unsigned char*>(data), std::strlen(data), compressed) ||
        compressed.empty()) {
        engine::log(1, "image: decodeImageData: no base64 bytes");
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    // A valid stream may hold zero bytes, for which inflateAny returns true; hence the separate
    // test for empty.
    if (!quarnel::inflateAny(compressed.data(), compressed.size(), bytes) || bytes.empty()) {
        engine::log(1, "image: decodeImageData: the data does not inflate");
        return nullptr;
    }
    auto* image = new engine::Image();
    engine::Texture2D* texture = nullptr;
    if (image->initWithImageData(bytes.data(), static_cast<int>(bytes.size()), engine::kFmtUnKnown, 0, 0, 8)) {
        texture = new engine::Texture2D();
        if (!texture->initWithImage(image)) {
            texture->release();
            texture = nullptr;
        }
    }
    // Success and failure both pass here, so the image's first reference is dropped exactly once.
    image->release();
    return texture;
}
