#include "patch/write.h"

#include <cstdio>
#include <cstring>

#include "patch/patch_table.h"
#include "patch/target_file.h"
#include "ui/installer_view.h"

const char kMessageCaption[] = "Installer Message";
const char kUnrecognizedFormat[] = "========== ERROR! ===========\n"
                                   "Installer was unable to recognize this file:\n%s.\n\n"
                                   "(No modification was made.)";
const char kSuccessFormat[] = "========== SUCCCESS ===========\n"
                              "Installer has successfully modified this file:\n%s.\n\n"
                              "Time-Display patch %s.";
const char kCannotModifyFormat[] = "============= ERROR! ==============\n"
                                   "Installer was unable to find and(or) modify this file:\n%s.\n\n"
                                   "(Make sure that the path is correct, and that the\n"
                                   "file is NOT marked as read-only. Also, make sure\n"
                                   "that the file is NOT currently used by another\n"
                                   "program, and that the game itself is not running.)";

namespace {

const char kStateInstalled[] = "INSTALLED";
const char kStateUninstalled[] = "UNINSTALLED";

// Block 1 is the jump; the blocks after it hold the routine.
constexpr int32_t kJumpBlock = 0;

// Block 1 holds the jump into block 2. The jump goes in after the routine it jumps to and comes
// out before it, so that a file caught between the two blocks (a kill, a power cut) still runs:
// it is the old build, the new one, or the routine with nothing jumping to it.
constexpr int32_t kRoutineFirst[kPatchBlockCount] = {1, 0};
constexpr int32_t kJumpFirst[kPatchBlockCount] = {0, 1};

const int32_t* blockOrderFor(const uint8_t* image) {
    const bool jumpsIn =
        memcmp(image, patchTable.patchedImage.data(), patchBlock(kJumpBlock).length) == 0;
    return jumpsIn ? kRoutineFirst : kJumpFirst;
}

// Where a block's bytes start within an image.
int32_t imageOffsetOf(int32_t block) {
    int32_t offset = 0;
    for (int32_t earlier = 0; earlier < block; ++earlier)
        offset += patchBlock(earlier).length;
    return offset;
}

// What the blocks held before writing began, read as detection reads them: bytes past the end
// of a short file count as zeros. Only the bytes delivered can be put back, and a file that a
// write lengthened is cut back to its old size.
struct SavedBlocks {
    PatchImage bytes = {};
    size_t delivered[kPatchBlockCount] = {};
    int64_t fileSize = 0;
};

bool saveBlocks(FILE* stream, SavedBlocks* saved) {
    saved->fileSize = targetFileSize(stream);
    if (saved->fileSize < 0)
        return false;
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        if (fseek(stream, where.offset, SEEK_SET) != 0)
            return false;
        saved->delivered[block] =
            fread(saved->bytes.data() + imageOffsetOf(block), 1, where.length, stream);
        if (ferror(stream))
            return false;
    }
    return true;
}

// The file may have changed since it was detected (another program, another copy of this tool,
// the game's updater): it is written only while it still holds what detection reported, the
// patched image for "INSTALLED", the unpatched one or the half-way routine for "NOT INSTALLED".
bool holdsDetectedState(int32_t setIndex, bool installed, const PatchImage& bytes) {
    if (setIndex != kKnownPatchSet)
        return false;
    if (installed)
        return bytes == patchTable.patchedImage;
    return bytes == patchTable.unpatchedImage || bytes == routineOnlyImage;
}

// Writes length bytes into block and returns only once they are on the disk, so that no later
// block can reach the disk before this one.
bool writeBlockDurably(FILE* stream, int32_t block, const uint8_t* bytes, size_t length) {
    return fseek(stream, patchBlock(block).offset, SEEK_SET) == 0 &&
           fwrite(bytes, length, 1, stream) == 1 && syncTargetFile(stream);
}

bool writeImage(FILE* stream, const uint8_t* image) {
    const int32_t* order = blockOrderFor(image);
    for (int32_t step = 0; step < kPatchBlockCount; ++step) {
        const int32_t block = order[step];
        if (!writeBlockDurably(stream, block, image + imageOffsetOf(block),
                               patchBlock(block).length))
            return false;
    }
    return true;
}

// Whether the file, read through the stream, holds length bytes of block as given.
bool blockHolds(FILE* stream, int32_t block, const uint8_t* bytes, size_t length) {
    uint8_t buffer[kMaxPatchBlockLength] = {};
    return fseek(stream, patchBlock(block).offset, SEEK_SET) == 0 &&
           fread(buffer, length, 1, stream) == 1 && memcmp(buffer, bytes, length) == 0;
}

