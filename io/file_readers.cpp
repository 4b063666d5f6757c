// File readers over the engine's file utilities; zip members through minizip over a memory block.
#include "io/file_readers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

unsigned char* readFile2(const char* path, unsigned long& size)
{
    engine::FileUtils& files = engine::FileUtils::getInstance();
    std::string fullPath = files.fullPathForFilename(path ? path : "");
    unsigned char* data = files.getFileData(fullPath.c_str(), "rb", &size);
    engine::log(1, "read filepath:%s, readed:%d", fullPath.c_str(), static_cast<int>(size));
    return data;
}

unsigned char* readDataFromZip(const char* zipPath, const char* name, unsigned long* size)
{
    unsigned long zipSize = 0;
    unsigned char* zipData = readFile2(zipPath, zipSize);
    unsigned char* member = getFileDataFromZip(zipData, name, zipSize, size);
    delete[] zipData;
    return member;
}

namespace {

// minizip file functions over a read-only memory block. The "file name" handed to unzOpen2_64 is
// ignored: the block is the opaque pointer.
struct MemoryFile {
    const unsigned char* data;
    ZPOS64_T size;
    ZPOS64_T pos;
};

voidpf ZCALLBACK memOpen(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    static_cast<MemoryFile*>(opaque)->pos = 0;
    return opaque;
}

uLong ZCALLBACK memRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* f = static_cast<MemoryFile*>(stream);
    ZPOS64_T left = f->pos < f->size ? f->size - f->pos : 0;
    uLong n = size < left ? size : static_cast<uLong>(left);
    std::memcpy(buf, f->data + f->pos, n);
    f->pos += n;
    return n;
}

uLong ZCALLBACK memWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream)
{
    return static_cast<MemoryFile*>(stream)->pos;
}

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* f = static_cast<MemoryFile*>(stream);
    ZPOS64_T base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = f->size; break;
    default: return -1;
    }
    // Offsets arrive as unsigned; a relative move backwards wraps, which the sum undoes.
    ZPOS64_T target = base + offset;
    if (target > f->size)
        return -1;
    f->pos = target;
    return 0;
}

int ZCALLBACK memClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK memError(voidpf, voidpf)
{
    return 0;
}

// Deflate cannot expand data by more than about 1032:1, and a stored member is its own size. A
// larger recorded size belongs to a damaged header; refusing it avoids a huge allocation.
bool plausibleSize(const unz_file_info64& info)
{
    const ZPOS64_T limit = info.compression_method == 0 ? info.compressed_size
                                                          : info.compressed_size * 1032 + 1024;
    return info.uncompressed_size <= limit && info.uncompressed_size < 0x7FFFFFFF;
}

} // namespace

unsigned char* getFileDataFromZip(const unsigned char* zipData, const char* name, unsigned long zipSize,
                                  unsigned long* size)
{
    if (size)
        *size = 0;
    if (!zipData || !name || !size)
        return nullptr;

    MemoryFile file{zipData, zipSize, 0};
    zlib_filefunc64_def funcs{memOpen, memRead, memWrite, memTell, memSeek, memClose, memError, &file};
    unzFile zip = unzOpen2_64("", &funcs);
    if (!zip)
        return nullptr;

    unsigned char* result = nullptr;
    char memberName[260];
    unz_file_info64 info;
    if (unzLocateFile(zip, name, 1) == UNZ_OK &&
        unzGetCurrentFileInfo64(zip, &info, memberName, sizeof memberName, nullptr, 0, nullptr, 0) == UNZ_OK &&
        plausibleSize(info) && unzOpenCurrentFilePassword(zip, nullptr) == UNZ_OK) {
        const unsigned length = static_cast<unsigned>(info.uncompressed_size);
        unsigned char* data = new unsigned char[length + 1];
        int got = unzReadCurrentFile(zip, data, length);
        // Closing checks the CRC once the whole member has been read.
        int closeRc = unzCloseCurrentFile(zip);
        if (got >= 0 && static_cast<unsigned>(got) == length && closeRc == UNZ_OK) {
            data[length] = 0;
            *size = length;
            result = data;
        } else {
            delete[] data;
        }
    }
    unzClose(zip);
    return result;
}

void writeFile(const char* path, const char* data, int length)
{
    if (!path)
        return;
    FILE* file = std::fopen(path, "w");
    if (!file)
        return;
    if (length > 0 && data)
        std::fwrite(data, 1, static_cast<size_t>(length), file);
    std::fclose(file);
}

void writeFileClamped(const char* path, const char* data, size_t available, int length)
{
    if (length > 0 && static_cast<size_t>(length) > available)
        length = static_cast<int>(available);
    writeFile(path, data, length);
}

bool createDirectory(const char* path)
{
    if (!path)
        return false;
    // 0777 under the process's file creation mask, which the kernel applies to this call alone:
    // the mask is process-wide, and clearing it here would widen what other threads create meanwhile.
    const int rc = ::mkdir(path, 0777);
    return rc == 0 || errno == EEXIST;
}

bool isPathExists(const char* path)
{
    return path && ::access(path, F_OK) == 0;
}
