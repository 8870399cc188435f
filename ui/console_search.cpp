/*
 * Finds recorded installations off Windows by walking the Wine prefixes and turning each usable
 * PrefixFinding into an Installation. startInstallationSearch checks any --prefix and fills the
 * shared walk. nextInstallation then steps the walk, noting on stderr each prefix or record it
 * passes over, so that stdout carries only results. The walk and its latest finding are shared by
 * every function here, so the texts an Installation points at last only until the next step.
 * nothingRecorded reports an empty search, and the help pieces describe the same places the walk
 * uses.
 */
#include "ui/console_search.h"

#include <cstdio>
#include <cstdlib>

#include "locate/wine/wine_prefixes.h"
#include "patch/text_limits.h"
#include "ui/console_output.h"

// Off Windows the installations are what the Wine prefixes record, prefix by prefix.

const char kSearchUsageLines[] = "       timedisplay COMMAND --prefix DIR\n";

const char kLocateColumnsHelp[] =
    "                  the Wine prefix, the Windows path the prefix records and the status\n"
    "                  line, separated by tabs\n";

namespace {

// Ends on a colon: printSearchHelp lists prefixPlaces after it, and kHelpPlacesEnd continues the
// same sentence, so the three must be printed in that order.
const char kHelpOptions[] =
    "Options:\n"
    "  --prefix DIR    look for the recorded installation in the Wine prefix DIR only\n"
    "  --              what follows is PATH, even if it starts with --\n"
    "\n"
    "Without PATH the game's recorded installation is used: the first found in these Wine\n"
    "prefixes, in this order, read from each one's system.reg (Wine need not run):\n";
const char kHelpPlacesEnd[] =
    "and, for each Steam folder, in every library that its\n"
    "steamapps/libraryfolders.vdf lists. The Windows path that the prefix records is\n"
    "followed through the prefix's dosdevices, and its folders are matched without regard\n"
    "to case, as Windows matches them. A prefix whose system.reg cannot be used, or whose\n"
    "recorded folder is not there, is named on stderr.\n"
    "\n";

// The search in progress: one walk at a time, as the program makes one.
PrefixWalk walk;
// The walk's latest result. The note functions read it, so they have to run before the next step
// overwrites it.
PrefixFinding finding;

// Handed to the walk as its way to read the environment; an unset name gives null, as getenv does.
const char* environmentVariable(const char* name) {
    return getenv(name);
}

// The Wine prefixes searched without PATH, one place a line, each line indented.
void printPlacesSearched(ConsoleStream stream) {
    char place[kTextBufferSize];
    for (size_t i = 0; i < prefixPlaceCount; ++i) {
        describePrefixPlace(prefixPlaces[i], place);
        consolePrint(stream, "  %s\n", place);
    }
}

// Why a prefix's registry gave no answer; on stderr, so that stdout stays the result.
void noteUnusableRegistry() {
    char tooLarge[kTextBufferSize] = {};
    // Integer division, so the limit is shown in whole MiB, rounded down.
    snprintf(tooLarge, sizeof tooLarge, "is over %lld MiB, too large for a Wine registry",
             kMaxSystemRegBytes / (1024 * 1024));
    const char* why = "";
    switch (finding.registryState) {
    case SystemRegState::Readable:
    // nextInstallation never calls this for Readable, and a prefix with no system.reg is passed
    // over without a note.
    case SystemRegState::Missing:
        return;
    case SystemRegState::Unreadable:
        why = "cannot be read";
        break;
    case SystemRegState::NotAFile:
        why = "is not a file";
        break;
    case SystemRegState::TooLarge:
        why = tooLarge;
        break;
    case SystemRegState::NotARegistry:
        why = "is not a Wine registry file";
        break;
    case SystemRegState::DamagedValue:
        why = "holds the game's installdir value damaged or cut short";
        break;
    }
    consolePrint(ConsoleStream::Err, "timedisplay: %s/system.reg %s; passed over\n", finding.prefix,
                 why);
}

// A launcher's record that was passed over, said as the program says everything else.
void noteDamagedRecord(const char* record, const char* why) {
    consolePrint(ConsoleStream::Err, "timedisplay: %s %s; passed over\n", record, why);
}

// Says nothing for a mapped path. Of the other outcomes only NotADrivePath and TooLong end in
// "passed over", because nextInstallation still returns the rest for the probe to report.
void noteUnfoundPath() {
    char why[kTextBufferSize] = {};
    switch (finding.mapping) {
    case PrefixPathOutcome::Mapped:
        return;
    case PrefixPathOutcome::NotADrivePath:
        snprintf(why, sizeof why, "%s", "which is not on a drive; passed over");
        break;
    case PrefixPathOutcome::DriveMissing:
        snprintf(why, sizeof why, "but the prefix has no drive %c: (%s)", finding.driveLetter,
                 finding.stoppedAt);
        break;
    case PrefixPathOutcome::FolderMissing:
        snprintf(why, sizeof why, "but its folder is not there; found up to %s", finding.stoppedAt);
        break;
    case PrefixPathOutcome::FolderUnreadable:
        snprintf(why, sizeof why, "but a folder on the way cannot be read, in %s",
                 finding.stoppedAt);
        break;
    case PrefixPathOutcome::SymlinkLoop:
        snprintf(why, sizeof why, "but a symbolic link on the way loops, in %s", finding.stoppedAt);
        break;
    case PrefixPathOutcome::TooLong:
        snprintf(why, sizeof why, "%s", "which is too long to follow; passed over");
        break;
    }
    consolePrint(ConsoleStream::Err, "timedisplay: %s records the game at %s, %s\n", finding.prefix,
                 finding.recordedPath, why);
}

} // namespace

