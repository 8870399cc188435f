#include "patch/detect.h"

#include <cstring>

#include "patch/patch_table.h"
#include "patch/target_file.h"
#include "ui/installer_view.h"

const char kStatusPrefix[] = "Time-Display patch: ";
const char kStatusInstalled[] = "INSTALLED";
const char kStatusNotInstalled[] = "NOT INSTALLED";
const char kStatusUnknown[] = "Unknown EXE";
const char kStatusUnreadable[] = "Unable to read";

int32_t detectPatchSet(FILE* stream, bool* installed) {
    const uint8_t* unpatchedCursor = patchTable.unpatchedImage.data();
    const uint8_t* patchedCursor = patchTable.patchedImage.data();
    for (int32_t set = 0; set < kPatchSetCount; ++set) {
        bool matchesUnpatched = true;
        bool matchesPatched = true;
        for (int32_t block = 0; block < kPatchBlockCount; ++block) {
            const PatchBlock where = patchBlock(block);
            // A block that cannot be reached cannot be compared: judging the bytes wherever the
            // stream happens to stand would recognise a file that is not a known build.
            if (fseek(stream, where.offset, SEEK_SET) != 0) {
                matchesUnpatched = false;
                matchesPatched = false;
                break;
            }
            // The read's result is not examined on purpose: bytes a short file does not deliver
            // stay zero, and a zero-filled block 2 is what an unpatched build holds.
            uint8_t buffer[kMaxPatchBlockLength] = {};
            fread(buffer, where.length, 1, stream);
            if (matchesUnpatched)
                matchesUnpatched = memcmp(buffer, unpatchedCursor, where.length) == 0;
            if (matchesPatched)
                matchesPatched = memcmp(buffer, patchedCursor, where.length) == 0;
            if (!matchesUnpatched && !matchesPatched)
                break;
            unpatchedCursor += where.length;
            patchedCursor += where.length;
        }
        *installed = matchesPatched;
        if (matchesUnpatched || matchesPatched)
            return set;
    }
    *installed = false;
    return kNoPatchSet;
}

void probeTarget(const char* path, int32_t* currentSetIndex) {
    installerView().setPathText(path);
    FILE* stream = openTargetFile(path, false);
    if (stream == nullptr) {
        installerView().setStatusText(kStatusUnreadable);
        return;
    }
    bool installed = false;
    *currentSetIndex = detectPatchSet(stream, &installed);
    if (*currentSetIndex != kNoPatchSet) {
        char status[kTextBufferSize] = {};
        snprintf(status, sizeof status, "%s%s", kStatusPrefix,
                 installed ? kStatusInstalled : kStatusNotInstalled);
        installerView().setStatusText(status);
    } else {
        installerView().setStatusText(kStatusUnknown);
    }
    fclose(stream);
}
