// ezbuffer and the zlib helpers: pass counts, size probes, and the codes for damaged streams.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "io/zlib_helpers.h"

namespace {

// The default seed is constant, so a failing run repeats with the same bytes. Deflate finds next
// to nothing to shorten in them, which is what the second-pass test needs.
std::vector<Bytef> randomBytes(size_t n, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::vector<Bytef> v(n);
    for (Bytef& b : v)
        b = static_cast<Bytef>(rng());
    return v;
}

// Builds repetitive text that compresses well. The number in each phrase is the length so far
// modulo 977: the first phrase says 0 and is 34 characters long, so the second says 34. The loop
// may overshoot, and resize() cuts the result to exactly n bytes.
std::vector<Bytef> textBytes(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "frame " + std::to_string(s.size() % 977) + " of the running animation; ";
    s.resize(n);
    return std::vector<Bytef>(s.begin(), s.end());
}

// What zlib's own compress() makes of the bytes: the reference result.
std::vector<Bytef> zlibCompress(const std::vector<Bytef>& in)
{
    // compressBound() is zlib's worst case, so compress() cannot run out of room here. len goes in
    // as the room and comes back as the bytes used; the later resize drops the unused tail.
    uLongf len = compressBound(static_cast<uLong>(in.size()));
    std::vector<Bytef> out(len);
    EXPECT_EQ(compress(out.data(), &len, in.data(), static_cast<uLong>(in.size())), Z_OK);
    out.resize(len);
    return out;
}

// An ezbuffer viewing bytes it does not own.
struct View {
    // Copies nothing: the vector must outlive the View and keep its storage meanwhile. The
    // const_cast is needed because `data` points to non-const bytes.
    explicit View(const std::vector<Bytef>& v)
    {
        buffer.data = const_cast<Bytef*>(v.data());
        buffer.length = static_cast<int>(v.size());
    }
    // Runs before the member buffer is destroyed, so the buffer has let go of the vector's storage
    // by then; the vector alone frees it.
    ~View() { buffer.Init(); }
    ezbuffer buffer;
};

std::vector<Bytef> contents(const ezbuffer& b)
{
    return std::vector<Bytef>(b.data, b.data + b.length);
}

TEST(Ezbuffer, AllocGrowsOnlyWhenSmallerAndSetsLength)
{
    ezbuffer b;
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.capacity, 0);
    unsigned char* first = b.Alloc(100);
    EXPECT_EQ(b.capacity, 100);
    EXPECT_EQ(b.length, 100);
    EXPECT_EQ(b.Alloc(10), first); // never shrunk
    EXPECT_EQ(b.capacity, 100);
    EXPECT_EQ(b.length, 10);
    b.Alloc(200);
    EXPECT_EQ(b.capacity, 200);
    b.Release();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    b.Release(); // releasing an empty buffer is harmless
}

TEST(ZlibBufferForms, CompressFitsTheFirstPass)
{
    std::vector<Bytef> input = textBytes(50000);
    View in(input);
    ezbuffer out;
    ASSERT_EQ(ezcompress(out, in.buffer), Z_OK);
    EXPECT_EQ(out.capacity, 8192);
    EXPECT_EQ(contents(out), zlibCompress(input));
}

TEST(ZlibBufferForms, CompressNeedsASecondPassOfExactSize)
{
    std::vector<Bytef> input = randomBytes(20000);
    View in(input);
    ezbuffer out;
    ASSERT_EQ(ezcompress(out, in.buffer), Z_OK);
    std::vector<Bytef> expected = zlibCompress(input);
    // Random bytes do not shrink, so 20000 of them overflow the 8192 bytes of the first pass. The
    // second pass then allocates just what is needed, and capacity equals length.
    EXPECT_EQ(out.capacity, static_cast<int>(expected.size()));
    EXPECT_EQ(out.length, static_cast<int>(expected.size()));
    EXPECT_EQ(contents(out), expected);
}

TEST(ZlibBufferForms, UncompressBothPassCounts)
{
    // 8192 is the last size that fits the first pass and 8193 the first that needs a second, so
    // the capacity goes from 8192 to the exact size there.
    for (size_t size : {size_t(100), size_t(8192), size_t(8193), size_t(300000)}) {
        std::vector<Bytef> input = textBytes(size);
        std::vector<Bytef> packed = zlibCompress(input);
        View in(packed);
        ezbuffer out;
        ASSERT_EQ(ezuncompress(out, in.buffer), Z_OK) << size;
        EXPECT_EQ(contents(out), input) << size;
        EXPECT_EQ(out.capacity, size <= 8192 ? 8192 : static_cast<int>(size)) << size;
    }
}

TEST(ZlibBufferForms, CallerSizedOutputIsUsedAsOffered)
{
    std::vector<Bytef> input = textBytes(30000);
    std::vector<Bytef> packed = zlibCompress(input);
    View in(packed);
    ezbuffer out;
    // 30000 is more than the first pass's 8192, so an unchanged pointer afterwards shows that the
    // offered room was used.
    out.Alloc(static_cast<int>(input.size()));
    unsigned char* storage = out.data;
    ASSERT_EQ(ezuncompress(out, in.buffer), Z_OK);
    EXPECT_EQ(out.data, storage);
    EXPECT_EQ(contents(out), input);
}

