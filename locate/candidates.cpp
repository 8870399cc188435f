/*
 * Walks a fixed table of registry subkey and file-name rows, reading each row's install directory
 * through the registry seam and appending its file name. The caller's cursor carries the position
 * between calls: a hit is handed to probeTarget and leaves the cursor on the following row, and
 * running off the end shows the typed-path prompt and rewinds to row 0.
 */
#include "locate/candidates.h"

#include <cstdio>
#include <cstring>

#include "locate/registry.h"
#include "patch/detect.h"
#include "ui/installer_view.h"

const char kCandidateTerminator[] = "dummy";
// Both tables are indexed by the same row and the walk stops on the subkey terminator, so they
// must stay equal in length.
const char* const candidateSubkeys[] = {"DE6ZE", kCandidateTerminator};
const char* const candidateFileNames[] = {"QV6.exe", kCandidateTerminator};

const char kCustomPrompt[] = "(Custom) Enter filename in the box above";

namespace {
const char kKeyPrefix[] = "SOFTWARE\\ZEVUREDE6DO\\";
const char kInstallDirValue[] = "installdir";
} // namespace

bool lookupInstallPath(const char* subkeyName, const char* fileName, char* path) {
    char keyPath[kTextBufferSize] = {};
    snprintf(keyPath, sizeof keyPath, "%s%s", kKeyPrefix, subkeyName);
    RegistryKey key = nullptr;
    if (!registry().openKey(keyPath, &key))
        return false;
    // size goes in as the buffer's capacity and comes back as the bytes delivered, bounding the
    // strnlen below.
    uint32_t size = kTextBufferSize;
    bool found =
        registry().queryValue(key, kInstallDirValue, reinterpret_cast<uint8_t*>(path), &size);
    if (found) {
        // The data need not end in a NUL: the directory ends at the first NUL or at the end
        // of what was delivered, whichever comes first.
        const size_t directoryLength = strnlen(path, size);
        const size_t fileNameLength = strlen(fileName);
        // Strict less-than keeps a byte for the terminator: with a 20-byte buffer, a 12-byte
        // directory and 7-byte name fit (19), an 8-byte name does not.
        found = directoryLength + fileNameLength < kTextBufferSize;
        if (found)
            memcpy(path + directoryLength, fileName, fileNameLength + 1);
        else
            path[0] = '\0';
    }
    registry().closeKey(key);
    return found;
}

bool findRecordedTarget(int32_t* row, char* path) {
    while (strcmp(candidateSubkeys[*row], kCandidateTerminator) != 0) {
        // Cleared per row so a failed query leaves no earlier bytes behind.
        memset(path, 0, kTextBufferSize);
        const bool found =
            lookupInstallPath(candidateSubkeys[*row], candidateFileNames[*row], path);
        *row += 1;
        if (found)
            return true;
    }
    return false;
}

void locateNextCandidate(int32_t* candidateCursor, int32_t* currentSetIndex) {
    char path[kTextBufferSize] = {};
    if (findRecordedTarget(candidateCursor, path)) {
        probeTarget(path, currentSetIndex);
        return;
    }
    // Past the last row the cursor rewinds, so the next call starts over.
    installerView().setStatusText(kCustomPrompt);
    installerView().setPathText("");
    *candidateCursor = 0;
}
