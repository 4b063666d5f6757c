// The extraction service: zip through minizip, 7z through decode7zFile, and the worker pool whose
// results the game thread hands to Lua one per frame.
#include "io/XCompress.h"

#include "engine/actions/Scheduler.h"
#include "engine/base/AtomicFile.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptCallback.h"
#include "engine/base/System.h"
#include "io/archive_names.h"
#include "io/file_readers.h"
#include "util/Trace.h"
#include "util/Worker.h"

#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>
#include <cstring>
#include <map>

namespace {

XCompress* gCompressInstance = nullptr;

// One queued extraction, as the game thread keeps it until its result is delivered: the worker
// sees only the paths and the flag, so the handler is released on the game thread.
struct _AsyncStruct {
    std::string srcPath;
    std::string destPath;
    bool deleteSource;
    engine::ScriptCallback handler;
    bool result;
};

// Shared state of the asynchronous service, process-wide and never destroyed (workers may still be
// extracting when the process exits). The service runs exactly while sRunning is set: the workers
// hold the request queue, sResults brings finished extractions back. sRunning, sPendingCount and
// the tasks belong to the game thread.
util::Worker& sWorkers = *new util::Worker();
util::ResultQueue& sResults = *new util::ResultQueue();
std::map<unsigned, _AsyncStruct>& sTasks = *new std::map<unsigned, _AsyncStruct>(); // by id, until delivered
unsigned sNextTask = 1;
bool sRunning = false;
int sPendingCount = 0;

constexpr unsigned kCopyBufferSize = 1024;

void startService(int threadCount)
{
    // Workers extract through the shared instance: make it here, before any of them exists.
    XCompress::getInstance();
    sWorkers.join(); // the threads of a cancelled round, if they still run
    sWorkers.setName("archive worker");
    const int started = sWorkers.start(threadCount);
    // Fewer workers then; with none at all, jobs run on the game thread (see unCompressFileAsync).
    if (started < threadCount)
        engine::log(1, "XCompress: cannot start a worker thread (%d of %d running)", started, threadCount);
    sRunning = true;
}

// Called once nothing is pending, so every worker is idle or about to be.
void stopService()
{
    sWorkers.join();
    sRunning = false;
}

// The game thread's part of one extraction: the handler (made for this one call, it goes with the
// task) and, after the last one, the pool's stop.
void deliverTask(unsigned id, bool result)
{
    auto found = sTasks.find(id);
    if (found == sTasks.end())
        return;
    _AsyncStruct task = std::move(found->second);
    sTasks.erase(found);
    task.result = result;
    task.handler.call({engine::ScriptArg::string(task.srcPath.data(), task.srcPath.size()),
                       engine::ScriptArg::string(task.destPath.data(), task.destPath.size()), task.result});
    --sPendingCount;
    if (sPendingCount == 0) {
        stopService();
        engine::Scheduler::getInstance()->unscheduleSelector(
            schedule_selector(XCompress::unCompressFileAsyncCallback), XCompress::getInstance());
    }
}

bool endsWithSlash(const char* name)
{
    const size_t length = std::strlen(name);
    return length > 0 && name[length - 1] == '/';
}

// Copies the open current entry into the temporary file through the fixed buffer.
bool copyCurrentEntry(unzFile zip, const char* entryName, engine::AtomicFile& out)
{
    char buffer[kCopyBufferSize];
    for (;;) {
        const int count = unzReadCurrentFile(zip, buffer, kCopyBufferSize);
        if (count < 0) {
            engine::log(1, "can not read zip file %s, error code is %d", entryName, count);
            return false;
        }
        if (count == 0)
            return true;
        if (!out.write(buffer, static_cast<size_t>(count))) {
            engine::log(1, "can not write destination file %s", out.path().c_str());
            return false;
        }
    }
}

// Makes the folders on the way to a file entry's output path ("a/b/c.txt" under dest makes dest + "a"
// and dest + "a/b"), as directory entries would have: archives written with file entries only
// (most tools, `quarnel pack`) then extract. The name has passed the traversal check, so none of
// these lies outside the destination. A folder that cannot be made shows when the file is created.
void createEntryParents(const std::string& dest, const char* entryName)
{
    for (const char* slash = std::strchr(entryName, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/'))
        createDirectory((dest + std::string(entryName, slash)).c_str());
}

// Writes the open current entry to `outputPath`: into a temporary file beside it, moved over the
// path only once the whole entry has been read and its checksum matched, and, when it replaces a
// file, once its data reached the disk (new files are flushed all at once at the end). A failure
// leaves what was at the path before, and no temporary file.
bool writeCurrentEntry(unzFile zip, const char* entryName, const std::string& outputPath)
{
    engine::AtomicFile out(outputPath);
    if (!out.isOpen()) {
        engine::log(1, "can not open destination file %s", outputPath.c_str());
        unzCloseCurrentFile(zip);
        return false;
    }
    if (!copyCurrentEntry(zip, entryName, out)) {
        unzCloseCurrentFile(zip);
        return false;
    }
    // Closing after the last byte compares the checksum: damaged data must not pass as extracted.
    const int closed = unzCloseCurrentFile(zip);
    if (closed != UNZ_OK) {
        engine::log(1, "can not read zip file %s, error code is %d", entryName, closed);
        return false;
    }
    if (!out.commit(engine::AtomicFile::Flush::WhenReplacing)) {
        engine::log(1, "can not write destination file %s", outputPath.c_str());
        return false;
    }
    return true;
}

// Extracts the current entry. Closes the entry when it was opened; the caller closes the archive.
bool extractCurrentEntry(unzFile zip, const std::string& dest)
{
    char entryName[archive_names::kBufferSize];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, entryName, sizeof entryName, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof entryName) {
        // A longer name would come out cut short.
        engine::log(1, "can not read file info");
        return false;
    }
    // A zero byte inside the stored name would also shorten it.
    if (std::strlen(entryName) != info.size_filename ||
        !archive_names::isSafeEntryName(entryName, info.size_filename)) {
        engine::log(1, "can not extract unsafe entry %s", entryName);
        return false;
    }
    const std::string outputPath = dest + entryName;
    if (endsWithSlash(entryName)) {
        if (!createDirectory(outputPath.c_str())) {
            engine::log(1, "can not create directory %s", outputPath.c_str());
            return false;
        }
        unzCloseCurrentFile(zip);
        return true;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        engine::log(1, "can not open file %s", entryName);
        return false;
    }
    createEntryParents(dest, entryName);
    return writeCurrentEntry(zip, entryName, outputPath);
}

// minizip cannot open an archive whose end record sits at offset 0, which is exactly the archive
// with no entries: recognise that one here (end-record signature, no entries, nothing but its
// comment after it).
bool isEmptyZip(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    unsigned char record[22];
    const bool complete = std::fread(record, 1, sizeof record, file) == sizeof record;
    long size = -1;
    if (complete && std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::fclose(file);
    if (!complete || std::memcmp(record, "PK\x05\x06", 4) != 0)
        return false;
    auto u16 = [&](int at) { return record[at] | (record[at + 1] << 8); };
    const bool noEntries = u16(8) == 0 && u16(10) == 0;
    return noEntries && size == static_cast<long>(sizeof record) + u16(20);
}

} // namespace

XCompress::XCompress()
    : mThreadCount(std::max(1, engine::system::processorCount() - 1))
{
}

XCompress::~XCompress() = default;

XCompress* XCompress::getInstance()
{
    // First made on the game thread: the pool makes it before starting any worker.
    if (gCompressInstance == nullptr)
        gCompressInstance = new XCompress();
    return gCompressInstance;
}

bool XCompress::unCompressFile(const std::string& source, const std::string& dest, bool deleteSource)
{
    // An archive inside a packaged game is copied to a scratch file of the writable folder first
    // (the extractors read files); the copy goes when the extraction ends, the package stays.
    std::string member;
    if (engine::FileUtils::packageMember(source, member)) {
        unsigned long size = 0;
        unsigned char* bytes = engine::FileUtils::getFileDataThreadSafe(source.c_str(), "rb", &size);
        if (!bytes) {
            engine::log(1, "can't open: %s ", source.c_str());
            return false;
        }
        std::string pattern = engine::FileUtils::getInstance().getWritablePath() + ".package-archive-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = ::mkstemp(name.data());
        bool written = fd >= 0 && ::write(fd, bytes, size) == static_cast<ssize_t>(size);
        if (fd >= 0)
            ::close(fd);
        delete[] bytes;
        if (!written) {
            engine::log(1, "can't open: %s ", source.c_str());
            if (fd >= 0)
                std::remove(name.data());
            return false;
        }
        return unCompressFile(name.data(), dest, true);
    }
    const std::string& src = source;
    FILE* file = std::fopen(src.c_str(), "rb");
    if (file == nullptr) {
        engine::log(1, "can't open: %s ", src.c_str());
        return false;
    }
    if (!createDirectory(dest.c_str())) {
        engine::log(1, "can not create dest path:%s", dest.c_str());
        std::fclose(file);
        return false;
    }
    unsigned char signature[2] = {0, 0};
    const size_t got = std::fread(signature, 1, sizeof signature, file);
    (void)got; // missing bytes stay zero
    std::fclose(file);

    bool result = false;
    if (signature[0] == 'P' && signature[1] == 'K')
        result = unCompressZipFile(src, dest);
    else if (signature[0] == '7' && signature[1] == 'z')
        result = decode7zFile(src.c_str(), dest.c_str()) != 0;

    if (deleteSource && std::remove(src.c_str()) != 0)
        engine::log(1, "can not remove zip file:%s", src.c_str());
    return result;
}

bool XCompress::unCompressZipFile(const std::string& src, const std::string& dest)
{
    unzFile zip = unzOpen64(src.c_str());
    if (zip == nullptr && isEmptyZip(src)) {
        if (!createDirectory(dest.c_str())) {
            engine::log(1, "can not create dest path:%s", dest.c_str());
            return false;
        }
        engine::log(1, "start uncompressing");
        engine::log(1, "end uncompressing");
        return true;
    }
    if (zip == nullptr) {
        engine::log(1, "can not open zip file %s", src.c_str());
        return false;
    }
    if (!createDirectory(dest.c_str())) {
        engine::log(1, "can not create dest path:%s", dest.c_str());
        unzClose(zip);
        return false;
    }
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        engine::log(1, "can not read file global info of %s", src.c_str());
        unzClose(zip);
        return false;
    }
    engine::log(1, "start uncompressing");
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        if (!extractCurrentEntry(zip, dest)) {
            unzClose(zip);
            return false;
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
            engine::log(1, "can not read next file");
            unzClose(zip);
            return false;
        }
    }
    // Everything extracted reaches the disk before the extraction counts as done: one flush of the
    // file system for all new files, folders and names, where a flush per file would multiply the
    // time (files that replaced others were flushed before their rename).
    engine::syncFileSystem(dest);
    engine::log(1, "end uncompressing");
    unzClose(zip);
    return true;
}

