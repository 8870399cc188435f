// Telling whether a file is a known build of QV6.exe and whether the patch is in it.
#pragma once

#include <cstdint>
#include <cstdio>

// Returns the index of the patch set whose blocks all match one image, or kNoPatchSet; writes
// whether that image is the patched one. A block the stream cannot seek to matches nothing.
// Moves the stream's position; leaves it open.
int32_t detectPatchSet(FILE* stream, bool* installed);

// Shows path in the path box, then the verdict on the status line. Only a regular file is
// opened; currentSetIndex is written only when it opens.
void probeTarget(const char* path, int32_t* currentSetIndex);

extern const char kStatusPrefix[];
extern const char kStatusInstalled[];
extern const char kStatusNotInstalled[];
extern const char kStatusUnknown[];
extern const char kStatusUnreadable[];
