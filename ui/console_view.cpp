/*
 * Holds the console program's path box and status line in fixed buffers and registers them as the
 * installer's view. Messages print to standard output, while captions and the info text are
 * dropped.
 */
#include "ui/console_view.h"

#include <cstdio>
#include <cstring>

#include "patch/text_limits.h"
#include "ui/console_output.h"
#include "ui/controller.h"
#include "ui/installer_view.h"

namespace {

char pathBox[kTextBufferSize] = {};
char statusLine[kTextBufferSize] = {};

// The buffer is always NUL-terminated, because snprintf wrote it, so copying it whole meets the
// view's promise.
void getPathText(char* buffer) {
    memcpy(buffer, pathBox, kTextBufferSize);
}

void setPathText(const char* text) {
    snprintf(pathBox, sizeof pathBox, "%s", text);
    onPathChanged();
}

void setStatusText(const char* text) {
    snprintf(statusLine, sizeof statusLine, "%s", text);
}

void setInfoText(const char*) {}

void showMessage(const char* text, const char*) {
    consolePrint(ConsoleStream::Out, "%s\n", text);
}

const InstallerView consoleView = {getPathText, setPathText, setStatusText, setInfoText,
                                   showMessage};

} // namespace

void useConsoleView() {
    useInstallerView(&consoleView);
}

void typePath(const char* path) {
    // Cleared so that this edit's notification blanks the verdict, as a typed edit in a window
    // would.
    installerState.suppressPathChange = false;
    snprintf(pathBox, sizeof pathBox, "%s", path);
    onPathChanged();
}

const char* consoleStatusLine() {
    return statusLine;
}
