// Where the console program looks for the game when no PATH is given: the registry on
// Windows, the Wine prefixes elsewhere (console_search.cpp and its _win.cpp twin). The parts
// of --help that describe the search come with it.
#pragma once

#include "ui/console_arguments.h"

// One recorded installation: the file to probe, where it was recorded, and the path recorded
// there. The texts belong to the search and last until its next step.
struct Installation {
    const char* exePath;
    const char* source;
    const char* recordedPath;
};

// Refuses what the search here cannot do (false, with problem in kTextBufferSize bytes).
bool checkSearchRequest(const ConsoleRequest& request, char* problem);

// Starts the search the request asks for; false, with problem in kTextBufferSize bytes, when
// it names a place that cannot be searched.
bool startInstallationSearch(const ConsoleRequest& request, char* problem);

// The next installation in the search's order; false once there are no more. Notes on what
// was passed over on the way go to stderr.
bool nextInstallation(Installation* found);

// Says on stderr that the search found nothing; returns the exit code for that.
int nothingRecorded(const ConsoleRequest& request);

// Lines of --help: further usage lines (after "Usage: timedisplay COMMAND [PATH]"), the
// columns of locate's lines, and the options and places of the search.
extern const char kSearchUsageLines[];
extern const char kLocateColumnsHelp[];
void printSearchHelp();
