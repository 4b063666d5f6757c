// The archive extraction service: zip and 7z archives unpacked into a folder, either at once on the
// calling thread or on a pool of worker threads with each result handed to a Lua function on the
// game thread, one result per frame.
#pragma once

#include "engine/base/Object.h"
#include "io/archive_7z.h"

#include <string>

class XCompress : public engine::Object {
public:
    XCompress();
    ~XCompress() override;

    // The shared instance, made on first use and kept for the process.
    static XCompress* getInstance();

    // Extracts `src` into `dest` (created first, one level) by the archive's first two bytes: "PK"
    // for zip, "7z" for 7z; anything else fails. With deleteSource, src is removed afterwards
    // whatever the outcome. True when the archive was recognised and fully extracted. Any thread.
    bool unCompressFile(const std::string& src, const std::string& dest, bool deleteSource);

    // Zip extraction: each entry goes to dest followed directly by its name, so dest ends with "/".
    // Folders are made only from the archive's directory entries. Names of 256 bytes or more,
    // absolute names and names with a ".." component end the extraction. Any thread.
    bool unCompressZipFile(const std::string& src, const std::string& dest);

    // Queues an extraction on the worker pool (started on the first job). `handler` is a Lua
    // callback handle; the service owns it from now on, calls it once on the game thread with
    // (src, dest, result) and then removes it. The delivery belongs to the shared instance, so the
    // object this is called on may be destroyed while the job is pending. Game thread only.
    void unCompressFileAsync(const std::string& src, const std::string& dest, bool deleteSource, int handler);

    // Per-frame delivery while jobs are pending, scheduled on the shared instance by
    // unCompressFileAsync: hands at most one finished job to its handler, and stops the pool after
    // the last one. Game thread only.
    void unCompressFileAsyncCallback(float dt);

    // Forgets every asynchronous extraction under way (a game restarted in place): no handler of a
    // job queued so far is called, and the handles are released here. The workers still extract
    // what was queued, then end; the next job starts a fresh pool. Game thread only.
    static void cancelAsync();

    // Workers to start: processors - 1, at least 1.
    int mThreadCount;
};
