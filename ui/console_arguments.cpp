/*
 * Turns argv into a ConsoleRequest and writes the --help text. parseArguments resets the request,
 * accepts --help or --version only when it is the sole argument, and looks argv[1] up in
 * commandNames. It then reads the rest: "--" ends the options, --prefix takes a folder, and
 * anything else is the one PATH. After that the platform's search check runs, then the rules that
 * join PATH, --prefix and the command. A refusal leaves its reason in problem for usageError,
 * which returns kExitUsage.
 */
#include "ui/console_arguments.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "patch/text_limits.h"
#include "ui/console_output.h"
#include "ui/console_search.h"

namespace {

struct CommandName {
    const char* name;
    ConsoleCommand command;
};

const CommandName commandNames[] = {
    {"status", ConsoleCommand::Status},
    {"install", ConsoleCommand::Install},
    {"remove", ConsoleCommand::Remove},
    {"locate", ConsoleCommand::Locate},
};

const char kPrefixOption[] = "--prefix";

const char kHelpUsage[] = "Usage: timedisplay COMMAND [PATH]\n";
// Ends in the middle of the locate entry: printHelp follows it with kLocateColumnsHelp, which
// names the columns for this platform, and then with kHelpCommandsEnd.
const char kHelpCommands[] =
    "Checks, installs or removes the Time-Display patch in QV6.exe.\n"
    "\n"
    "Commands:\n"
    "  status [PATH]   tell whether PATH is a known build and whether the patch is in it\n"
    "  install [PATH]  put the patch in\n"
    "  remove [PATH]   take the patch out\n"
    "  locate          list every recorded installation, one a line: the path of QV6.exe,\n";
const char kHelpCommandsEnd[] =
    "                  a tab, newline or backslash in a field is written \\t, \\n or \\\\\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n";

const char kHelpExitCodes[] =
    "Exit codes:\n"
    "  0   done: status found a known build (either state); install or remove wrote the\n"
    "      file and read it back; locate found at least one installation\n"
    "  1   the file is not a known build or cannot be read; nothing was written; locate\n"
    "      found no installation\n"
    "  2   the write did not complete; the status line printed after the message tells\n"
    "      what the file is now\n"
    "  64  bad usage, or no PATH and no recorded installation\n"
    "  74  the report could not be written to stdout (a full disk, a closed stdout, a\n"
    "      broken pipe); the command's work on the file was done all the same\n";

// A path that stat cannot reach counts as no folder, so a missing file is not refused here.
bool isDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Fills the format's one %s, if it has one, with detail, cut to kTextBufferSize bytes, and returns
// false so that a check can end with return refuse(...).
bool refuse(char* problem, const char* format, const char* detail = "") {
    snprintf(problem, kTextBufferSize, format, detail);
    return false;
}

} // namespace

bool parseArguments(int argc, char** argv, ConsoleRequest* request, char* problem) {
    *request = ConsoleRequest();
    // Only when alone: "timedisplay status --help" reaches the option loop and is refused as an
    // unknown option.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        request->command = ConsoleCommand::Help;
        return true;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        request->command = ConsoleCommand::Version;
        return true;
    }
    if (argc < 2)
        return refuse(problem, "no command given");
    const CommandName* named = nullptr;
    for (const CommandName& entry : commandNames)
        if (strcmp(argv[1], entry.name) == 0)
            named = &entry;
    if (named == nullptr)
        return refuse(problem, "unknown command '%s'", argv[1]);
    request->command = named->command;

    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        // Only the first "--" ends options. After it every argument, a later "--" too, is taken as
        // PATH, so "install -- --odd" gives PATH --odd.
        if (!optionsEnded && strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && strncmp(argument, "--", 2) == 0) {
            const size_t optionLength = strlen(kPrefixOption);
            const char* folder = nullptr;
            if (strcmp(argument, kPrefixOption) == 0) {
                if (i + 1 == argc)
                    return refuse(problem, "--prefix needs a folder: --prefix DIR");
                // The next argument is taken as the folder whatever it holds, so "--prefix --"
                // names a folder called --.
                folder = argv[++i];
            } else if (strncmp(argument, kPrefixOption, optionLength) == 0 &&
                       argument[optionLength] == '=') {
                // With optionLength 8, "--prefix=/p" gives folder "/p", while "--prefixes" fails
                // the '=' test and is an unknown option.
                folder = argument + optionLength + 1;
            } else {
                return refuse(problem, "unknown option '%s'", argument);
            }
            // Checked after either form is read, so --prefix=A together with --prefix B is refused
            // as given twice.
            if (request->prefix != nullptr)
                return refuse(problem, "--prefix is given twice: give one prefix");
            if (folder[0] == '\0')
                return refuse(problem, "--prefix is empty: give the folder of a Wine prefix");
            request->prefix = folder;
            continue;
        }
        if (request->path != nullptr)
            return refuse(problem, "too many arguments: give one PATH at most");
        request->path = argument;
    }

    if (!checkSearchRequest(*request, problem))
        return false;
    if (request->command == ConsoleCommand::Locate && request->path != nullptr)
        return refuse(problem, "locate takes no PATH: it lists what is recorded");
    if (request->path != nullptr && request->prefix != nullptr)
        return refuse(problem, "give PATH or --prefix, not both");
    if (request->path != nullptr) {
        const size_t length = strlen(request->path);
        if (length == 0)
            return refuse(problem, "PATH is empty");
        // runOnFile copies PATH into a kTextBufferSize buffer, so the length must leave a byte for
        // the terminator.
        if (length >= kTextBufferSize)
            return refuse(problem, "PATH is longer than 4095 characters");
        if (isDirectory(request->path))
            return refuse(problem, "PATH is a folder: give the path of QV6.exe");
    }
    return true;
}

int usageError(const char* problem) {
    consolePrint(ConsoleStream::Err, "timedisplay: %s\nRun 'timedisplay --help' for usage.\n",
                 problem);
    return kExitUsage;
}

// Printed in the order the text reads: the search's usage lines, then the commands with the locate
// columns in the middle, then the search's options and places, then the exit codes.
void printHelp() {
    for (const char* part :
         {kHelpUsage, kSearchUsageLines, kHelpCommands, kLocateColumnsHelp, kHelpCommandsEnd})
        consolePrint(ConsoleStream::Out, "%s", part);
    printSearchHelp();
    consolePrint(ConsoleStream::Out, "%s", kHelpExitCodes);
}
