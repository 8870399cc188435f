// Putting one image of the patch into the file named in the path box, and reporting how it went.
#pragma once

#include <cstdint>

// Which of the three messages a write showed; the window ignores it, scripts act on it.
enum class WriteOutcome {
    Written,      // both blocks hold the image and were read back
    Unrecognized, // not a known build: nothing was written
    NotModified,  // the file could not be changed; it was left as it was
};

// Writes image into the blocks of set setIndex and shows the outcome in a message box.
// kNoPatchSet, or a file that no longer holds an image of that set, is refused untouched. Each
// block is on the disk before the next is written, and success is reported only once both are
// and read back. A reported failure leaves the file as it was, wherever the file lets its old
// bytes be written back.
WriteOutcome writePatchImage(int32_t setIndex, const uint8_t* image, const char* stateWord);

WriteOutcome installPatch(int32_t setIndex);
WriteOutcome removePatch(int32_t setIndex);

extern const char kMessageCaption[];
extern const char kUnrecognizedFormat[];
extern const char kSuccessFormat[];
extern const char kCannotModifyFormat[];
