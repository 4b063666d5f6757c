// Fuzzes getFileDataFromZip on arbitrary archive bytes. Input: one byte n, then an n-byte member
// name, then the archive. A result must be null with size 0, or hold size bytes and a zero after.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/file_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t nameLen = data[0];
    if (nameLen > size - 1)
        nameLen = size - 1;
    std::string name(reinterpret_cast<const char*>(data + 1), nameLen);
    const unsigned char* archive = data + 1 + nameLen;
    unsigned long archiveLen = static_cast<unsigned long>(size - 1 - nameLen);

    // Also the name every seed uses, so that deep paths are reached without guessing names.
    for (const char* wanted : {name.c_str(), "a.txt"}) {
        unsigned long got = 12345;
        unsigned char* member = getFileDataFromZip(archive, wanted, archiveLen, &got);
        if (!member) {
            if (got != 0)
                std::abort();
            continue;
        }
        volatile unsigned char sum = 0;
        for (unsigned long i = 0; i < got; ++i)
            sum = sum + member[i]; // every byte is initialised and inside the array
        if (member[got] != 0)
            std::abort();
        delete[] member;
    }
    return 0;
}
