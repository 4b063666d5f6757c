// The two encodings of a skeleton file, XML and JSON, read into a SkeletonDef. Both refuse what
// is malformed and skip, with a warning in the result, what is hostile: bones with missing or
// cyclic parents, lengths out of range, keyframes out of order, counts past the limits. Touches no
// engine object or shared state, so it may run on any thread.
#pragma once

#include "armature/ArmatureDefs.h"

#include <cstddef>
#include <string>

namespace armature {

// False (and a reason in `error`) when the text is not a document of the encoding at all; what a
// document holds that cannot be used is skipped with a warning in out.warnings.
bool parseSkeletonXml(const char* data, size_t size, SkeletonDef& out, std::string& error);
bool parseSkeletonJson(const char* data, size_t size, SkeletonDef& out, std::string& error);
// Picks the encoding by the first non-blank byte ('<' XML, '{' JSON).
bool parseSkeleton(const char* data, size_t size, SkeletonDef& out, std::string& error);

} // namespace armature
