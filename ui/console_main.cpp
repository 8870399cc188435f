// timedisplay: the installer for scripts and shells. One more view in front of the same
// controller, so that it does exactly what the window's buttons do and says what the window
// would have shown: the text of each message box, then the final status line.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "locate/candidates.h"
#include "locate/registry.h"
#include "patch/detect.h"
#include "patch/patch_table.h"
#include "patch/write.h"
#include "ui/controller.h"
#include "ui/installer_view.h"
#include "version.h"

namespace {

// Exit codes a script can rely on.
constexpr int kExitDone = 0;
constexpr int kExitUnrecognized = 1;
constexpr int kExitNotModified = 2;
constexpr int kExitUsage = 64;

const char kUsage[] =
    "Usage: timedisplay COMMAND [PATH]\n"
    "Checks, installs or removes the Time-Display patch in QV6.exe.\n"
    "\n"
    "Commands:\n"
    "  status [PATH]   tell whether PATH is a known build and whether the patch is in it\n"
    "  install [PATH]  put the patch in\n"
    "  remove [PATH]   take the patch out\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Without PATH the game's recorded installation is used (Windows only).\n"
    "\n"
    "Exit codes:\n"
    "  0   done: status found a known build (either state); install or remove wrote the\n"
    "      file and read it back\n"
    "  1   the file is not a known build or cannot be read; nothing was written\n"
    "  2   the file could not be modified; it was left as it was\n"
    "  64  bad usage\n";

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

bool isDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A file-size limit then fails the write, which rolls back, instead of killing the
    // process between the two blocks.
    signal(SIGXFSZ, SIG_IGN);
#endif
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        printf("%s", kUsage);
        return kExitDone;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("timedisplay %s\n", TIME_DISPLAY_VERSION);
        return kExitDone;
    }
    if (argc < 2)
        return usageError("no command given");
    const char* command = argv[1];
    if (strcmp(command, "status") != 0 && strcmp(command, "install") != 0 &&
        strcmp(command, "remove") != 0) {
        char problem[kTextBufferSize] = {};
        snprintf(problem, sizeof problem, "unknown command '%s'", command);
        return usageError(problem);
    }
    if (argc > 3)
        return usageError("too many arguments: give one PATH at most");

    useInstallerView(&consoleView);
#ifdef _WIN32
    useRegistry(&windowsRegistry);
#endif
    char path[kTextBufferSize] = {};
    if (argc == 3) {
        const size_t length = strlen(argv[2]);
        if (length == 0)
            return usageError("PATH is empty");
        if (length >= kTextBufferSize)
            return usageError("PATH is longer than 4095 characters");
        if (isDirectory(argv[2]))
            return usageError("PATH is a folder: give the path of QV6.exe");
        memcpy(path, argv[2], length);
    } else if (int32_t row = 0; !findRecordedTarget(&row, path)) {
        return usageError("no installation of the game is recorded here: give PATH");
    }

    // As if the user had typed the path into the box after start-up.
    installerState.suppressPathChange = false;
    memcpy(pathBox, path, sizeof pathBox);
    onPathChanged();

    int exitCode = kExitDone;
    if (strcmp(command, "status") == 0) {
        probeTarget(path, &installerState.currentSetIndex);
        if (installerState.currentSetIndex == kNoPatchSet)
            exitCode = kExitUnrecognized;
    } else if (strcmp(command, "install") == 0) {
        exitCode = exitCodeOf(onInstallClicked());
    } else {
        exitCode = exitCodeOf(onRemoveClicked());
    }
    printf("%s\n", statusLine);
    return exitCode;
}