// Off Windows every request is one this search can serve, --prefix included.
bool checkSearchRequest(const ConsoleRequest&, char*) {
    return true;
}

bool startInstallationSearch(const ConsoleRequest& request, char* problem) {
    // Only a named prefix is checked up front; the prefixes in the default places are judged as
    // the walk reaches them.
    if (request.prefix != nullptr && !isWinePrefix(request.prefix)) {
        snprintf(problem, kTextBufferSize,
                 "--prefix %s: no Wine prefix there (it holds no system.reg)", request.prefix);
        return false;
    }
    PrefixSearch where;
    where.onlyPrefix = request.prefix;
    where.home = getenv("HOME");
    where.environment = environmentVariable;
    where.noteDamagedRecord = noteDamagedRecord;
    // Fills the shared walk; nextInstallation steps it from here.
    startPrefixWalk(where, &walk);
    return true;
}

bool nextInstallation(Installation* found) {
    // Loops past findings that give no installation, so one call may note several prefixes on
    // stderr before it returns one.
    while (nextPrefixFinding(&walk, &finding)) {
        if (finding.registryState != SystemRegState::Readable) {
            noteUnusableRegistry();
            continue;
        }
        noteUnfoundPath();
        // A path that leads into no folder is still the one recorded: the probe then says
        // that the file cannot be read, as the window does for a recorded file that is gone.
        if (finding.mapping == PrefixPathOutcome::NotADrivePath ||
            finding.mapping == PrefixPathOutcome::TooLong)
            continue;
        *found = {finding.exePath, finding.prefix, finding.recordedPath};
        return true;
    }
    return false;
}

// Locate ends with kExitUnrecognized, since finding none is its answer; the other commands needed
// a file and end with kExitUsage. With --prefix only that prefix was searched, so the list of
// places is left out.
int nothingRecorded(const ConsoleRequest& request) {
    const bool locate = request.command == ConsoleCommand::Locate;
    if (request.prefix != nullptr) {
        consolePrint(ConsoleStream::Err,
                     "timedisplay: no installation of the game is recorded in %s%s\n",
                     request.prefix, locate ? "" : ": give PATH");
    } else {
        consolePrint(ConsoleStream::Err,
                     "timedisplay: no installation of the game is recorded in these Wine "
                     "prefixes%s\n",
                     locate ? ":" : ": give PATH, or --prefix DIR for another prefix:");
        printPlacesSearched(ConsoleStream::Err);
    }
    if (locate)
        return kExitUnrecognized;
    consolePrint(ConsoleStream::Err, "Run 'timedisplay --help' for usage.\n");
    return kExitUsage;
}

// The same order as the text reads: the options, then the places one a line, then the rest of the
// sentence.
void printSearchHelp() {
    consolePrint(ConsoleStream::Out, "%s", kHelpOptions);
    printPlacesSearched(ConsoleStream::Out);
    consolePrint(ConsoleStream::Out, "%s", kHelpPlacesEnd);
}
