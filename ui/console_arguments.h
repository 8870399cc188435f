// timedisplay's command line: what it asks for, the help text that says how to ask, and the
// exit codes that say how it went.
#pragma once

enum class ConsoleCommand { Help, Version, Status, Install, Remove, Locate };

struct ConsoleRequest {
    ConsoleCommand command = ConsoleCommand::Help;
    const char* path = nullptr;   // PATH, when given
    const char* prefix = nullptr; // --prefix DIR, when given
};

// Exit codes a script can rely on; --help lists them.
constexpr int kExitDone = 0;
constexpr int kExitUnrecognized = 1;
constexpr int kExitNotModified = 2;
constexpr int kExitUsage = 64;
// The report could not be written to stdout; the file work was done all the same.
constexpr int kExitOutputFailed = 74;

// Reads argv into request; false on bad usage, with problem (kTextBufferSize bytes) saying why.
bool parseArguments(int argc, char** argv, ConsoleRequest* request, char* problem);

// Says problem on stderr with a pointer to --help; returns kExitUsage.
int usageError(const char* problem);

void printHelp();
