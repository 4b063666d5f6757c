// File utilities on a POSIX file system.
#include "engine/base/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace engine {

namespace {

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string defaultWritablePath()
{
    if (const char* home = std::getenv("HOME"))
        return std::string(home) + "/.local/share/quarnel/";
    return "/tmp/quarnel/";
}

} // namespace

FileUtils& FileUtils::getInstance()
{
    static FileUtils* instance = new FileUtils(); // lives for the process
    return *instance;
}

FileUtils::FileUtils() : root_("./"), writablePath_(defaultWritablePath()) {}

void FileUtils::setResourceRoot(const std::string& root)
{
    // Kept absolute, so that a full path is never resolved a second time against the root.
    std::string path = root.empty() ? "." : root;
    if (char* absolute = ::realpath(path.c_str(), nullptr)) {
        path = absolute;
        std::free(absolute);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = withSlash(path);
}

std::string FileUtils::getResourceRoot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return root_;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    std::lock_guard<std::mutex> lock(mutex_);
    searchPaths_.clear();
    for (const std::string& p : paths)
        searchPaths_.push_back(withSlash(p));
}

void FileUtils::addSearchPath(const std::string& path)
{
    // Every look-up walks the list: a folder added again is not searched twice, and a path longer
    // than the system's limit (PATH_MAX, 4096 here) could never lead to a file.
    std::string folder = withSlash(path);
    if (folder.size() >= 4096)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(searchPaths_.begin(), searchPaths_.end(), folder) == searchPaths_.end())
        searchPaths_.push_back(folder);
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return searchPaths_;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (name.empty() || name[0] == '/')
        return name;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& dir : searchPaths_) {
        std::string candidate = (dir[0] == '/' ? dir : root_ + dir) + name;
        if (isRegularFile(candidate))
            return candidate;
    }
    return root_ + name;
}

unsigned char* FileUtils::getFileData(const char* fullPath, const char* mode, unsigned long* size) const
{
    return getFileDataThreadSafe(fullPath, mode, size);
}

unsigned char* FileUtils::getFileDataThreadSafe(const char* fullPath, const char* mode, unsigned long* size)
{
    if (!fullPath || !mode || !size)
        return nullptr;
    FILE* file = std::fopen(fullPath, mode);
    if (!file)
        return nullptr;
    struct stat st;
    if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    unsigned long length = static_cast<unsigned long>(st.st_size);
    // One extra zero byte so that text readers may treat the data as a C string.
    unsigned char* data = new unsigned char[length + 1];
    unsigned long got = std::fread(data, 1, length, file);
    std::fclose(file);
    if (got != length) {
        delete[] data;
        return nullptr;
    }
    data[length] = 0;
    *size = length;
    return data;
}

bool FileUtils::isFileExist(const std::string& path) const
{
    return isRegularFile(path[0] == '/' ? path : fullPathForFilename(path));
}

bool FileUtils::isDirectoryExist(const std::string& path) const
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileUtils::getWritablePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writablePath_;
}

void FileUtils::setWritablePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writablePath_ = withSlash(path);
}

} // namespace engine
