// Entry-name rules shared by the zip and 7z extractors.
#include "io/archive_names.h"

namespace archive_names {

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
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        std::size_t extra = 0;
        unsigned min = 0;
        unsigned cp = lead;
        if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; min = 0x80; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; cp = lead & 0x0F; min = 0x800; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; cp = lead & 0x07; min = 0x10000; }
        bool wellFormed = lead < 0x80 || extra > 0;
        if (extra > 0) {
            for (std::size_t k = 1; wellFormed && k <= extra; ++k) {
                if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                    wellFormed = false;
                else
                    cp = (cp << 6) | (s[i + k] & 0x3F);
            }
            if (wellFormed && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                wellFormed = false;
        }
        if (!wellFormed) {
            ++units;
            ++i;
            continue;
        }
        units += cp > 0xFFFF ? 2 : 1;
        i += extra + 1;
    }
    return units;
}

} // namespace archive_names
