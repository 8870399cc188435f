#include "ui/console_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

// Whether the process started without that stream: its writes then fail as a closed one's.
bool closedAtStart[2] = {};

FILE* fileOf(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? stdout : stderr;
}

} // namespace

void prepareConsoleProcess() {
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // A closed standard descriptor would be the next one open() hands out: the game's file
    // would become stdout, and the report would be written into it. /dev/null holds the place.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held != fd && held != -1)
            close(held);
        if (fd != STDIN_FILENO)
            closedAtStart[fd - STDOUT_FILENO] = true;
    }
}

bool writeConsoleStream(ConsoleStream stream, const char* text, size_t length) {
    if (closedAtStart[stream == ConsoleStream::Out ? 0 : 1]) {
        errno = EBADF;
        return false;
    }
    return fwrite(text, 1, length, fileOf(stream)) == length;
}

// Nothing was buffered for a stream closed at start: its writes were refused.
bool flushConsoleStream(ConsoleStream stream) {
    return fflush(fileOf(stream)) == 0;
}
