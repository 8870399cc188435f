// timedisplay: the installer for scripts and shells. One more view in front of the same
// controller, so that it does exactly what the window's buttons do and says what the window
// would have shown: the text of each message box, then the final status line.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "locate/candidates.h"
#include "locate/registry.h"
#include "patch/detect.h"
#include "patch/patch_table.h"
#include "patch/write.h"
#include "ui/console_arguments.h"
#include "ui/controller.h"
#include "ui/installer_view.h"
#include "version.h"
#ifndef _WIN32
#include "locate/wine/wine_prefixes.h"
#endif

namespace {

// Exit codes a script can rely on.
constexpr int kExitDone = 0;
constexpr int kExitUnrecognized = 1;
constexpr int kExitNotModified = 2;
constexpr int kExitUsage = 64;

char pathBox[kTextBufferSize] = {};
char statusLine[kTextBufferSize] = {};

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
    printf("%s\n", text);
}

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

const InstallerView consoleView = {getPathText, setPathText, setStatusText, setInfoText,
                                   showMessage};

int usageError(const char* problem) {
    fprintf(stderr, "timedisplay: %s\nRun 'timedisplay --help' for usage.\n", problem);
    return kExitUsage;
}

// A recorded installation: the file to probe, where it was recorded, and the recorded path.
struct Installation {
    char exePath[kTextBufferSize];
    char source[kTextBufferSize];
    char recordedPath[kTextBufferSize];
};

#ifdef _WIN32

// On Windows the installations are the rows of the candidate list in the real registry.
struct InstallationSearch {
    int32_t row = 0;
};

bool startSearch(const ConsoleRequest&, InstallationSearch*, char*) {
    useRegistry(&windowsRegistry);
    return true;
}

bool nextInstallation(InstallationSearch* search, Installation* found) {
    memset(found, 0, sizeof *found);
    if (!findRecordedTarget(&search->row, found->exePath))
        return false;
    snprintf(found->source, sizeof found->source, "%s", "(registry)");
    memcpy(found->recordedPath, found->exePath, sizeof found->recordedPath);
    return true;
}

int nothingRecorded(const ConsoleRequest& request) {
    if (request.command != ConsoleCommand::Locate)
        return usageError("no installation of the game is recorded here: give PATH");
    fprintf(stderr, "timedisplay: no installation of the game is recorded in the registry\n");
    return kExitUnrecognized;
}

#else

// Elsewhere they are what the Wine prefixes record, prefix by prefix.
struct InstallationSearch {
    PrefixWalk walk;
};

const char* environmentVariable(const char* name) {
    return getenv(name);
}

bool startSearch(const ConsoleRequest& request, InstallationSearch* search, char* problem) {
    if (request.prefix != nullptr && !isWinePrefix(request.prefix)) {
        snprintf(problem, kTextBufferSize,
                 "--prefix %s: no Wine prefix there (it holds no system.reg)", request.prefix);
        return false;
    }
    PrefixSearch where;
    where.onlyPrefix = request.prefix;
    where.home = getenv("HOME");
    where.environment = environmentVariable;
    startPrefixWalk(where, &search->walk);
    return true;
}

