// Extracts fuzzer input as a zip and as a 7z into a scratch folder and aborts if anything lands
// outside the destination, or if a link appears inside it. An input whose first byte is odd is taken
// as it is; an even one describes entries (kind, name, data) that are first written into a well-formed
// zip and 7z, so that hostile names and links reach the extractors past every checksum.
#include "engine/base/Log.h"
#include "io/XCompress.h"
#include "io/archive_7z.h"

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root, input, box, dest;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "quarnel-fuzz-archive-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        input = root / "input";
        box = root / "box";
        dest = box / "out";
        fs::create_directories(box);
        engine::setLogLevel(2); // the extractors' level-1 lines would only slow the run
    }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

void fail(const char* what, const fs::path& path)
{
    std::fprintf(stderr, "%s: %s\n", what, path.c_str());
    std::abort();
}

// Only `input` in the root and `out` in the box may exist; inside `out`, no links.
void checkConfined(const Scratch& s)
{
    for (const auto& item : fs::directory_iterator(s.root))
        if (item.path() != s.input && item.path() != s.box)
            fail("written outside", item.path());
    for (const auto& item : fs::directory_iterator(s.box))
        if (item.path() != s.dest)
            fail("written outside", item.path());
    std::error_code ec;
    if (!fs::exists(s.dest, ec))
        return;
    for (const auto& item : fs::recursive_directory_iterator(s.dest))
        if (item.is_symlink())
            fail("link created", item.path());
}

struct Entry {
    int kind; // 0 file, 1 directory, 2 symbolic link, 3 hard link
    std::string name, data;
};

std::vector<Entry> parseEntries(const uint8_t* data, size_t size)
{
    std::vector<Entry> entries;
    size_t at = 0;
    auto take = [&](size_t n) {
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        return s.substr(0, s.find('\0'));
    };
    while (at + 2 <= size && entries.size() < 64) {
        Entry e;
        e.kind = data[at++] % 4;
        const size_t nameLength = data[at++] * 2u; // up to 510 bytes: past the fixed buffers
        e.name = take(nameLength);
        if (at < size) {
            const size_t dataLength = data[at++];
            e.data = take(dataLength);
        }
        entries.push_back(e);
    }
    return entries;
}

void writeZip(const fs::path& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        return;
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        const std::string name = e.kind == 1 && (e.name.empty() || e.name.back() != '/') ? e.name + "/" : e.name;
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1) != ZIP_OK)
            continue;
        if (e.kind != 1 && !e.data.empty())
            zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

void write7z(const fs::path& path, const std::vector<Entry>& entries, bool compressed)
{
    // The writer converts names from the thread's character set.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const locale_t previous = ::uselocale(utf8);
    struct archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    // The writer's default (LZMA at level 6) would spend most of the run building dictionaries.
    archive_write_set_options(writer, compressed ? "compression=lzma1,compression-level=1" : "compression=store");
    if (archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK) {
        for (const Entry& e : entries) {
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname_utf8(entry, e.name.c_str());
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_filetype(entry, e.kind == 1 ? AE_IFDIR : e.kind == 2 ? AE_IFLNK : AE_IFREG);
            if (e.kind == 2)
                archive_entry_set_symlink(entry, e.data.c_str());
            else if (e.kind == 3)
                archive_entry_set_hardlink(entry, e.data.c_str());
            else if (e.kind == 0)
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            if (archive_write_header(writer, entry) == ARCHIVE_OK && e.kind == 0 && !e.data.empty())
                archive_write_data(writer, e.data.data(), e.data.size());
            archive_entry_free(entry);
        }
        archive_write_close(writer);
    }
    archive_write_free(writer);
    ::uselocale(previous);
}

void writeRaw(const fs::path& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

void extractAndCheck(const Scratch& s, bool asZip)
{
    if (asZip)
        XCompress::getInstance()->unCompressZipFile(s.input.string(), s.dest.string() + "/");
    else
        decode7zFile(s.input.c_str(), s.dest.c_str());
    checkConfined(s);
    std::error_code ec;
    fs::remove_all(s.dest, ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scratch& s = scratch();
    if (size > 0 && (data[0] & 1) == 0) {
        const std::vector<Entry> entries = parseEntries(data + 1, size - 1);
        writeZip(s.input, entries);
        extractAndCheck(s, true);
        write7z(s.input, entries, (data[0] & 2) != 0);
        extractAndCheck(s, false);
        return 0;
    }
    writeRaw(s.input, data, size);
    extractAndCheck(s, true);
    extractAndCheck(s, false);
    return 0;
}
