// 7z extraction through libarchive's 7z reader (LZMA, LZMA2, PPMd, BCJ filters, solid blocks).
#include "io/archive_7z.h"

#include "io/archive_names.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kReadBlockSize = 64 * 1024;

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A new file at `path`; a link already lying there is not followed (the open fails).
int createFile(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
}

// Streams the current entry's data into a new file at `path`. A file left incomplete by a decoding
// error is removed, so a failed entry leaves nothing behind.
bool writeEntry(struct archive* reader, const std::string& path)
{
    const int fd = createFile(path);
    if (fd < 0)
        return false;
    bool ok = true;
    la_int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // A warning here is a checksum mismatch: the bytes are wrong.
        if (r != ARCHIVE_OK) {
            ok = false;
            break;
        }
        if (offset != position && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            ok = false;
            break;
        }
        if (!writeAll(fd, block, size)) {
            ok = false;
            break;
        }
        position = offset + static_cast<la_int64_t>(size);
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

// mkdir of each folder on the way to `name` under dest ("a/b/c" makes dest/a and dest/a/b).
// Failures are left to the creation of the entry itself to notice.
void createParents(const std::string& dest, const std::string& name)
{
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string folder = dest + "/" + name.substr(0, slash);
        ::mkdir(folder.c_str(), 0777);
    }
}

// libarchive turns the archive's UTF-16 names into the calling thread's character set. While this
// guard lives, that is UTF-8 on this thread only, whatever the process locale is.
class Utf8NamesOnThisThread {
public:
    Utf8NamesOnThisThread()
    {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (utf8 != static_cast<locale_t>(0))
            previous_ = ::uselocale(utf8);
    }
    ~Utf8NamesOnThisThread()
    {
        if (previous_ != static_cast<locale_t>(0))
            ::uselocale(previous_);
    }
    Utf8NamesOnThisThread(const Utf8NamesOnThisThread&) = delete;
    Utf8NamesOnThisThread& operator=(const Utf8NamesOnThisThread&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

// The target of a link entry (symbolic or hard), as the archive stores it; null for other entries.
// The reader has taken a symbolic link's data as its target already.
const char* linkTarget(struct archive_entry* entry)
{
    if (const char* target = archive_entry_symlink(entry))
        return target;
    if (const char* target = archive_entry_hardlink(entry))
        return target;
    return archive_entry_filetype(entry) == AE_IFLNK ? "" : nullptr;
}

// A link entry becomes a regular file holding the link's target text, as zip extraction writes it:
// nothing on disk ever points elsewhere.
bool writeLinkAsFile(const std::string& path, const char* target)
{
    const int fd = createFile(path);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, target, std::strlen(target));
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

} // namespace

int decode7zFile(const char* src, const char* dest)
{
    if (src == nullptr || dest == nullptr)
        return 0;
    const std::string destPath(dest);
    if (archive_names::utf16Length(destPath) >= archive_names::kBufferSize)
        return 0;

    Utf8NamesOnThisThread utf8Names;
    struct archive* reader = archive_read_new();
    if (reader == nullptr)
        return 0;
    archive_read_support_format_7zip(reader);
    if (archive_read_open_filename(reader, src, kReadBlockSize) != ARCHIVE_OK) {
        archive_read_free(reader);
        return 0;
    }

    bool ok = true;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(reader, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // A warning may only concern metadata; a name that did not convert is caught below.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            ok = false;
            break;
        }
        const char* utf8Name = archive_entry_pathname_utf8(entry);
        if (utf8Name == nullptr) {
            ok = false;
            break;
        }
        const std::string name(utf8Name);
        const std::string fullPath = destPath + "/" + name;
        if (!archive_names::isSafeEntryName(name) ||
            archive_names::utf16Length(fullPath) >= archive_names::kBufferSize) {
            ok = false;
            break;
        }
        createParents(destPath, name);
        if (const char* target = linkTarget(entry)) {
            if (!writeLinkAsFile(fullPath, target)) {
                ok = false;
                break;
            }
            continue;
        }
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            ::mkdir(fullPath.c_str(), 0777);
            continue;
        }
        if (!writeEntry(reader, fullPath)) {
            ok = false;
            break;
        }
    }
    archive_read_free(reader);
    return ok ? 1 : 0;
}
