// Whole-file and zip-member reads into memory, file writes, directory creation and existence tests.
// No state between calls; any thread (the readers are called from the game thread through Lua,
// createDirectory also from the archive workers).
#pragma once

#include <cstddef>

// Every array returned here is made with new[] and belongs to the caller (delete[]).

// Resolves `path` through the engine's file utilities and reads the whole file. Returns null when
// it cannot be read; `size` (set to 0 by the caller) receives the byte count. Logs
// "read filepath:%s, readed:%d" in every case.
unsigned char* readFile2(const char* path, unsigned long& size);

// Reads the archive with readFile2 and returns the member `name` from it (see getFileDataFromZip).
unsigned char* readDataFromZip(const char* zipPath, const char* name, unsigned long* size);

// The member `name` (exact, case-sensitive, directory parts included) of the zip archive held in
// `zipData[0, zipSize)`. The array holds the member's bytes and one extra zero byte; `*size` is the
// member's length. Null and `*size` 0 when the archive or member cannot be read, or when the member
// yields other than its recorded length (a damaged archive).
unsigned char* getFileDataFromZip(const unsigned char* zipData, const char* name, unsigned long zipSize,
                                  unsigned long* size);

// Creates or truncates `path` and writes max(length, 0) bytes from `data`, which must hold them.
// Does nothing more when the file cannot be opened.
void writeFile(const char* path, const char* data, int length);
// The same with the length clamped to the `available` bytes at `data` (a binding passes the byte
// length of the Lua string, so a larger `length` cannot read past it).
void writeFileClamped(const char* path, const char* data, size_t available, int length);

// Creates the last component of `path` (mode 0777 under the process's file creation mask; the mask
// itself is never changed). True when the directory was made or something already exists at the
// path; parents are not made.
bool createDirectory(const char* path);

// True when anything exists at `path` on the file system.
bool isPathExists(const char* path);
