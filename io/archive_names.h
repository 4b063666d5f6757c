// Rules for the entry names of archives being extracted: which names may be written under a
// destination, and how long a path is in the UTF-16 units that the fixed path buffers count.
#pragma once

#include <cstddef>
#include <string>

namespace archive_names {

// Capacity of the fixed name and path buffers, terminating zero included: a zip entry name holds at
// most 255 bytes, a 7z destination or joined path at most 255 UTF-16 units.
constexpr std::size_t kBufferSize = 256;

// False for a name that could leave the destination: an absolute name (leading "/") or one with a
// ".." component. The empty name is safe (it names the destination itself).
bool isSafeEntryName(const char* name, std::size_t length);
inline bool isSafeEntryName(const std::string& name) { return isSafeEntryName(name.data(), name.size()); }

// The number of UTF-16 code units of a UTF-8 text as the codec converts it: 2 for a code point
// above U+FFFF, 1 for any other code point, and 1 for each byte that is not part of a well-formed
// sequence (it becomes U+FFFD).
std::size_t utf16Length(const std::string& utf8);

} // namespace archive_names
