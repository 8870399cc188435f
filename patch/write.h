// Putting one image of the patch into the file named in the path box, and reporting how it went.
#pragma once

#include <cstdint>

// Which of the three messages a write showed; the window ignores it, scripts act on it.
enum class WriteOutcome {
    Written,      // both blocks hold the image and were read back
    Unrecognized, // not a known build, or no longer what detection saw: nothing was written
    NotModified,  // the write did not complete: the file is what a new detection says
};

// Writes image into the blocks of set setIndex and shows the outcome in a message box.
// installed is what detection reported for the file. kNoPatchSet, or a file that no longer
// holds what detection reported, is refused untouched; so is a file that another copy of this
// tool is writing. Each block is on the disk before the next is written, and success is
// reported only once both are and read back. At no moment does block 1 hold the jump without
// the routine in block 2: not while writing, and not while putting the old bytes back after a
// failure, which stops where going on would break that. A failed write therefore leaves the old
// file, the new one, or the routine with nothing jumping to it, which runs as the unpatched
// game and is detected as one.
WriteOutcome writePatchImage(int32_t setIndex, bool installed, const uint8_t* image,
                             const char* stateWord);

WriteOutcome installPatch(int32_t setIndex, bool installed);
WriteOutcome removePatch(int32_t setIndex, bool installed);

extern const char kMessageCaption[];
extern const char kUnrecognizedFormat[];
extern const char kSuccessFormat[];
extern const char kCannotModifyFormat[];
