// Fuzzes ezuncompress on arbitrary bytes: no crash or over-read; a success must match zlib's own
// inflater byte for byte; a size probe must report what the buffer form then produces; and
// compressing the input must round-trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/zlib_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the room offered to the raw form (0..255 bytes).
    const uLongf room = data[0];
    const Bytef* source = data + 1;
    const uLong sourceLen = static_cast<uLong>(size - 1);

    std::vector<Bytef> small(room ? room : 1);
    uLongf smallLen = room;
    int rawRc = ezuncompress(room ? small.data() : nullptr, &smallLen, source, sourceLen);

    ezbuffer in;
    in.data = const_cast<Bytef*>(source);
    in.length = static_cast<int>(sourceLen);
    ezbuffer out;
    int bufRc = ezuncompress(out, in);
    in.Init(); // not ours to free

    if (rawRc == Z_OK || rawRc == Z_BUF_ERROR) {
        // The stream is sound: the buffer form succeeds with the size the raw call reported.
        if (bufRc != Z_OK || static_cast<uLongf>(out.length) != smallLen)
            std::abort();
        if (rawRc == Z_OK && (smallLen > room || std::memcmp(small.data(), out.data, smallLen) != 0))
            std::abort();
        std::vector<Bytef> reference(smallLen ? smallLen : 1);
        uLongf refLen = smallLen;
        uLong consumed = sourceLen;
        if (uncompress2(reference.data(), &refLen, source, &consumed) != Z_OK || refLen != smallLen ||
            std::memcmp(reference.data(), out.data, refLen) != 0)
            std::abort();
    } else if (bufRc == Z_OK) {
        std::abort(); // a stream that fails in one form cannot succeed in the other
    }

    // Round trip of the raw input through both buffer forms.
    ezbuffer plain;
    plain.data = const_cast<Bytef*>(data);
    plain.length = static_cast<int>(size);
    ezbuffer packed, unpacked;
    if (ezcompress(packed, plain) != Z_OK || ezuncompress(unpacked, packed) != Z_OK ||
        unpacked.length != plain.length || std::memcmp(unpacked.data, data, size) != 0)
        std::abort();
    plain.Init();
    return 0;
}
