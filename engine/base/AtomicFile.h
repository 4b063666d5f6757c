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

    // Flushes the data to disk (fsync; skipped for a file that nothing was written to), closes the
    // file and renames it over the final path; with `syncFolder`, the folder's entry is flushed too.
    // False when any step failed: the temporary file is then removed and the final path untouched.
    bool commit(bool syncFolder = false);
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

} // namespace engine
