// The `decodeImageData` entry: Base64 text of a zlib- or gzip-compressed PNG or JPEG, straight to
// a texture. Game thread with the GL context current.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {
class Texture2D;
}

// Returns a new texture with one reference, owned by the caller; null when the text, the inflate
// or the picture yields nothing.
engine::Texture2D* decodeImageData(const char* data);

namespace quarnel {
// The inflate step on its own (zlib or gzip header): false on a stream that does not end cleanly.
bool inflateAny(const unsigned char* data, size_t length, std::vector<unsigned char>& out);
}
