// The Time-Display patch: the regions of QV6.exe it touches and what they hold before and after.
#pragma once

#include <array>
#include <cstdint>

// Index of the one known build of QV6.exe, and the index that means "no build matched".
constexpr int32_t kKnownPatchSet = 0;
constexpr int32_t kNoPatchSet = -1;

constexpr int32_t kPatchSetCount = 1;
constexpr int32_t kPatchBlockCount = 2;
constexpr int32_t kPatchImageSize = 60;
// Detection reads a block into a buffer of this size, so no block may be longer.
constexpr int32_t kMaxPatchBlockLength = 60;

struct PatchBlock {
    int32_t offset; // absolute position in the file
    int32_t length; // bytes
};

using PatchImage = std::array<uint8_t, kPatchImageSize>;

// Every block's bytes back to back, in block order; an image is walked with a cursor that
// advances by each block's length.
struct PatchTable {
    std::array<int32_t, kPatchBlockCount> blockOffsets;
    std::array<int32_t, kPatchBlockCount> blockLengths;
    PatchImage unpatchedImage;
    PatchImage patchedImage;
};

// Block 1 is the instruction the patch hooks; block 2 is a zero-filled stretch of the file that
// receives the routine. Patched, block 1 jumps to block 2 (E9 rel32, then three NOPs); the
// routine repeats the displaced load, adds 45 or 15 when the game's mode word is 1 or 3, does
// the load that follows block 1 itself and jumps back past it, to 0xAEE70. The jump distances
// are file-offset differences: the regions lie as far apart in memory as in the file.
inline constexpr PatchTable patchTable = {
    {0x000AEE60, 0x005A5F00},
    {8, 52},
    {// block 1
     0x0F, 0xBF, 0x3C, 0xB5, 0x08, 0xED, 0x24, 0x02,
     // block 2
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00},
    {// block 1
     0xE9, 0x9B, 0x70, 0x4F, 0x00, 0x90, 0x90, 0x90,
     // block 2
     0x0F, 0xBF, 0x3C, 0xB5, 0x08, 0xED, 0x24, 0x02, 0x83, 0xFE, 0x00, 0x75, 0x1A, 0x66, 0xA1, 0x10,
     0xED, 0x24, 0x02, 0x66, 0x3D, 0x01, 0x00, 0x74, 0x0B, 0x66, 0x3D, 0x03, 0x00, 0x75, 0x08, 0x83,
     0xC7, 0x0F, 0xEB, 0x03, 0x83, 0xC7, 0x2D, 0x0F, 0xBF, 0x04, 0xB5, 0x0A, 0xED, 0x24, 0x02, 0xE9,
     0x3C, 0x8F, 0xB0, 0xFF},
};

constexpr PatchBlock patchBlock(int32_t block) {
    return {patchTable.blockOffsets[block], patchTable.blockLengths[block]};
}

// Block 1 unpatched with the routine already in the blocks after it: where Install stands
// between its two writes, and Remove too. Nothing jumps to the routine, so the game runs as the
// unpatched build; a kill or a power cut there leaves a file that Install can finish and Remove
// can clear.
constexpr PatchImage routineOnlyImageOf(const PatchTable& table) {
    PatchImage image = table.patchedImage;
    for (int32_t byte = 0; byte < table.blockLengths[0]; ++byte)
        image[byte] = table.unpatchedImage[byte];
    return image;
}
inline constexpr PatchImage routineOnlyImage = routineOnlyImageOf(patchTable);

namespace patch_table_checks {
constexpr bool blocksFillImage() {
    int32_t sum = 0;
    for (int32_t length : patchTable.blockLengths) {
        if (length <= 0 || length > kMaxPatchBlockLength)
            return false;
        sum += length;
    }
    return sum == kPatchImageSize;
}
static_assert(blocksFillImage(), "the blocks must tile the 60-byte images exactly");
} // namespace patch_table_checks
