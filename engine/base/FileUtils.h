// File utilities: the resource root and search paths, full-path resolution, whole-file reads and
// the writable path. Resolution and reads may run on any thread; the setters belong to the game
// thread (and to start-up).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// A read-only source of game files other than the file system: a packaged game (a zip), read in
// place. Member names are relative, "/"-separated, with no "." or ".." parts. Every call may come
// from any thread.
class ResourcePackage {
public:
    virtual ~ResourcePackage() = default;
    virtual bool hasFile(const std::string& member) const = 0;
    // True for a folder that holds at least one member.
    virtual bool hasDirectory(const std::string& member) const = 0;
    // The whole member as a new[] array with one extra zero byte, or null when it is missing or
    // cannot be read whole (a damaged member); `size` receives the length.
    virtual unsigned char* read(const std::string& member, unsigned long* size) const = 0;
};

class FileUtils {
public:
    static FileUtils& getInstance();

    // The folder that relative names resolve against last (the game folder on a desktop); kept as
    // an absolute path.
    void setResourceRoot(const std::string& root);
    std::string getResourceRoot() const;

    // Makes a package the resource root: relative names then resolve to "<package path>/<name>",
    // and such full paths are read, tested and listed from the package, on every thread, as the
    // file system is elsewhere. A later setResourceRoot drops the package.
    void setResourcePackage(const std::string& packagePath, std::shared_ptr<const ResourcePackage> package);
    // Makes the game files of an application package the resource root, as a device has them: the
    // package's members are "assets/<name>" (a relative root, the form the host's asset manager
    // uses), and a name that begins with "assets/" is already a full path. The writable path stays
    // where it is, outside the package.
    void setAssetsPackage(std::shared_ptr<const ResourcePackage> package);

    // The member a full path names inside the current package ("" for the package's own folder),
    // or false when no package is set or the path lies outside it.
    static bool packageMember(const std::string& fullPath, std::string& member);

    // Folders tried in order before the resource root; relative ones are taken under the root.
    void setSearchPaths(const std::vector<std::string>& paths);
    // Adds a folder at the end; one already in the list, or longer than a path can be, is not added.
    void addSearchPath(const std::string& path);
    std::vector<std::string> getSearchPaths() const;

    // An absolute name is returned as it is. A relative name becomes the first existing file among
    // search path + name, then root + name; when none exists, root + name.
    std::string fullPathForFilename(const std::string& name) const;

    // Reads a whole file. Returns a new[] array that the caller releases with delete[], or null
    // (size then stays untouched). `mode` is an fopen mode ("rb", "r").
    unsigned char* getFileData(const char* fullPath, const char* mode, unsigned long* size) const;
    // The read that background threads use: touches no shared state.
    static unsigned char* getFileDataThreadSafe(const char* fullPath, const char* mode, unsigned long* size);

    bool isFileExist(const std::string& path) const;
    bool isDirectoryExist(const std::string& path) const;

    // Where the game may write (user defaults, downloads). Always ends with "/".
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

private:
    FileUtils();

    mutable std::mutex mutex_;
    std::string root_;
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
};

} // namespace engine
