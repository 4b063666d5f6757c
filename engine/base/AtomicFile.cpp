// Temporary file, fsync, rename.
#include "engine/base/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {

namespace {

// Temporary names are short (a final name may already be as long as the system allows) and unique
// within the process; a name left by an earlier process of the same id is skipped.
std::atomic<unsigned long> gTemporaryCounter{0};
constexpr int kNameAttempts = 64;

} // namespace

std::string folderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool syncFileSystem(const std::string& path)
{
#ifdef SYS_syncfs
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The system call itself: not every C library of the devices declares a wrapper.
    const bool ok = ::syscall(SYS_syncfs, fd) == 0;
    ::close(fd);
    return ok;
#else
    // No per-file-system flush (the web's file system): flush everything.
    (void)path;
    ::sync();
    return true;
#endif
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path))
{
    const size_t slash = path_.rfind('/');
    const std::string prefix = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) +
                               ".quarnel-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        temporary_ = prefix + std::to_string(gTemporaryCounter.fetch_add(1)) + ".part";
        // 0666: the kernel applies the file creation mask, as for any file the process creates.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        temporary_.clear();
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::write(const void* data, size_t size)
{
    if (fd_ < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written_ = true;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::commit(Flush flush, bool syncFolderToo)
{
    if (fd_ < 0)
        return false;
    // Data first, then the name: after a power loss the path holds the old file or the new one.
    struct stat st;
    const bool flushNow = written_ && (flush == Flush::Always || ::lstat(path_.c_str(), &st) == 0);
    bool ok = !flushNow || ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && std::rename(temporary_.c_str(), path_.c_str()) == 0) {
        temporary_.clear();
        if (syncFolderToo)
            syncFolder(folderOfPath(path_));
        return true;
    }
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}

void AtomicFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace engine
