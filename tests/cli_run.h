// Runs the real timedisplay binary the way a script runs it: arguments and environment in;
// stdout, stderr and exit code out.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Where the program's stdout goes: to the test, or somewhere that refuses what is written.
enum class StdoutTo {
    Test,
    FullDevice, // /dev/full
    Nothing,    // closed
    GonePipe,   // a pipe whose reader has already gone
};

struct Limits {
    bool unprivileged = false; // root may write read-only files
    rlim_t fileSize = RLIM_INFINITY;
    StdoutTo stdoutTo = StdoutTo::Test;
};

// HOME, and WINEPREFIX when not empty. Every run gets a home: by default an empty folder made
// for it, so that no run looks at the real home's prefixes.
struct CliEnvironment {
    std::string home;
    std::string winePrefix;
};

CliRun runCli(const std::vector<std::string>& args, Limits limits = {},
              const CliEnvironment& environment = {});

// The same for any command line, such as timedisplay under strace or a shell; argv[0] is
// looked up in PATH.
CliRun runProgram(const std::vector<std::string>& argv, Limits limits = {},
                  const CliEnvironment& environment = {});

// A text as a locate line writes it in a field: tab, newline and backslash as \t, \n and \\.
std::string locateField(const std::string& text);

// The exit code of a run that outlived its time and was killed: it hung.
constexpr int kRunTimedOut = -2;
