#include "ui/console_output.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "patch/text_limits.h"
#include "ui/console_arguments.h"

namespace {

// The first error that kept the report from stdout; 0 while it all went.
int outputError = 0;

void noteOutcome(ConsoleStream stream, bool written) {
    if (!written && stream == ConsoleStream::Out && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
}

} // namespace

void consolePrint(ConsoleStream stream, const char* format, ...) {
    // Grown until the text fits: msvcrt's vsnprintf answers -1, not the length, when it cuts.
    // The longest text is a locate line of four texts, but no format may loop for ever. Plain
    // malloc: the Windows program carries none of the C++ library's allocation machinery.
    constexpr size_t kLongestText = 64 * kTextBufferSize;
    size_t size = kTextBufferSize;
    char* text = nullptr;
    int length = -1;
    for (;;) {
        char* grown = static_cast<char*>(realloc(text, size));
        if (grown == nullptr) {
            // Out of memory: what the last, smaller buffer held, if there was one.
            length = text != nullptr ? static_cast<int>(kTextBufferSize) - 1 : -1;
            break;
        }
        text = grown;
        va_list arguments;
        va_start(arguments, format);
        length = vsnprintf(text, size, format, arguments);
        va_end(arguments);
        if (length >= 0 && static_cast<size_t>(length) < size)
            break;
        if (size >= kLongestText) {
            length = static_cast<int>(size) - 1;
            break;
        }
        size = length > 0 ? static_cast<size_t>(length) + 1 : size * 2;
    }
    bool written = false;
    if (length >= 0)
        written = writeConsoleStream(stream, text, static_cast<size_t>(length));
    else
        errno = ENOMEM;
    noteOutcome(stream, written);
    free(text);
}

int finishConsoleOutput(int exitCode) {
    noteOutcome(ConsoleStream::Out, flushConsoleStream(ConsoleStream::Out));
    if (outputError == 0)
        return exitCode;
    consolePrint(ConsoleStream::Err,
                 "timedisplay: the report could not be written to stdout (%s); the command "
                 "itself ended with exit code %d\n",
                 strerror(outputError), exitCode);
    flushConsoleStream(ConsoleStream::Err);
    return kExitOutputFailed;
}
