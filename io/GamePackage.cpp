// The game package: minizip reading the zip in place (one open archive, reads under a lock) and
// writing it.
#include "io/GamePackage.h"

#include "io/GamePackageIgnore.h"
#include "io/archive_names.h"

#include <lua.hpp>
#include <mbedtls/sha256.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace game_package {

namespace {

// Reads zip game packages and writes them from a folder. Reading walks the zip's entry list once
// into an index of names and positions, narrows it to the "assets/" part when asked to and needed,
// then tests the main script and the manifest before handing the package out. Writing walks the
// folder into a sorted list and streams each file, compiled first if asked, into a temporary zip
// whose closing manifest is what the reading side checks. The index must be complete before a
// package is shared, because the lock guards only the zip handle.
const char kMainScript[] = "script/Main.lua";

// Zips made elsewhere may separate with backslashes; such a name is judged as if they were slashes.
bool isSafeName(std::string name)
{
    // Only this copy is changed: the index keeps the name exactly as the zip spells it.
    std::replace(name.begin(), name.end(), '\\', '/');
    return archive_names::isSafeEntryName(name);
}

// The end record alone: the zip of no entries (minizip does not open it).
bool isEmptyZipRecord(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char record[22];
    const bool complete = std::fread(record, 1, sizeof record, file) == sizeof record;
    std::fclose(file);
    // Bytes 8 to 11 hold the two entry counts of the end record, so all four must be zero.
    return complete && std::memcmp(record, "PK\x05\x06", 4) == 0 && record[8] == 0 && record[9] == 0 &&
           record[10] == 0 && record[11] == 0;
}

// Deflate expands at most about 1032:1 and a stored member is its own size; a larger recorded
// size belongs to a damaged header, and refusing it avoids a huge allocation.
bool plausibleSize(ZPOS64_T compressed, ZPOS64_T uncompressed, unsigned long method)
{
    // For a deflated member of 100 bytes the limit is 100 * 1032 + 1024 = 104224; the added 1024
    // gives tiny members some room.
    const ZPOS64_T limit = method == 0 ? compressed : compressed * 1032 + 1024;
    // The second bound keeps the size, and the size plus one that read() allocates, within a
    // signed 32-bit int, which is what minizip returns as its byte count.
    return uncompressed <= limit && uncompressed < 0x7FFFFFFF;
}

// An index of members over one open zip handle. add(), addFolder() and keepFolder() change the
// index without the lock, so they belong to the time before the package is shared; after that the
// index is only looked up, and read() locks just for the handle.
class ZipPackage : public engine::ResourcePackage {
public:
    // What read() needs to find a member again and to judge its recorded sizes before allocating
    // for them.
    struct Member {
        unz64_file_pos position;
        ZPOS64_T compressed;
        ZPOS64_T size;
        unsigned long method;
    };

    // Takes ownership of the handle: the destructor closes it, so the caller must not.
    explicit ZipPackage(unzFile zip) : zip_(zip) {}
    ~ZipPackage() override { unzClose(zip_); }

    bool hasFile(const std::string& member) const override { return members_.count(member) != 0; }
    // Folder names are kept without a trailing slash: "script" is found, "script/" is not.
    bool hasDirectory(const std::string& member) const override { return folders_.count(member) != 0; }