// Why a prefix's registry gave no answer; on stderr, so that stdout stays the result.
void noteUnusableRegistry(const PrefixFinding& finding) {
    char tooLarge[kTextBufferSize] = {};
    snprintf(tooLarge, sizeof tooLarge, "is over %lld MiB, too large for a Wine registry",
             kMaxSystemRegBytes / (1024 * 1024));
    const char* why = "";
    switch (finding.registryState) {
    case SystemRegState::Readable:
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
    fprintf(stderr, "timedisplay: %s/system.reg %s; passed over\n", finding.prefix, why);
}

void noteUnfoundPath(const PrefixFinding& finding) {
    char why[kTextBufferSize] = {};
    switch (finding.mapping) {
    case PrefixPathOutcome::Mapped:
        return;
    case PrefixPathOutcome::NotADrivePath:
        snprintf(why, sizeof why, "%s", "which is not on a drive; passed over");
        break;
    case PrefixPathOutcome::DriveMissing:
        snprintf(why, sizeof why, "but the prefix has no drive %c: (%s)",
                 finding.recordedPath[strncmp(finding.recordedPath, "\\\\?\\", 4) == 0 ? 4 : 0],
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
    fprintf(stderr, "timedisplay: %s records the game at %s, %s\n", finding.prefix,
            finding.recordedPath, why);
}

bool nextInstallation(InstallationSearch* search, Installation* found) {
    static PrefixFinding finding;
    while (nextPrefixFinding(&search->walk, &finding)) {
        if (finding.registryState != SystemRegState::Readable) {
            noteUnusableRegistry(finding);
            continue;
        }
        noteUnfoundPath(finding);
        // A path that leads into no folder is still the one recorded: the probe then says
        // that the file cannot be read, as the window does for a recorded file that is gone.
        if (finding.mapping == PrefixPathOutcome::NotADrivePath ||
            finding.mapping == PrefixPathOutcome::TooLong)
            continue;
        memcpy(found->exePath, finding.exePath, sizeof found->exePath);
        memcpy(found->source, finding.prefix, sizeof found->source);
        memcpy(found->recordedPath, finding.recordedPath, sizeof found->recordedPath);
        return true;
    }
    return false;
}

int nothingRecorded(const ConsoleRequest& request) {
    const bool locate = request.command == ConsoleCommand::Locate;
    if (request.prefix != nullptr)
        fprintf(stderr, "timedisplay: no installation of the game is recorded in %s%s\n",
                request.prefix, locate ? "" : ": give PATH");
    else {
        fprintf(stderr,
                "timedisplay: no installation of the game is recorded in these Wine "
                "prefixes%s\n",
                locate ? ":" : ": give PATH, or --prefix DIR for another prefix:");
        printPlacesSearched(stderr, "  ");
    }
    if (locate)
        return kExitUnrecognized;
    fprintf(stderr, "Run 'timedisplay --help' for usage.\n");
    return kExitUsage;
}

#endif

// Probes every recorded installation and prints one line for each.
int locateInstallations(const ConsoleRequest& request) {
    InstallationSearch search;
    char problem[kTextBufferSize] = {};
    if (!startSearch(request, &search, problem))
        return usageError(problem);
    static Installation found;
    int count = 0;
    while (nextInstallation(&search, &found)) {
        probeTarget(found.exePath, &installerState.currentSetIndex);
        printf("%s\t%s\t%s\t%s\n", found.exePath, found.source, found.recordedPath, statusLine);
        ++count;
    }
    return count > 0 ? kExitDone : nothingRecorded(request);
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A file-size limit then fails the write, which rolls back, instead of killing the
    // process between the two blocks.
    signal(SIGXFSZ, SIG_IGN);
#endif
    ConsoleRequest request;
    char problem[kTextBufferSize] = {};
    if (!parseArguments(argc, argv, &request, problem))
        return usageError(problem);
    if (request.command == ConsoleCommand::Help) {
        printHelp(stdout);
        return kExitDone;
    }
    if (request.command == ConsoleCommand::Version) {
        printf("timedisplay %s\n", TIME_DISPLAY_VERSION);
        return kExitDone;
    }

    useInstallerView(&consoleView);
    if (request.command == ConsoleCommand::Locate)
        return locateInstallations(request);

    char path[kTextBufferSize] = {};
    if (request.path != nullptr) {
        snprintf(path, sizeof path, "%s", request.path);
    } else {
        InstallationSearch search;
        static Installation found;
        if (!startSearch(request, &search, problem))
            return usageError(problem);
        if (!nextInstallation(&search, &found))
            return nothingRecorded(request);
        memcpy(path, found.exePath, sizeof path);
    }

    // As if the user had typed the path into the box after start-up.
    installerState.suppressPathChange = false;
    memcpy(pathBox, path, sizeof pathBox);
    onPathChanged();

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
    printf("%s\n", statusLine);
    return exitCode;
}