void XCompress::unCompressFileAsync(const std::string& src, const std::string& dest, bool deleteSource, int handler)
{
    if (!sRunning)
        startService(mThreadCount);
    // The delivery runs on the shared instance, never on this one: a script may make its own
    // instance and let it be collected while the job is pending.
    if (sPendingCount == 0) {
        engine::Scheduler::getInstance()->scheduleSelector(
            schedule_selector(XCompress::unCompressFileAsyncCallback), getInstance(), 0, false);
    }
    ++sPendingCount;

    const unsigned id = sNextTask++;
    sTasks.emplace(id, _AsyncStruct{src, dest, deleteSource, engine::ScriptCallback(handler), false});
    // No worker could be started: extract now, and still deliver on a later frame.
    sWorkers.submit(sResults, [src, dest, deleteSource, id]() -> util::ResultQueue::Delivery {
        QUARNEL_TRACE_SCOPE("extract");
        bool result = XCompress::getInstance()->unCompressFile(src, dest, deleteSource);
        return [id, result] { deliverTask(id, result); };
    });
}

void XCompress::unCompressFileAsyncCallback(float dt)
{
    sResults.deliver(1); // one result a frame
}

void XCompress::cancelAsync()
{
    sResults.cancel();
    if (sPendingCount == 0)
        return;
    // Extractions under way still finish on their workers; their results are dropped.
    std::map<unsigned, _AsyncStruct> dropped;
    dropped.swap(sTasks);
    sPendingCount = 0;
    // The workers end once they have done what is queued; the next job starts a fresh pool.
    sWorkers.stop();
    sRunning = false;
    engine::Scheduler::getInstance()->unscheduleSelector(schedule_selector(XCompress::unCompressFileAsyncCallback),
                                                         getInstance());
}
