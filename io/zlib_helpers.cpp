// zlib helpers: one pass over the offered room, wrapping when it runs out so that the full result
// size is known, and at most one more pass (buffer forms) into storage of exactly that size.
#include "io/zlib_helpers.h"

#include <climits>

unsigned char* ezbuffer::Alloc(int size)
{
    if (capacity < size) {
        Release();
        data = new unsigned char[size];
        capacity = size;
    }
    length = size;
    return data;
}

void ezbuffer::Release()
{
    if (data)
        delete[] data;
    Init();
}

namespace {

// Once the caller's room is used up, the remaining passes only count output. They wrap over this
// scratch area instead of the caller's (possibly one-byte) room, so a size probe costs about as
// much as one real pass; what `dest` holds after an overflow is unspecified either way.
constexpr uInt kScratchSize = 16384;

enum class Direction { Compress, Uncompress };

// The shared loop of both raw forms, over a stream whose input is already set up. inflate with
// Z_FINISH reports a full output room as Z_BUF_ERROR (never Z_OK); both are taken as "room used".
template <Direction D>
int runPasses(z_stream& stream, Bytef* dest, uLongf* destLen)
{
    Bytef scratch[kScratchSize];
    const uLong offered = *destLen;
    int passes = 0;
    Bytef* out = dest;
    uInt room = static_cast<uInt>(offered > UINT_MAX ? UINT_MAX : offered);
    const bool probing = !dest || room == 0;
    if (probing) {
        // No room at all: count the output in the scratch area, as a probe.
        out = scratch;
        room = kScratchSize;
    }
    for (;;) {
        stream.next_out = out;
        stream.avail_out = room;
        int rc;
        if constexpr (D == Direction::Compress) {
            rc = deflate(&stream, Z_FINISH);
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK) {
                deflateEnd(&stream);
                return rc;
            }
        } else {
            rc = inflate(&stream, Z_FINISH);
            if (rc == Z_STREAM_END)
                break;
            if (rc == Z_NEED_DICT) {
                inflateEnd(&stream);
                return Z_DATA_ERROR; // preset dictionaries are not supported
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                inflateEnd(&stream);
                return rc;
            }
            if (stream.avail_in == 0) {
                inflateEnd(&stream); // input used up before the end of the stream: truncated
                return Z_DATA_ERROR;
            }
        }
        ++passes;
        if (stream.avail_out != 0)
            break;
        out = scratch;
        room = kScratchSize;
    }
    // Sizes are measured from the start of the stream, not of the current pass.
    const uLong total = stream.total_out;
    int endRc = D == Direction::Compress ? deflateEnd(&stream) : inflateEnd(&stream);
    if (probing)
        passes = total == 0 ? 0 : 1; // only an empty result fits in no room
    *destLen = total;
    if (endRc != Z_OK)
        return endRc;
    return passes == 0 ? Z_OK : Z_BUF_ERROR;
}

void setInput(z_stream& stream, const Bytef* source, uLong sourceLen)
{
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceLen);
}

template <int (*Raw)(Bytef*, uLongf*, const Bytef*, uLong)>
int bufferForm(ezbuffer& out, const ezbuffer& in)
{
    if (out.length == 0)
        out.Alloc(8192);
    const Bytef* source = in.data;
    const uLong sourceLen = in.length > 0 ? static_cast<uLong>(in.length) : 0;
    uLongf size = static_cast<uLongf>(out.length);
    int rc = Raw(out.data, &size, source, sourceLen);
    if (rc == Z_BUF_ERROR) {
        if (size > static_cast<uLongf>(INT_MAX))
            return Z_MEM_ERROR; // the buffer's 32-bit length cannot describe the result
        out.Alloc(static_cast<int>(size));
        rc = Raw(out.data, &size, source, sourceLen);
    }
    out.length = static_cast<int>(size);
    return rc;
}

} // namespace

int ezcompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen)
{
    if (sourceLen > UINT_MAX)
        return Z_BUF_ERROR; // beyond one zlib input pass
    z_stream stream;
    setInput(stream, source, sourceLen);
    int rc = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        return rc;
    return runPasses<Direction::Compress>(stream, dest, destLen);
}

int ezuncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen)
{
    if (sourceLen > UINT_MAX)
        return Z_BUF_ERROR;
    z_stream stream;
    setInput(stream, source, sourceLen);
    int rc = inflateInit(&stream);
    if (rc != Z_OK)
        return rc;
    return runPasses<Direction::Uncompress>(stream, dest, destLen);
}

int ezcompress(ezbuffer& out, const ezbuffer& in)
{
    return bufferForm<static_cast<int (*)(Bytef*, uLongf*, const Bytef*, uLong)>(ezcompress)>(out, in);
}

int ezuncompress(ezbuffer& out, const ezbuffer& in)
{
    return bufferForm<static_cast<int (*)(Bytef*, uLongf*, const Bytef*, uLong)>(ezuncompress)>(out, in);
}
