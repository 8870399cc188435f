#include "ui/console_stream.h"

#include <windows.h>

#include <errno.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

FILE* fileOf(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? stdout : stderr;
}

// The stream's console, or null when it goes to a pipe, a file or nowhere.
HANDLE consoleOf(ConsoleStream stream) {
    const HANDLE handle =
        GetStdHandle(stream == ConsoleStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

// A console shows bytes in its own code page (866, 932...), not in the ANSI code page that
// the texts are in, so they go to it as UTF-16.
bool writeToConsole(HANDLE console, const char* text, size_t length) {
    if (length == 0)
        return true;
    if (length > INT_MAX) {
        errno = EINVAL;
        return false;
    }
    const int bytes = static_cast<int>(length);
    const int characters = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
    wchar_t* wide =
        characters > 0 ? static_cast<wchar_t*>(malloc(characters * sizeof(wchar_t))) : nullptr;
    if (wide == nullptr || MultiByteToWideChar(CP_ACP, 0, text, bytes, wide, characters) == 0) {
        free(wide);
        errno = characters > 0 ? ENOMEM : EILSEQ;
        return false;
    }
    bool written = true;
    for (DWORD done = 0; written && done < static_cast<DWORD>(characters);) {
        DWORD now = 0;
        written = WriteConsoleW(console, wide + done, characters - done, &now, nullptr) && now > 0;
        done += now;
    }
    free(wide);
    if (!written)
        errno = EIO;
    return written;
}

} // namespace

// Windows raises no signal for a file-size limit or a closed pipe: the write reports them.
void prepareConsoleProcess() {}

bool writeConsoleStream(ConsoleStream stream, const char* text, size_t length) {
    const HANDLE console = consoleOf(stream);
    if (console != nullptr)
        return writeToConsole(console, text, length);
    return fwrite(text, 1, length, fileOf(stream)) == length;
}

bool flushConsoleStream(ConsoleStream stream) {
    return fflush(fileOf(stream)) == 0;
}
