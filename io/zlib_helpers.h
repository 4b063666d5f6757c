// A growable byte buffer and zlib-format compression and decompression of whole memory blocks.
// No state between calls; any thread. Failures are the returned zlib status codes.
#pragma once

#include <zlib.h>

// A plain byte buffer. `length` is the number of meaningful bytes; before a compression or
// decompression call writes into it, it is the number of bytes offered for output. Storage is
// never shrunk, and is freed by Release() or on destruction.
struct ezbuffer {
    unsigned char* data;
    int length;
    int capacity;

    ezbuffer() { Init(); }
    ~ezbuffer() { Release(); }
    ezbuffer(const ezbuffer&) = delete;
    ezbuffer& operator=(const ezbuffer&) = delete;

    // Empty state, freeing nothing.
    void Init()
    {
        data = nullptr;
        length = 0;
        capacity = 0;
    }
    // Grows the storage to exactly `size` bytes when it is smaller (old contents are dropped), and
    // sets `length` to `size`. Returns `data`.
    unsigned char* Alloc(int size);
    void Release();
};

// Raw forms, shaped like zlib's compress(). `*destLen` is the room offered at `dest`. On success
// (Z_OK) `dest` holds the whole result and `*destLen` is its size. When the room is too small the
// result is Z_BUF_ERROR, `dest` holds nothing useful and `*destLen` is the exact size needed, so a
// call with one byte (or no room at all) is a size probe. Other zlib codes leave `*destLen` as it
// was (Z_DATA_ERROR also for a truncated stream or one that needs a preset dictionary).
int ezcompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen);
int ezuncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen);

// Buffer forms: the first `in.length` bytes of `in.data` into `out`. An `out` with length 0 is
// offered 8192 bytes; otherwise `out.length` bytes of its storage. A result that does not fit is
// made again once, into storage of exactly the needed size. On success `out.length` is the size.
int ezcompress(ezbuffer& out, const ezbuffer& in);
int ezuncompress(ezbuffer& out, const ezbuffer& in);
