// Zip fixtures for the reader tests.
#include "tests/support/zip_fixture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <minizip/zip.h>

// Writes archives through minizip and edits their raw bytes in memory. An archive goes to disk
// first, is read back whole into a string, has its size fields overwritten there and can then be
// saved again, so patching itself never touches a file. The patcher changes only the recorded
// sizes; the compressed data and checksums stay as minizip wrote them.
bool writeZip(const std::string& path, const std::vector<ZipMember>& members)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const ZipMember& m : members) {
        zip_fileinfo info{};
        int method = m.stored ? 0 : Z_DEFLATED;
        int level = m.stored ? 0 : Z_DEFAULT_COMPRESSION;
        // Once one step fails, ok stays false and the remaining members are skipped, but the loop
        // still runs on to the close below.
        ok = ok && zipOpenNewFileInZip64(zf, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zf, m.data.data(), static_cast<unsigned>(m.data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose stands first so that the handle is closed even after a failed member; it also
    // writes the central directory.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

uint16_t le16(const std::string& s, size_t at)
{
    // Without the unsigned casts a byte such as 0x90 would sign-extend and swamp the high byte: 90
    // 01 must give 0x0190, or 400.
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

void patchUncompressedSize(std::string& archive, const std::string& name, uint32_t size)
{
    // Local header: signature PK\3\4, size at 22, name length at 26, name at 30.
    // Central header: signature PK\1\2, size at 24, name length at 28, name at 46.
    struct Kind {
        const char* signature;
        size_t sizeAt, nameLenAt, nameAt;
    } kinds[] = {{"PK\x03\x04", 22, 26, 30}, {"PK\x01\x02", 24, 28, 46}};
    for (const Kind& k : kinds) {
        // The same four bytes can turn up inside member data, so a hit counts only when the name
        // matches too.
        for (size_t at = archive.find(k.signature); at != std::string::npos; at = archive.find(k.signature, at + 4)) {
            // This bound also covers the length and size fields, which lie before the name. Later
            // hits would be closer still to the end, so the search for this kind stops.
            if (at + k.nameAt + name.size() > archive.size())
                break;
            // Comparing the lengths first keeps "a" from matching an entry named "a.txt".
            if (le16(archive, at + k.nameLenAt) == name.size() && archive.compare(at + k.nameAt, name.size(), name) == 0)
                put32(archive, at + k.sizeAt, size);
        }
    }
}
