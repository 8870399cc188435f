// The commands do exactly what the window's buttons do and say what the window would have
// shown: the text of each message box, then the final status line.
#include "ui/console_commands.h"

#include <cstdio>
#include <iterator>

#include "patch/detect.h"
#include "patch/patch_table.h"
#include "patch/text_limits.h"
#include "patch/write.h"
#include "ui/console_output.h"
#include "ui/console_search.h"
#include "ui/console_view.h"
#include "ui/controller.h"
#include "version.h"

namespace {

int exitCodeOf(WriteOutcome outcome) {
    switch (outcome) {
    case WriteOutcome::Written:
        return kExitDone;
    case WriteOutcome::Unrecognized:
        return kExitUnrecognized;
    case WriteOutcome::NotModified:
        break;
    }
    return kExitNotModified;
}

// A field of a text of at most kTextBufferSize bytes, as a locate line holds it: a tab, a line
// end or a backslash in it is written as \t, \n or \\, so that one installation stays one
// line of four fields whatever its paths hold. escaped holds 2 * kTextBufferSize bytes.
void escapeField(const char* text, char* escaped) {
    for (; *text != '\0'; ++text) {
        const char* escape = *text == '\t'   ? "\\t"
                             : *text == '\n' ? "\\n"
                             : *text == '\\' ? "\\\\"
                                             : nullptr;
        if (escape != nullptr) {
            *escaped++ = escape[0];
            *escaped++ = escape[1];
        } else {
            *escaped++ = *text;
        }
    }
    *escaped = '\0';
}

// Probes every recorded installation and prints one line for each.
int locateInstallations(const ConsoleRequest& request) {
    char problem[kTextBufferSize] = {};
    if (!startInstallationSearch(request, problem))
        return usageError(problem);
    Installation found;
    int count = 0;
    while (nextInstallation(&found)) {
        probeTarget(found.exePath, &installerState.currentSetIndex);
        const char* fields[] = {found.exePath, found.source, found.recordedPath,
                                consoleStatusLine()};
        for (size_t i = 0; i < std::size(fields); ++i) {
            char escaped[2 * kTextBufferSize];
            escapeField(fields[i], escaped);
            consolePrint(ConsoleStream::Out, "%s%c", escaped,
                         i + 1 < std::size(fields) ? '\t' : '\n');
        }
        ++count;
    }
    return count > 0 ? kExitDone : nothingRecorded(request);
}

// Status, install or remove, on PATH or on the first recorded installation.
int runOnFile(const ConsoleRequest& request) {
    char path[kTextBufferSize] = {};
    if (request.path != nullptr) {
        snprintf(path, sizeof path, "%s", request.path);
    } else {
        char problem[kTextBufferSize] = {};
        if (!startInstallationSearch(request, problem))
            return usageError(problem);
        Installation found;
        if (!nextInstallation(&found))
            return nothingRecorded(request);
        snprintf(path, sizeof path, "%s", found.exePath);
    }

    typePath(path);
    int exitCode = kExitDone;
    if (request.command == ConsoleCommand::Status) {
        probeTarget(path, &installerState.currentSetIndex);
        if (installerState.currentSetIndex == kNoPatchSet)
            exitCode = kExitUnrecognized;
    } else if (request.command == ConsoleCommand::Install) {
        exitCode = exitCodeOf(onInstallClicked());
    } else {
        exitCode = exitCodeOf(onRemoveClicked());
    }
    consolePrint(ConsoleStream::Out, "%s\n", consoleStatusLine());
    return exitCode;
}

} // namespace

int runConsoleCommand(const ConsoleRequest& request) {
    switch (request.command) {
    case ConsoleCommand::Help:
        printHelp();
        return kExitDone;
    case ConsoleCommand::Version:
        consolePrint(ConsoleStream::Out, "timedisplay %s\n", TIME_DISPLAY_VERSION);
        return kExitDone;
    case ConsoleCommand::Locate:
        useConsoleView();
        return locateInstallations(request);
    case ConsoleCommand::Status:
    case ConsoleCommand::Install:
    case ConsoleCommand::Remove:
        break;
    }
    useConsoleView();
    return runOnFile(request);
}
