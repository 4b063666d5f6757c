// 7z extraction: every entry of a 7z archive written under a destination folder.
#pragma once

// Extracts the 7z archive at `src` into the folder `dest` (taken as UTF-8; it is not created here).
// Each entry lands at dest + "/" + its name (UTF-8), every parent folder of an entry is created,
// a directory entry creates its folder, a file entry is written whole, and a link entry becomes a
// regular file holding the link's target text (no link is made or followed). Entries whose name is
// absolute or has a ".." component, and paths longer than 255 UTF-16 units end the extraction. Returns 1 when every entry was extracted, else 0 (entries written before a failure
// stay). Logs nothing. Any thread; archives are independent of each other.
int decode7zFile(const char* src, const char* dest);