    // Returns a buffer made with new[], which the caller releases with delete[], or null for an
    // unknown, implausible or damaged member. *size is written only on success.
    unsigned char* read(const std::string& name, unsigned long* size) const override
    {
        auto found = members_.find(name);
        if (found == members_.end() || !size)
            return nullptr;
        const Member& member = found->second;
        if (!plausibleSize(member.compressed, member.size, member.method))
            return nullptr;
        // The handle has a single current entry, so seeking, opening, reading and closing must run
        // as one unit; two threads interleaving here would read each other's member.
        std::lock_guard<std::mutex> lock(mutex_);
        // A copy, since minizip takes a non-const pointer and the index entry is const.
        unz64_file_pos position = member.position;
        if (unzGoToFilePos64(zip_, &position) != UNZ_OK || unzOpenCurrentFilePassword(zip_, nullptr) != UNZ_OK)
            return nullptr;
        const unsigned length = static_cast<unsigned>(member.size);
        // One byte more than the member, for the zero written after the data; it also gives an
        // empty member a valid buffer, so that null still means failure.
        unsigned char* data = new unsigned char[length + 1];
        const int got = length > 0 ? unzReadCurrentFile(zip_, data, length) : 0;
        // Closing after the last byte compares the checksum: damaged data is not handed out.
        const int closed = unzCloseCurrentFile(zip_);
        // A short read counts as failure too, so the caller gets the whole member or nothing.
        if (got < 0 || static_cast<unsigned>(got) != length || closed != UNZ_OK) {
            delete[] data;
            return nullptr;
        }
        // Lets text be used as a C string; *size leaves this byte out.
        data[length] = 0;
        *size = length;
        return data;
    }

    void add(const std::string& name, const Member& member)
    {
        // emplace keeps the first of two entries with the same name; a later duplicate is dropped.
        members_.emplace(name, member);
        addFolders(name);
    }
    void addFolder(const std::string& name)
    {
        folders_.insert(name);
        addFolders(name);
    }
    size_t fileCount() const { return members_.size(); }
    std::vector<std::string> fileNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : members_)
            names.push_back(entry.first);
        return names;
    }

    // Keeps only the members under `folder` ("assets/"), named without it.
    void keepFolder(const std::string& folder)
    {
        // With "assets/", "assets/script/Main.lua" becomes "script/Main.lua" and "classes.dex" is
        // dropped. The positions stay valid because they refer to the zip, not to the name.
        std::map<std::string, Member> kept;
        for (const auto& [name, member] : members_)
            if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0)
                kept.emplace(name.substr(folder.size()), member);
        members_ = std::move(kept);
        // Rebuilt from the kept files alone, so a folder known only from its own zip entry is gone
        // afterwards.
        folders_.clear();
        for (const auto& entry : members_)
            addFolders(entry.first);
    }

private:
    void addFolders(const std::string& name)
    {
        // "res/img/a.png" adds "res" and "res/img". Many zips have no entries for folders, so they
        // are derived from the file names.
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            folders_.insert(name.substr(0, slash));
    }

    unzFile zip_;
    // Mutable because read() is const yet has to lock.
    mutable std::mutex mutex_;
    std::map<std::string, Member> members_;
    std::set<std::string> folders_;
};

std::string errnoText()
{
    // Must be called before anything else can change errno.
    return std::strerror(errno);
}

// For a plain file both fields lead to the same place; for a link, the name is the link's and the
// path is its resolved target.
struct FileEntry {
    std::string name; // relative to the folder
    std::string path; // what is read
};

