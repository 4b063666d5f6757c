// File utilities on a POSIX file system.
#include "engine/base/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace engine {

namespace {

// The resource root of an application package's game files (setAssetsPackage).
const char kAssetsRoot[] = "assets/";

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// The package behind the resource root, if any. Kept apart from the instance's state: the static
// reader, used by workers, consults it too.
struct PackageState {
    std::mutex mutex;
    std::string root; // absolute package path with a trailing "/"
    std::shared_ptr<const ResourcePackage> package;
};

PackageState& packageState()
{
    static PackageState* state = new PackageState(); // lives for the process
    return *state;
}

// The package and the member a full path names in it; null when the path is not inside a package.
// "." parts are dropped and ".." parts folded; a path that climbs out of the package is outside.
std::shared_ptr<const ResourcePackage> findPackage(const std::string& fullPath, std::string& member)
{
    PackageState& state = packageState();
    std::shared_ptr<const ResourcePackage> package;
    std::string rest;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.package)
            return nullptr;
        const std::string& root = state.root;
        if (fullPath.compare(0, root.size(), root) == 0)
            rest = fullPath.substr(root.size());
        else if (fullPath.size() + 1 == root.size() && root.compare(0, fullPath.size(), fullPath) == 0)
            rest.clear();
        else
            return nullptr;
        package = state.package;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos)
            slash = rest.size();
        std::string part = rest.substr(start, slash - start);
        if (part == "..") {
            if (parts.empty())
                return nullptr;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = slash + 1;
    }
    member.clear();
    for (const std::string& part : parts)
        member += (member.empty() ? "" : "/") + part;
    return package;
}

// A name that is a full path already: an absolute one, or one inside the application package's
// relative root.
bool isFullPath(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return true;
    PackageState& state = packageState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.package && state.root == kAssetsRoot && name.compare(0, state.root.size(), state.root) == 0;
}

bool isRegularFile(const std::string& path)
{
    std::string member;
    if (auto package = findPackage(path, member))
        return !member.empty() && package->hasFile(member);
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
    {
        PackageState& state = packageState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.root.clear();
        state.package.reset();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = withSlash(path);
}

void FileUtils::setAssetsPackage(std::shared_ptr<const ResourcePackage> package)
{
    {
        PackageState& state = packageState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.root = kAssetsRoot;
        state.package = std::move(package);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = kAssetsRoot;
}

void FileUtils::setResourcePackage(const std::string& packagePath, std::shared_ptr<const ResourcePackage> package)
{
    std::string path = packagePath;
    if (char* absolute = ::realpath(path.c_str(), nullptr)) {
        path = absolute;
        std::free(absolute);
    }
    path = withSlash(path);
    {
        PackageState& state = packageState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.root = path;
        state.package = std::move(package);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    root_ = path;
}

bool FileUtils::packageMember(const std::string& fullPath, std::string& member)
{
    return findPackage(fullPath, member) != nullptr;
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
    if (name.empty() || isFullPath(name))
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
    std::string member;
    if (auto package = findPackage(fullPath, member))
        return member.empty() ? nullptr : package->read(member, size);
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
    return isRegularFile(isFullPath(path) ? path : fullPathForFilename(path));
}

bool FileUtils::isDirectoryExist(const std::string& path) const
{
    std::string member;
    if (auto package = findPackage(path, member))
        return member.empty() || package->hasDirectory(member);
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
