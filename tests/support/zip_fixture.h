// Zip archives written at test time with minizip's writer, and byte patches that damage them.
#pragma once

#include <string>
#include <vector>

struct ZipMember {
    std::string name;
    std::string data;
    bool stored = false; // no compression
};

// Writes the members to `path` in order. Returns false when minizip fails.
bool writeZip(const std::string& path, const std::vector<ZipMember>& members);

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);

// Sets the recorded uncompressed size of `name` in its local and central headers.
void patchUncompressedSize(std::string& archive, const std::string& name, uint32_t size);