// Collects the files under `folder` (absolute, resolved), following only links to files inside it.
bool collect(const std::string& root, const std::string& relative, std::vector<FileEntry>& out,
             const struct stat* skip, const IgnoreRules& ignore, std::string& error)
{
    const std::string dirPath = relative.empty() ? root : root + "/" + relative;
    DIR* dir = ::opendir(dirPath.c_str());
    if (!dir) {
        error = "cannot read the folder " + dirPath + ": " + errnoText();
        return false;
    }
    // Names are gathered and the folder closed before any recursion, so a deep tree does not hold
    // one open folder per level.
    std::vector<std::string> names;
    for (;;) {
        errno = 0; // readdir's end and its failure both give null: errno tells them apart
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    if (errno != 0) {
        // The message is built before closedir, which may overwrite errno.
        error = "cannot read the folder " + dirPath + ": " + errnoText();
        ::closedir(dir);
        return false;
    }
    ::closedir(dir);
    // readdir's order depends on the file system; sorting each folder gives the same entry order,
    // and so the same package, everywhere.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        const std::string path = root + "/" + rel;
        struct stat st;
        // lstat, not stat: links have to be recognised as links so that the checks below can judge
        // them.
        if (::lstat(path.c_str(), &st) != 0) {
            error = "cannot read " + path + ": " + errnoText();
            return false;
        }
        // Device and inode identify the file however its path is spelled.
        if (skip && st.st_dev == skip->st_dev && st.st_ino == skip->st_ino)
            continue; // the package being replaced, when it lies in the folder
        // Compared with the path from the root, so only the two files at the top are meant;
        // "sub/.quarnelignore" is packed like any other file.
        if (rel == kIgnoreFile || rel == kManifestName)
            continue;
        // A link is judged as what it names.
        struct stat target;
        const bool folder = S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
        // Comes before the link checks, so an ignored link cannot make packing fail, and before
        // the recursion, so an ignored folder is never entered and a "!" rule cannot bring back a
        // file inside it.
        if (ignore.ignores(rel, folder))
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (!collect(root, rel, out, skip, ignore, error))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            out.push_back({rel, path});
        } else if (S_ISLNK(st.st_mode)) {
            char* target = ::realpath(path.c_str(), nullptr);
            if (!target) {
                error = "refused: " + rel + " is a link to nothing";
                return false;
            }
            std::string resolved = target;
            std::free(target);
            struct stat to;
            // The slash belongs to the comparison: with root "/games/a", the target "/games/ab/x"
            // shares the letters but lies outside.
            if (resolved.compare(0, root.size() + 1, root + "/") != 0) {
                error = "refused: " + rel + " is a link pointing outside the folder (" + resolved + ")";
                return false;
            }
            if (::stat(resolved.c_str(), &to) != 0 || !S_ISREG(to.st_mode)) {
                error = "refused: " + rel + " is a link to something other than a file";
                return false;
            }
            out.push_back({rel, resolved});
        } else {
            error = "refused: " + rel + " is not a regular file";
            return false;
        }
    }
    return true;
}

// Files that are compressed already are stored as they are: deflating them again gains nothing and
// every read of the package would pay for inflating them.
bool storedAsIs(const std::string& name)
{
    static const char* const kinds[] = {".png", ".jpg", ".jpeg", ".zip", ".7z", ".ogg", ".mp3", ".gz"};
    std::string lower = name;
    // tolower needs a non-negative value, hence the unsigned char parameter; a plain char from a
    // non-ASCII name could be negative.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* kind : kinds) {
        const size_t n = std::strlen(kind);
        if (lower.size() >= n && lower.compare(lower.size() - n, n, kind) == 0)
            return true;
    }
    return false;
}

bool readWhole(const std::string& path, std::vector<char>& data)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    data.clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    // fread gives 0 both at the end and on an error; ferror tells which it was.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

