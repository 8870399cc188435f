#include "ui/console_stream.h"

#include <cstdio>

// Windows raises no signal for a file-size limit: the write reports it.
void prepareConsoleProcess() {}

bool writeConsoleStream(ConsoleStream stream, const char* text, size_t length) {
    return fwrite(text, 1, length, stream == ConsoleStream::Out ? stdout : stderr) == length;
}