TEST(ZlibRawForms, SizeProbeWithOneByteOrNoRoom)
{
    std::vector<Bytef> input = textBytes(40000);
    const uLongf expected = static_cast<uLongf>(zlibCompress(input).size());

    Bytef one = 0;
    // size goes in as the room, 1 byte, and comes back as the room needed, although the call
    // reports Z_BUF_ERROR. A caller can thus probe, allocate and call again.
    uLongf size = 1;
    EXPECT_EQ(ezcompress(&one, &size, input.data(), static_cast<uLong>(input.size())), Z_BUF_ERROR);
    EXPECT_EQ(size, expected);

    size = 0;
    EXPECT_EQ(ezcompress(nullptr, &size, input.data(), static_cast<uLong>(input.size())), Z_BUF_ERROR);
    EXPECT_EQ(size, expected);

    std::vector<Bytef> packed = zlibCompress(input);
    size = 0;
    EXPECT_EQ(ezuncompress(nullptr, &size, packed.data(), static_cast<uLong>(packed.size())), Z_BUF_ERROR);
    EXPECT_EQ(size, input.size());

    // An empty result fits in no room.
    std::vector<Bytef> emptyStream = zlibCompress({});
    // Zero room is enough for zero bytes, so this probe gives Z_OK where the ones above give
    // Z_BUF_ERROR.
    size = 0;
    EXPECT_EQ(ezuncompress(nullptr, &size, emptyStream.data(), static_cast<uLong>(emptyStream.size())), Z_OK);
    EXPECT_EQ(size, 0u);
}

TEST(ZlibRawForms, ZeroBytesMakeTheMinimalStream)
{
    Bytef out[64];
    uLongf size = sizeof out;
    ASSERT_EQ(ezcompress(out, &size, reinterpret_cast<const Bytef*>(""), 0), Z_OK);
    const std::vector<Bytef> minimal = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(std::vector<Bytef>(out, out + size), minimal);
}

TEST(ZlibRawForms, DamagedStreams)
{
    std::vector<Bytef> input = textBytes(100000);
    std::vector<Bytef> packed = zlibCompress(input);

    // Truncated: the first pass already wraps through the output, reaches the end of input and
    // stops there; the buffer form does not retry (its storage stays at the first 8192 bytes).
    std::vector<Bytef> truncated(packed.begin(), packed.end() - 10);
    View t(truncated);
    ezbuffer out;
    EXPECT_EQ(ezuncompress(out, t.buffer), Z_DATA_ERROR);
    EXPECT_EQ(out.capacity, 8192);

    // Only the header.
    std::vector<Bytef> headerOnly(packed.begin(), packed.begin() + 2);
    Bytef room[64];
    uLongf size = sizeof room;
    // The input ends before any compressed data. The error leaves size at 64, unlike a probe,
    // which overwrites it.
    EXPECT_EQ(ezuncompress(room, &size, headerOnly.data(), 2), Z_DATA_ERROR);
    EXPECT_EQ(size, sizeof room);

    // Raw deflate data without the zlib header.
    z_stream s{};
    // Negative window bits make zlib write raw deflate, with neither header nor checksum.
    ASSERT_EQ(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<Bytef> raw(deflateBound(&s, 1000));
    std::vector<Bytef> small = textBytes(1000);
    s.next_in = small.data();
    s.avail_in = 1000;
    s.next_out = raw.data();
    s.avail_out = static_cast<uInt>(raw.size());
    ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    raw.resize(s.total_out);
    deflateEnd(&s);
    View r(raw);
    ezbuffer rawOut;
    EXPECT_EQ(ezuncompress(rawOut, r.buffer), Z_DATA_ERROR);

    // A stream that needs a preset dictionary.
    z_stream d{};
    ASSERT_EQ(deflateInit(&d, Z_DEFAULT_COMPRESSION), Z_OK);
    const char dict[] = "running animation frame";
    // The dictionary must be set before the first deflate() call. The `- 1` leaves out the
    // string's terminating zero.
    ASSERT_EQ(deflateSetDictionary(&d, reinterpret_cast<const Bytef*>(dict), sizeof dict - 1), Z_OK);
    std::vector<Bytef> withDict(deflateBound(&d, 1000));
    d.next_in = small.data();
    d.avail_in = 1000;
    d.next_out = withDict.data();
    d.avail_out = static_cast<uInt>(withDict.size());
    ASSERT_EQ(deflate(&d, Z_FINISH), Z_STREAM_END);
    withDict.resize(d.total_out);
    deflateEnd(&d);
    View w(withDict);
    ezbuffer dictOut;
    // zlib's inflate() answers such a stream with Z_NEED_DICT; the helper's caller gets
    // Z_DATA_ERROR instead.
    EXPECT_EQ(ezuncompress(dictOut, w.buffer), Z_DATA_ERROR);

    // A flipped byte inside the deflate data.
    std::vector<Bytef> corrupt = packed;
    // Flips all eight bits of the middle byte. Which error results depends on where the damage
    // lands, so the check is only that the result is not Z_OK.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    View c(corrupt);
    ezbuffer corruptOut;
    EXPECT_NE(ezuncompress(corruptOut, c.buffer), Z_OK);
}

} // namespace
