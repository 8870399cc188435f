// The console program's two output streams, and the process around them, each platform its
// own way: a POSIX file and a _win.cpp twin, as the target file has.
#pragma once

#include <cstddef>

enum class ConsoleStream { Out, Err };

// Before anything is written or opened: a file-size limit then fails the write that meets it
// instead of killing the process between the two blocks, and a reader that went away fails
// the report's write instead of killing the process before the file work is done.
void prepareConsoleProcess();

// Writes length bytes of text to the stream; false, with errno set, if they did not all go.
bool writeConsoleStream(ConsoleStream stream, const char* text, size_t length);

// Hands what is still buffered to the system; false, with errno set, if it did not all go.
bool flushConsoleStream(ConsoleStream stream);
