// 7z extraction through libarchive's 7z reader (LZMA, LZMA2, PPMd, BCJ filters, solid blocks).
#include "io/archive_7z.h"

#include "engine/base/AtomicFile.h"
#include "io/archive_names.h"

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kReadBlockSize = 64 * 1024;

// Streams the current entry's data into `path`: into a temporary file beside it, moved over the
// path once the whole entry decoded (and, when it replaces a file, reached the disk; new files are
// flushed all at once at the end). A decoding or write error (a full disk)
// leaves what was at the path before, and no temporary file.
bool writeEntry(struct archive* reader, const std::string& path)
{
    engine::AtomicFile out(path);
    if (!out.isOpen())
        return false;
    la_int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // A warning here is a checksum mismatch: the bytes are wrong.
        if (r != ARCHIVE_OK)
            return false;
        if (offset != position && ::lseek(out.fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
            return false;
        if (!out.write(block, size))
            return false;
        position = offset + static_cast<la_int64_t>(size);
    }
    return out.commit(engine::AtomicFile::Flush::WhenReplacing);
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
    engine::AtomicFile out(path);
    return out.write(target, std::strlen(target)) && out.commit(engine::AtomicFile::Flush::WhenReplacing);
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
    // One flush of the file system for every new file, folder and name (see the zip extraction).
    if (ok)
        engine::syncFileSystem(destPath);
    archive_read_free(reader);
    return ok ? 1 : 0;
}
