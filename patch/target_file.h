// The few things about the target file that each platform does its own way: opening only a
// regular file, pushing writes to the disk, and cutting a file back to its old length.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens path as an unbuffered stream, "rb" or, forUpdate, "r+b" (never created or truncated),
// when it names a regular file. A folder, a pipe, a device or a socket gives null, and so does
// anything that would make the open wait. Unbuffered, so that reading a block reads that block.
// Open for update, the file is this process's alone to write until the stream closes: another
// copy of this tool that tries meanwhile gets null at once, and so does this one while another
// holds it. Readers are not kept out.
FILE* openTargetFile(const char* path, bool forUpdate);

// Flushes the stream and waits until the system has the bytes on the disk; false if it cannot.
bool syncTargetFile(FILE* stream);

// The length of the open file, or -1.
int64_t targetFileSize(FILE* stream);

// Cuts the open file back to size bytes.
bool truncateTargetFile(FILE* stream, int64_t size);
