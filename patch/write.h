// Putting one image of the patch into the file named in the path box, and reporting how it went.
#pragma once

#include <cstdint>

// Writes image into the blocks of set setIndex and shows the outcome in a message box.
// kNoPatchSet refuses without touching the file. A reported failure leaves the file as it was,
// wherever the file lets its old bytes be written back.
void writePatchImage(int32_t setIndex, const uint8_t* image, const char* stateWord);

void installPatch(int32_t setIndex);
void removePatch(int32_t setIndex);

extern const char kMessageCaption[];
extern const char kUnrecognizedFormat[];
extern const char kSuccessFormat[];
extern const char kCannotModifyFormat[];
