// Telling whether a file is a known build of QV6.exe and whether the patch is in it.
#pragma once

#include <cstdint>
#include <cstdio>

// Returns the index of the patch set whose blocks all match one image (the unpatched, the
// patched, or the routine with block 1 still unpatched), or kNoPatchSet; writes whether the
// patch is in (the patched image). A block the stream cannot seek to or read matches nothing;
// after a failed read the stream's error flag is set. Moves the stream's position; leaves it
// open.
int32_t detectPatchSet(FILE* stream, bool* installed);

// Shows path in the path box, then the verdict on the status line. Only a regular file is
// opened; currentSetIndex (and installed, when given) is written only when it opens. A file
// whose blocks cannot be read is "Unable to read", with kNoPatchSet.
void probeTarget(const char* path, int32_t* currentSetIndex, bool* installed = nullptr);

extern const char kStatusPrefix[];
extern const char kStatusInstalled[];
extern const char kStatusNotInstalled[];
extern const char kStatusUnknown[];
extern const char kStatusUnreadable[];
