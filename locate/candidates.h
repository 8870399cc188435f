// Where the game records its installation, and walking those places one press at a time.
#pragma once

#include <cstdint>

// Rows of subkey name and file name; the list ends at the row whose subkey is this name.
extern const char kCandidateTerminator[];
extern const char* const candidateSubkeys[];
extern const char* const candidateFileNames[];

extern const char kCustomPrompt[];

// Fills path (kTextBufferSize bytes) with the recorded directory followed by fileName, exactly
// as joined, with no separator added. False when the key or value is missing, or when the
// value leaves no room for fileName and the terminator.
bool lookupInstallPath(const char* subkeyName, const char* fileName, char* path);

// Looks the rows up from *row on, stopping at the first with a recorded installation: then
// path holds its target and *row is the row after it. False at the end of the list, with *row
// on the terminator. Shows nothing.
bool findRecordedTarget(int32_t* row, char* path);

// Probes the next recorded installation from *candidateCursor on, or, past the last one, shows
// the prompt to type a path and starts the list again.
void locateNextCandidate(int32_t* candidateCursor, int32_t* currentSetIndex);
