#include "patch/detect.h"

#include <cstring>
#include <iterator>

#include "patch/patch_table.h"
#include "patch/target_file.h"
#include "ui/installer_view.h"

const char kStatusPrefix[] = "Time-Display patch: ";
const char kStatusInstalled[] = "INSTALLED";
const char kStatusNotInstalled[] = "NOT INSTALLED";
const char kStatusUnknown[] = "Unknown EXE";
const char kStatusUnreadable[] = "Unable to read";

namespace {

// The images a known build can hold, and whether the patch counts as in with each. The file
// left half-way by Install or Remove runs as the unpatched game and is reported as one.
struct KnownImage {
    const uint8_t* bytes;
    bool installed;
};
const KnownImage knownImages[] = {
    {patchTable.unpatchedImage.data(), false},
    {patchTable.patchedImage.data(), true},
    {routineOnlyImage.data(), false},
};
constexpr int32_t kKnownImageCount = static_cast<int32_t>(std::size(knownImages));

} // namespace

int32_t detectPatchSet(FILE* stream, bool* installed) {
    for (int32_t set = 0; set < kPatchSetCount; ++set) {
        int32_t imageOffset = 0;
        bool matches[kKnownImageCount] = {};
        for (bool& match : matches)
            match = true;
        bool anyMatches = true;
        for (int32_t block = 0; anyMatches && block < kPatchBlockCount; ++block) {
            const PatchBlock where = patchBlock(block);
            uint8_t buffer[kMaxPatchBlockLength] = {};
            // A block that cannot be reached cannot be compared: judging the bytes wherever the
            // stream happens to stand would recognise a file that is not a known build. Bytes a
            // short file does not deliver stay zero, as a zero-filled block 2 of an unpatched
            // build reads; but a read that fails has said nothing about the file, so it matches
            // nothing, and the stream's error flag tells the caller why.
            const bool readable = fseek(stream, where.offset, SEEK_SET) == 0 &&
                                  (fread(buffer, where.length, 1, stream) == 1 || !ferror(stream));
            anyMatches = false;
            for (int32_t image = 0; image < kKnownImageCount; ++image) {
                matches[image] =
                    matches[image] && readable &&
                    memcmp(buffer, knownImages[image].bytes + imageOffset, where.length) == 0;
                anyMatches = anyMatches || matches[image];
            }
            imageOffset += where.length;
        }
        for (int32_t image = 0; image < kKnownImageCount; ++image) {
            if (matches[image]) {
                *installed = knownImages[image].installed;
                return set;
            }
        }
    }
    *installed = false;
    return kNoPatchSet;
}

void probeTarget(const char* path, int32_t* currentSetIndex, bool* installedOut) {
    installerView().setPathText(path);
    FILE* stream = openTargetFile(path, false);
    if (stream == nullptr) {
        installerView().setStatusText(kStatusUnreadable);
        return;
    }
    bool installed = false;
    *currentSetIndex = detectPatchSet(stream, &installed);
    if (installedOut != nullptr)
        *installedOut = installed;
    if (ferror(stream)) {
        // The disk would not give the bytes: no verdict, and nothing to write on.
        *currentSetIndex = kNoPatchSet;
        installerView().setStatusText(kStatusUnreadable);
    } else if (*currentSetIndex != kNoPatchSet) {
        char status[kTextBufferSize] = {};
        snprintf(status, sizeof status, "%s%s", kStatusPrefix,
                 installed ? kStatusInstalled : kStatusNotInstalled);
        installerView().setStatusText(status);
    } else {
        installerView().setStatusText(kStatusUnknown);
    }
    fclose(stream);
}
