#include "patch/write.h"

#include <cstdio>
#include <cstring>

#include "patch/patch_table.h"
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

// What the blocks held before writing began. A block lying past the end of a short file
// delivers fewer bytes; only those can be put back.
struct SavedBlocks {
    PatchImage bytes = {};
    size_t delivered[kPatchBlockCount] = {};
};

bool saveBlocks(FILE* stream, SavedBlocks* saved) {
    uint8_t* cursor = saved->bytes.data();
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        if (fseek(stream, where.offset, SEEK_SET) != 0)
            return false;
        saved->delivered[block] = fread(cursor, 1, where.length, stream);
        if (ferror(stream))
            return false;
        cursor += where.length;
    }
    return true;
}

// Every seek and item count is checked: a seek flushes the previous block, so a failure to
// store block 1 shows up at the seek before block 2.
bool writeBlocks(FILE* stream, const uint8_t* image) {
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        if (fseek(stream, where.offset, SEEK_SET) != 0)
            return false;
        if (fwrite(image, where.length, 1, stream) != 1)
            return false;
        image += where.length;
    }
    return true;
}

// Reads the file afresh, so that what is checked is what reached it, not the stream's buffer.
bool blocksHold(const char* path, const uint8_t* image) {
    FILE* stream = fopen(path, "rb");
    if (stream == nullptr)
        return false;
    bool holds = true;
    for (int32_t block = 0; holds && block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        uint8_t buffer[kMaxPatchBlockLength] = {};
        holds = fseek(stream, where.offset, SEEK_SET) == 0 &&
                fread(buffer, where.length, 1, stream) == 1 &&
                memcmp(buffer, image, where.length) == 0;
        image += where.length;
    }
    fclose(stream);
    return holds;
}

// A half-written patch leaves a jump into zeros and the game crashes, so after any failure the
// old bytes go back. A fresh unbuffered stream is used: the failed one may still hold bytes it
// could not flush and would retry them at every seek.
void restoreBlocks(const char* path, const SavedBlocks& saved) {
    FILE* stream = fopen(path, "r+b");
    if (stream == nullptr)
        return;
    setvbuf(stream, nullptr, _IONBF, 0);
    const uint8_t* cursor = saved.bytes.data();
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        // Each block is tried even if an earlier one failed: every byte put back counts.
        if (saved.delivered[block] > 0 && fseek(stream, where.offset, SEEK_SET) == 0)
            fwrite(cursor, 1, saved.delivered[block], stream);
        cursor += where.length;
    }
    fclose(stream);
}

// Opens the file for update and writes the image; true only when the file was seen to hold it.
bool modifyFile(const char* path, const uint8_t* image) {
    FILE* stream = fopen(path, "r+b");
    if (stream == nullptr)
        return false;
    SavedBlocks saved;
    if (!saveBlocks(stream, &saved)) {
        fclose(stream);
        return false;
    }
    bool written = writeBlocks(stream, image);
    // The close flushes the last block; its failure is a failure to write.
    written = fclose(stream) == 0 && written;
    if (written && blocksHold(path, image))
        return true;
    restoreBlocks(path, saved);
    return false;
}

} // namespace

WriteOutcome writePatchImage(int32_t setIndex, const uint8_t* image, const char* stateWord) {
    char path[kTextBufferSize] = {};
    installerView().getPathText(path);
    WriteOutcome outcome = WriteOutcome::Unrecognized;
    if (setIndex != kNoPatchSet)
        outcome = modifyFile(path, image) ? WriteOutcome::Written : WriteOutcome::NotModified;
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

WriteOutcome installPatch(int32_t setIndex) {
    return writePatchImage(setIndex, patchTable.patchedImage.data(), kStateInstalled);
}

WriteOutcome removePatch(int32_t setIndex) {
    return writePatchImage(setIndex, patchTable.unpatchedImage.data(), kStateUninstalled);
}
