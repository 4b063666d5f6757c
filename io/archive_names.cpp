// Entry-name rules shared by the zip and 7z extractors.
#include "io/archive_names.h"

#include "util/utf_codec.h"

namespace archive_names {

// Splits the name at each slash and refuses a leading slash or a component of exactly two dots, so
// "a/../b" fails while "a/..b" passes; measuring a path is left to the codec.
bool isSafeEntryName(const char* name, std::size_t length)
{
    if (length > 0 && name[0] == '/')
        return false;
    std::size_t start = 0;
    while (start <= length) {
        std::size_t end = start;
        while (end < length && name[end] != '/')
            ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

std::size_t utf16Length(const std::string& utf8)
{
    return utf::utf16Length(utf8);
}

} // namespace archive_names
