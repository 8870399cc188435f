/*
 * Finds recorded installations on Windows from the candidate rows of the real registry, with
 * findRecordedTarget stepping through the rows. --prefix is refused up front because there are no
 * Wine prefixes to walk. Each Installation's source is "(registry)", and its recorded path is the
 * probed path itself.
 */
#include "ui/console_search.h"

#include <cstdint>
#include <cstdio>

#include "locate/candidates.h"
#include "locate/registry.h"
#include "patch/text_limits.h"
#include "ui/console_output.h"

// On Windows the installations are the rows of the candidate list in the real registry.

const char kSearchUsageLines[] = "";

const char kLocateColumnsHelp[] =
    "                  where it was found (the registry), the path recorded there and the\n"
    "                  status line, separated by tabs\n";

namespace {

// The search in progress: the next row, and the path found in the last one.
int32_t row = 0;
// Every Installation handed out points into this buffer, which the next row overwrites.
char exePath[kTextBufferSize] = {};

} // namespace

bool checkSearchRequest(const ConsoleRequest& request, char* problem) {
    if (request.prefix == nullptr)
        return true;
    snprintf(problem, kTextBufferSize, "%s",
             "--prefix names a Wine prefix, off Windows; here the registry is read");
    return false;
}

bool startInstallationSearch(const ConsoleRequest&, char*) {
    // Points the registry reads at the real registry and restarts from the first row, so each
    // search sees every row.
    useRegistry(&windowsRegistry);
    row = 0;
    return true;
}

bool nextInstallation(Installation* found) {
    if (!findRecordedTarget(&row, exePath))
        return false;
    *found = {exePath, "(registry)", exePath};
    return true;
}

// Only locate takes an empty registry as an answer, with exit code kExitUnrecognized; the other
// commands go through usageError.
int nothingRecorded(const ConsoleRequest& request) {
    if (request.command != ConsoleCommand::Locate)
        return usageError("no installation of the game is recorded here: give PATH");
    consolePrint(ConsoleStream::Err,
                 "timedisplay: no installation of the game is recorded in the registry\n");
    return kExitUnrecognized;
}

void printSearchHelp() {
    consolePrint(ConsoleStream::Out, "%s",
                 "Without PATH the game's installation recorded in the registry is used.\n"
                 "\n");
}
