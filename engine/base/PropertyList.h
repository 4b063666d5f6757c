// XML property lists read into engine containers: <dict> becomes a Dictionary, <array> an Array,
// and every scalar (<string>, <integer>, <real>, <date>, <data>) a String of its text; <true/> and
// <false/> become the strings "true" and "false". The reading functions touch no shared state, so
// the thread-safe entries may run on a worker thread (objects made there are handed over to the
// game thread whole, never shared while in use).
#pragma once

#include <cstddef>

namespace engine {

class Array;
class Dictionary;

class PropertyList {
public:
    // Game thread: the file name is resolved through the file utilities; the result is
    // autoreleased. Null when the file is missing, is not a property list or its root is not a
    // dictionary (an array, for arrayWithContentsOfFile).
    static Dictionary* dictionaryWithContentsOfFile(const char* path);
    static Array* arrayWithContentsOfFile(const char* path);

    // Any thread: `fullPath` is read as it is; the result carries one reference that the
    // caller releases (it is not autoreleased: worker threads have no autorelease pool).
    static Dictionary* dictionaryWithContentsOfFileThreadSafe(const char* fullPath);

    // From bytes in memory; one reference for the caller. Any thread.
    static Dictionary* newDictionaryWithData(const char* data, size_t length);
    static Array* newArrayWithData(const char* data, size_t length);
};

} // namespace engine
