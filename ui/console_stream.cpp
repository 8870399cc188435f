#include "ui/console_stream.h"

#include <csignal>
#include <cstdio>

void prepareConsoleProcess() {
    signal(SIGXFSZ, SIG_IGN);
}

bool writeConsoleStream(ConsoleStream stream, const char* text, size_t length) {
    return fwrite(text, 1, length, stream == ConsoleStream::Out ? stdout : stderr) == length;
}