std::string sha256Hex(const void* data, size_t size)
{
    unsigned char digest[32];
    // The final 0 selects SHA-256 rather than SHA-224.
    mbedtls_sha256_ret(static_cast<const unsigned char*>(data), size, digest, 0);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        // High half first, in lower case: 0xAF becomes "af". checkManifest() accepts lower-case
        // digits only, so the two must stay in step.
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

bool isLuaScript(const std::string& name)
{
    // The name must be longer than the extension, so a file called just ".lua" is not a script.
    // Case counts here: "A.LUA" is not one either.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0;
}

// Replaces a Lua script's text by LuaJIT bytecode of it (with its line information, so errors
// still name the file and the line). The chunk is named "@" + the entry's name. False with the
// compiler's message when the script does not compile.
bool compileToBytecode(const std::string& name, std::vector<char>& data, std::string& error)
{
    // A fresh state for each script, with no libraries opened: the chunk is loaded and dumped but
    // never run.
    lua_State* L = luaL_newstate();
    if (!L) {
        error = "no memory to compile " + name;
        return false;
    }
    const std::string chunk = "@" + name;
    if (luaL_loadbuffer(L, data.data(), data.size(), chunk.c_str()) != 0) {
        // The message belongs to the Lua state, so it is copied into error before lua_close frees
        // it.
        error = std::string("cannot compile ") + lua_tostring(L, -1);
        lua_close(L);
        return false;
    }
    std::vector<char> code;
    auto writer = [](lua_State*, const void* bytes, size_t size, void* out) {
        auto* target = static_cast<std::vector<char>*>(out);
        target->insert(target->end(), static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
        // Zero tells lua_dump to go on; it may call the writer many times, each call appending a
        // piece.
        return 0;
    };
    const int status = lua_dump(L, writer, &code);
    lua_close(L);
    if (status != 0) {
        error = "cannot compile " + name + ": the bytecode was not written";
        return false;
    }
    // The source text is replaced only once the dump has succeeded.
    data.swap(code);
    return true;
}

// Checks every entry against the package's manifest: each file is listed with its SHA-256 and
// each listed name is there. A package without a manifest passes.
bool checkManifest(const std::string& path, const ZipPackage& package, std::string& error)
{
    if (!package.hasFile(kManifestName))
        return true;
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> text(package.read(kManifestName, &size));
    if (!text) {
        error = path + " is damaged: its manifest cannot be read";
        return false;
    }
    std::map<std::string, std::string> listed; // name -> digest
    // Built with the size, so a zero byte in the manifest does not cut it short.
    const std::string manifest(reinterpret_cast<const char*>(text.get()), size);
    size_t start = 0;
    while (start < manifest.size()) {
        size_t end = manifest.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos)
            end = manifest.size();
        const std::string line = manifest.substr(start, end - start);
        start = end + 1;
        // 67 is 64 digits, two spaces and at least one character of name. The length test comes
        // first because compare(64, ...) throws on a line shorter than 64. In a good line the
        // first character that is not a hex digit is the space at 64, so an earlier one means a
        // bad digest.
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0 ||
            line.find_first_not_of("0123456789abcdef") < 64) {
            error = path + " is refused: its manifest holds a line that is not a SHA-256 and a name";
            return false;
        }
        // If a name is listed twice, the later digest counts.
        listed[line.substr(66)] = line.substr(0, 64);
    }
    for (const std::string& name : package.fileNames()) {
        if (name == kManifestName)
            continue;
        auto found = listed.find(name);
        if (found == listed.end()) {
            error = path + " is refused: it holds \"" + name + "\", which its manifest does not list";
            return false;
        }
        unsigned long length = 0;
        std::unique_ptr<unsigned char[]> data(package.read(name, &length));
        if (!data) {
            error = path + " is damaged: \"" + name + "\" cannot be read from it";
            return false;
        }
        // The digest covers the uncompressed bytes, the same ones pack() hashed before handing
        // them to minizip.
        if (sha256Hex(data.get(), length) != found->second) {
            error = path + " is refused: its entry \"" + name + "\" was changed after packing (its SHA-256 differs from the manifest's)";
            return false;
        }
        // Matched names are struck off, so whatever remains after the loop is listed but absent
        // from the zip.
        listed.erase(found);
    }
    if (!listed.empty()) {
        error = path + " is refused: it lacks \"" + listed.begin()->first + "\", which its manifest lists";
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<engine::ResourcePackage> open(const std::string& path, std::string& error, bool* assets)
{
    // Set before any check, so a refusal made before the layout is known leaves it false.
    if (assets)
        *assets = false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + errnoText();
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a file";
        return nullptr;
    }
    if (st.st_size == 0) {
        error = path + " is empty: it is not a game package";
        return nullptr;
    }
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) {
        error = isEmptyZipRecord(path) ? path + " is an empty zip: it has no script/Main.lua"
                                       : path + " is not a zip archive, or it is damaged";
        return nullptr;
    }
    // From here on the package owns the handle, so each early return below closes the zip through
    // its destructor.
    auto package = std::make_shared<ZipPackage>(zip);
    // A zip entry's name length is a 16-bit field, so 65536 bytes and a terminator hold the
    // longest one whole.
    std::vector<char> name(65536 + 1);
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = path + " is damaged: an entry cannot be read";
            return nullptr;
        }
        std::string entry(name.data(), std::min<size_t>(info.size_filename, name.size() - 1));
        // One bad name refuses the whole package rather than skipping the entry. The empty test
        // also protects the back() call below.
        if (entry.empty() || !isSafeName(entry)) {
            error = path + " is refused: the entry \"" + entry + "\" has an absolute name or a \"..\" part";
            return nullptr;
        }
        // A trailing separator marks a folder entry; the index wants the name without it.
        if (entry.back() == '/' || entry.back() == '\\') {
            entry.pop_back();
            if (!entry.empty())
                package->addFolder(entry);
        } else {
            ZipPackage::Member member;
            // Remembering the position lets read() go straight to the member instead of searching
            // the zip's list by name.
            if (unzGetFilePos64(zip, &member.position) != UNZ_OK) {
                error = path + " is damaged: an entry cannot be read";
                return nullptr;
            }
            member.compressed = info.compressed_size;
            member.size = info.uncompressed_size;
            member.method = info.compression_method;
            package->add(entry, member);
        }
        status = unzGoToNextFile(zip);
    }
    // The loop ends on any status but UNZ_OK; only the end-of-list one means that all entries were
    // seen.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        error = path + " is damaged: its list of entries cannot be read";
        return nullptr;
    }
    if (package->fileCount() == 0) {
        error = path + " holds no files: it has no script/Main.lua";
        return nullptr;
    }
    // A main script at the top wins even if there is one under "assets/" too, and a caller that
    // passes no assets pointer does not get the application layout at all.
    if (!package->hasFile(kMainScript) && assets && package->hasFile(std::string(kAssetsFolder) + kMainScript)) {
        package->keepFolder(kAssetsFolder);
        *assets = true;
    }
    if (!package->hasFile(kMainScript)) {
        error = path + " is not a game package: it has no script/Main.lua" +
                (assets ? std::string(" (nor assets/script/Main.lua)") : std::string());
        return nullptr;
    }
    unsigned long size = 0;
    // Being listed does not prove the script readable; reading it through also compares its
    // checksum, which matters for packages without a manifest.
    unsigned char* main = package->read(kMainScript, &size);
    if (!main) {
        error = path + " is damaged: script/Main.lua cannot be read from it";
        return nullptr;
    }
    delete[] main;
    // Runs after keepFolder(), so in an application package the manifest is looked for under
    // "assets/" and its names are compared without that part. With a manifest, opening reads every
    // file once.
    if (!checkManifest(path, *package, error))
        return nullptr;
    return package;
}

