// Everything the console program says goes through here, to stdout or stderr.
#pragma once

#include "ui/console_stream.h"

// Formats as printf does and writes the text to the stream.
void consolePrint(ConsoleStream stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Once the command is done: exitCode if stdout took the whole report; otherwise, having said
// so on stderr, kExitOutputFailed.
int finishConsoleOutput(int exitCode);
