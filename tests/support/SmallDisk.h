// A folder in which writing runs out of room after about `bytes`, for full-disk cases. Where this
// process may mount (root, as on the test machines), it is a tmpfs of that size, mounted in a mount
// namespace of the calling thread's own, so nothing outside the test ever sees it. Elsewhere it is
// the process's file-size limit (RLIMIT_FSIZE, the shell's `ulimit -f`) with SIGXFSZ ignored: a
// write past the limit then fails with EFBIG, as one on a full disk fails with ENOSPC.
// The calling thread must do the writing (a worker may not see the mount).
#pragma once

#include <csignal>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>

namespace quarnel_test {

class SmallDisk {
public:
    enum class Kind { Tmpfs, FileSizeLimit };

    SmallDisk(const std::string& folder, size_t bytes) : folder_(folder)
    {
        const std::string options = "size=" + std::to_string(bytes);
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            kind_ = Kind::Tmpfs;
            return;
        }
        kind_ = Kind::FileSizeLimit;
        ::getrlimit(RLIMIT_FSIZE, &previousLimit_);
        struct rlimit limit = previousLimit_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~SmallDisk()
    {
        if (kind_ == Kind::Tmpfs) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
            std::signal(SIGXFSZ, previousHandler_);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    Kind kind() const { return kind_; }
    const char* name() const { return kind_ == Kind::Tmpfs ? "tmpfs" : "file-size limit"; }

private:
    std::string folder_;
    Kind kind_ = Kind::FileSizeLimit;
    struct rlimit previousLimit_ {};
    void (*previousHandler_)(int) = SIG_DFL;
};

} // namespace quarnel_test