// Reads the file through a stream of its own, so that what is checked is what the file holds.
bool blocksHold(const char* path, const uint8_t* image) {
    FILE* stream = openTargetFile(path, false);
    if (stream == nullptr)
        return false;
    bool holds = true;
    for (int32_t block = 0; holds && block < kPatchBlockCount; ++block)
        holds = blockHolds(stream, block, image + imageOffsetOf(block), patchBlock(block).length);
    fclose(stream);
    return holds;
}

// Whether writing these bytes into block keeps the jump from standing without the routine: the
// jump goes in only in front of a routine the file holds now, and the routine goes out only
// from behind an unpatched block 1. What the file holds is read, not assumed: after a failed
// write it may hold the old bytes, the new ones, or part of each.
bool keepsJumpBesideRoutine(FILE* stream, int32_t block, const uint8_t* bytes, size_t length) {
    const uint8_t* patched = patchTable.patchedImage.data();
    if (block == kJumpBlock) {
        if (memcmp(bytes, patched, length) != 0)
            return true;
        for (int32_t routine = kJumpBlock + 1; routine < kPatchBlockCount; ++routine)
            if (!blockHolds(stream, routine, patched + imageOffsetOf(routine),
                            patchBlock(routine).length))
                return false;
        return true;
    }
    return memcmp(bytes, patched + imageOffsetOf(block), length) == 0 ||
           blockHolds(stream, kJumpBlock, patchTable.unpatchedImage.data(),
                      patchBlock(kJumpBlock).length);
}

// Puts the old bytes back after a failure, in the order that writing the old image takes, so
// that the way back passes only through states that run too. A block that will not go back is
// passed by, since every byte put back counts, but no block is written where the file as it
// now stands would be left with the jump and without the routine: a rollback that cannot put
// block 1 back leaves the routine in block 2. The file is cut back to its old length only once
// every block is back, for the same reason.
void restoreBlocks(FILE* stream, const SavedBlocks& saved) {
    clearerr(stream);
    const int32_t* order = blockOrderFor(saved.bytes.data());
    bool allBack = true;
    for (int32_t step = 0; step < kPatchBlockCount; ++step) {
        const int32_t block = order[step];
        const uint8_t* bytes = saved.bytes.data() + imageOffsetOf(block);
        const size_t length = saved.delivered[block];
        if (length == 0)
            continue;
        const bool back = keepsJumpBesideRoutine(stream, block, bytes, length) &&
                          writeBlockDurably(stream, block, bytes, length);
        clearerr(stream);
        allBack = allBack && back;
    }
    if (allBack && targetFileSize(stream) > saved.fileSize &&
        truncateTargetFile(stream, saved.fileSize))
        syncTargetFile(stream);
}

// Opens the file for update, which takes it from every other copy of this tool for as long as
// it stays open (one that finds it taken is refused at once), checks that it is still what
// detection saw, and writes the image one durable block at a time. Written only when the file
// was seen to hold the image.
WriteOutcome modifyFile(const char* path, int32_t setIndex, bool installed, const uint8_t* image) {
    FILE* stream = openTargetFile(path, true);
    if (stream == nullptr)
        return WriteOutcome::NotModified;
    SavedBlocks saved;
    WriteOutcome outcome = WriteOutcome::NotModified;
    if (saveBlocks(stream, &saved)) {
        if (!holdsDetectedState(setIndex, installed, saved.bytes))
            outcome = WriteOutcome::Unrecognized;
        else if (writeImage(stream, image) && blocksHold(path, image))
            outcome = WriteOutcome::Written;
        else
            restoreBlocks(stream, saved);
    }
    // Every byte is already on the disk and has been read back, so the close has nothing left
    // to fail at that would change the outcome.
    fclose(stream);
    return outcome;
}

} // namespace

WriteOutcome writePatchImage(int32_t setIndex, bool installed, const uint8_t* image,
                             const char* stateWord) {
    char path[kTextBufferSize] = {};
    installerView().getPathText(path);
    const WriteOutcome outcome = setIndex == kNoPatchSet
                                     ? WriteOutcome::Unrecognized
                                     : modifyFile(path, setIndex, installed, image);
    char message[kTextBufferSize] = {};
    // snprintf truncates a message that a very long path would push past its buffer.
    if (outcome == WriteOutcome::Written)
        snprintf(message, sizeof message, kSuccessFormat, path, stateWord);
    else if (outcome == WriteOutcome::Unrecognized)
        snprintf(message, sizeof message, kUnrecognizedFormat, path);
    else
        snprintf(message, sizeof message, kCannotModifyFormat, path);
    installerView().showMessage(message, kMessageCaption);
    return outcome;
}

WriteOutcome installPatch(int32_t setIndex, bool installed) {
    return writePatchImage(setIndex, installed, patchTable.patchedImage.data(), kStateInstalled);
}

WriteOutcome removePatch(int32_t setIndex, bool installed) {
    return writePatchImage(setIndex, installed, patchTable.unpatchedImage.data(),
                           kStateUninstalled);
}
