// Archives and folders made at test time for the extraction tests: a scratch folder per test,
// zip files written with minizip, 7z files written with libarchive (both accept names that the
// command-line tools refuse), the `zip` and `7z` tools, and a snapshot of a folder tree.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace archive_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "quarnel-archive-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string str(const std::string& relative = "") const
    {
        return relative.empty() ? path_.string() : (path_ / relative).string();
    }

private:
    fs::path path_;
};

inline void writeFile(const fs::path& path, const std::string& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << data;
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command; true when it exits with 0.
inline bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

inline std::string quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct Entry {
    enum Kind { kFile, kDirectory, kSymlink, kHardlink };
    std::string name;
    std::string data; // file contents, or the target of a link
    Kind kind = kFile;
};

// A zip written with minizip, entries in the order given (a name ending in "/" is a directory).
inline void makeZip(const fs::path& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        throw std::runtime_error("zipOpen failed");
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION) != ZIP_OK)
            throw std::runtime_error("zipOpenNewFileInZip failed");
        if (!e.data.empty())
            zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// A 7z written with libarchive (LZMA, one solid block), names stored as given. The writer turns
// names into UTF-16 from the thread's character set, so UTF-8 is made current for the call.
inline void make7z(const fs::path& path, const std::vector<Entry>& entries)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    struct RestoreLocale {
        locale_t previous;
        ~RestoreLocale() { ::uselocale(previous); }
    } restore{::uselocale(utf8)};
    struct archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (const Entry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.c_str());
        switch (e.kind) {
        case Entry::kFile:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case Entry::kDirectory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::kSymlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.data.c_str());
            break;
        case Entry::kHardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, e.data.c_str());
            break;
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (e.kind == Entry::kFile && !e.data.empty())
            archive_write_data(writer, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// Every path under `root`, relative, mapped to "<dir>", "<link>" or the file's contents.
inline std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    if (!fs::exists(root))
        return tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(item.path(), root).string();
        if (item.is_symlink())
            tree[rel] = "<link>";
        else if (item.is_directory())
            tree[rel] = "<dir>";
        else
            tree[rel] = readFile(item.path());
    }
    return tree;
}

} // namespace archive_test
