#include "ui/console_stream.h"

#include <cstdio>

namespace {

FILE* fileOf(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? stdout : stderr;
}

} // namespace

// Windows raises no signal for a file-size limit or a closed pipe: the write reports them.
void prepareConsoleProcess() {}

bool writeConsoleStream(ConsoleStream stream, const char* text, size_t length) {
    return fwrite(text, 1, length, fileOf(stream)) == length;
}

bool flushConsoleStream(ConsoleStream stream) {
    return fflush(fileOf(stream)) == 0;
}
