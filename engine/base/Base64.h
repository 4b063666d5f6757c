// The standard Base64 decoder (RFC 4648 alphabet, '=' padding). Any thread.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

// Decodes `length` characters of `in`. Whitespace is skipped; decoding stops at the first '='.
// Returns false (and leaves `out` empty) on any other character outside the alphabet or on a
// dangling single character.
bool base64Decode(const unsigned char* in, size_t length, std::vector<unsigned char>& out);

// The same with a new[] buffer that the caller releases with delete[]; returns the decoded
// length, 0 (and *out null) on failure or when nothing was decoded.
int base64Decode(const unsigned char* in, unsigned int length, unsigned char** out);

} // namespace engine
