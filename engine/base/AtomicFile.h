// A file written under a temporary name beside its final path and moved over that path only once
// it is complete and on disk: a reader, a crash or a full disk never meets a half-written file, and
// the file it replaces stays whole until then. Any thread; one object per thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace engine {

class AtomicFile {
public:
    // Creates the temporary file in the folder of `path` (mode 0666 under the process's file
    // creation mask, as a plain open would create it). isOpen() tells whether that worked.
    explicit AtomicFile(std::string path);
    // Discards the temporary file unless commit() moved it into place.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The temporary file's descriptor, for writers that seek.
    int fd() const { return fd_; }

    // Writes all of `size` bytes (retrying short writes). False on any error (a full disk).
    bool write(const void* data, size_t size);

    // When the data is flushed to disk before the rename. Always: no crash or power loss can leave
    // the path empty or short. WhenReplacing: only when the rename replaces a file (whose content
    // is at stake); a new file is renamed at once, for a caller that writes many and flushes them
    // all with syncFileSystem() before it reports them written (one flush instead of one a file).
    enum class Flush { Always, WhenReplacing };

    // Flushes the data to disk as `flush` says (never for a file that nothing was written to),
    // closes the file and renames it over the final path; with `syncFolder`, the folder's entry is
    // flushed too. False when any step failed: the temporary file is then removed and the final
    // path untouched.
    bool commit(Flush flush = Flush::Always, bool syncFolder = false);
    // Closes and removes the temporary file.
    void discard();

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    bool written_ = false;
};

// The folder part of `path` ("." for a bare name).
std::string folderOfPath(const std::string& path);

// Flushes a folder's entries to disk (what renames and creations in it changed). False on error.
bool syncFolder(const std::string& folder);

// Flushes everything written to the file system that holds `path` (data, new names, folders) in one
// call (syncfs). False on error.
bool syncFileSystem(const std::string& path);

} // namespace engine