std::string luajitBytecodeEntry(const engine::ResourcePackage& package)
{
    // Any other kind of package gives "", as only this class can list its names.
    auto* zip = dynamic_cast<const ZipPackage*>(&package);
    if (!zip)
        return "";
    for (const std::string& name : zip->fileNames()) {
        if (!isLuaScript(name))
            continue;
        unsigned long size = 0;
        std::unique_ptr<unsigned char[]> data(zip->read(name, &size));
        // LuaJIT bytecode starts with the escape byte 0x1b and "LJ"; the size test keeps shorter
        // files from being read past their data.
        if (data && size >= 3 && data[0] == 0x1b && data[1] == 'L' && data[2] == 'J')
            return name;
    }
    return "";
}

bool pack(const std::string& folder, const std::string& zipPath, std::string& error, bool bytecode)
{
    // collect() compares resolved link targets with this root, so the root must be resolved as
    // well, or links inside a folder reached through a link would look like outsiders.
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) {
        error = "cannot read the folder " + folder + ": " + errnoText();
        return false;
    }
    std::string root = resolved;
    std::free(resolved);
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return false;
    }
    if (::stat((root + "/" + kMainScript).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = folder + " is not a game folder: it has no script/Main.lua";
        return false;
    }

    struct stat existing;
    // Looked up before anything is written; collect() uses it to leave the old package out of the
    // new one.
    const bool replacing = ::stat(zipPath.c_str(), &existing) == 0;
    IgnoreRules ignore;
    // The defaults go in first because the last matching rule decides; added later, they would
    // override the folder's own rules.
    ignore.add(kDefaultIgnore);
    std::vector<char> ignoreText;
    if (::stat((root + "/" + kIgnoreFile).c_str(), &st) == 0) {
        if (!readWhole(root + "/" + kIgnoreFile, ignoreText)) {
            error = "cannot read " + root + "/" + kIgnoreFile + ": " + errnoText();
            return false;
        }
        ignore.add(std::string(ignoreText.begin(), ignoreText.end()));
    }
    std::vector<FileEntry> files;
    if (!collect(root, "", files, replacing ? &existing : nullptr, ignore, error))
        return false;
    // The file exists, as tested above, but an ignore rule may have dropped it, and open() would
    // refuse the result.
    if (std::none_of(files.begin(), files.end(), [](const FileEntry& file) { return file.name == kMainScript; })) {
        error = std::string(kMainScript) + " is left out by " + kIgnoreFile + ": the package would hold no game";
        return false;
    }

    // Written beside the target and renamed over it at the end, so a failure leaves no half package.
    const std::string partial = zipPath + ".part";
    struct stat partialSt;
    zipFile zip = zipOpen64(partial.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        error = "cannot write " + zipPath + ": " + errnoText();
        return false;
    }
    // The list was made before this file was opened, so it can appear there only if an earlier run
    // left it behind; the device and inode let the loop skip it.
    const bool partialKnown = ::stat(partial.c_str(), &partialSt) == 0;
    std::vector<char> data;
    std::string manifest;
    bool ok = true;
    // Each entry's bytes as stored, then the manifest of them all as the last entry.
    auto store = [&](const std::string& name, const std::vector<char>& bytes) {
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        info.tmz_date.tm_year = 1980; // a fixed date: the same folder makes the same package
        info.tmz_date.tm_mday = 1;
        const bool stored = storedAsIs(name);
        // The steps are chained with ||, so the first failure stops the rest. An empty file skips
        // the write and gets an entry of no bytes.
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                  stored ? 0 : Z_DEFAULT_COMPRESSION, bytes.size() >= 0xFFFFFFFFu) != ZIP_OK ||
            (!bytes.empty() && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK) ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            error = "cannot write " + zipPath + ": writing " + name + " failed";
            return false;
        }
        // Hashes the bytes given to the zip, so with bytecode the digest is that of the compiled
        // chunk, not of the source.
        manifest += sha256Hex(bytes.data(), bytes.size()) + "  " + name + "\n";
        return true;
    };
    for (const FileEntry& file : files) {
        if (partialKnown) {
            struct stat fst;
            if (::stat(file.path.c_str(), &fst) == 0 && fst.st_dev == partialSt.st_dev && fst.st_ino == partialSt.st_ino)
                continue; // the package being written, when it lies in the folder
        }
        if (!readWhole(file.path, data)) {
            error = "cannot read " + file.path + ": " + errnoText();
            ok = false;
            break;
        }
        if (bytecode && isLuaScript(file.name) && !compileToBytecode(file.name, data, error)) {
            ok = false;
            break;
        }
        if (!store(file.name, data)) {
            ok = false;
            break;
        }
    }
    // The argument is copied from the manifest before store() appends a line for the manifest
    // itself, so the stored text does not list itself; checkManifest() skips that entry
    // accordingly.
    if (ok && !store(kManifestName, std::vector<char>(manifest.begin(), manifest.end())))
        ok = false;
    // Called on failure too, since it releases the handle; testing ok last keeps the first error
    // message.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        error = "cannot write " + zipPath;
        ok = false;
    }
    // Must follow zipClose, which writes the zip's directory; until then the file cannot be opened
    // as a zip.
    if (ok && std::rename(partial.c_str(), zipPath.c_str()) != 0) {
        error = "cannot write " + zipPath + ": " + errnoText();
        ok = false;
    }
    if (!ok)
        std::remove(partial.c_str());
    return ok;
}

} // namespace game_package
