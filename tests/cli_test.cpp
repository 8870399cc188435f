// Drives the real timedisplay binary: arguments in; stdout, stderr, exit code and file bytes out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "patch/patch_table.h"
#include "test_support.h"
#include "version.h"

namespace {

const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct Limits {
    bool unprivileged = false; // root may write read-only files
    rlim_t fileSize = RLIM_INFINITY;
};

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, got);
    close(fd);
    return text;
}

CliRun runCli(const std::vector<std::string>& args, Limits limits = {}) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (limits.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(120);
        if (limits.fileSize != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {limits.fileSize, limits.fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv = {const_cast<char*>(TIMEDISPLAY_PROGRAM)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(121);
    }
    close(out[1]);
    close(err[1]);
    CliRun run;
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(Cli, HelpAndVersionGoToStdout) {
    CliRun help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: timedisplay COMMAND [PATH]\n", 0), 0u);
    for (const char* code : {"  0 ", "  1 ", "  2 ", "  64 "})
        EXPECT_NE(help.out.find(code), std::string::npos) << code;
    EXPECT_EQ(help.err, "");

    CliRun version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "timedisplay " TIME_DISPLAY_VERSION "\n");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

class CliUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, IsRefusedOnStderrWith64) {
    TempDir dir;
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "DIR" ? dir.root() : arg);
    const CliRun run = runCli(args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
}

const UsageCase usageCases[] = {
    {"NoArguments", {}, "no command"},
    {"UnknownCommand", {"patch", "x"}, "unknown command 'patch'"},
    {"HelpWithExtras", {"--help", "x"}, "unknown command '--help'"},
    {"ExtraArgument", {"status", "a", "b"}, "too many arguments"},
    {"EmptyPath", {"install", ""}, "PATH is empty"},
    {"Folder", {"install", "DIR"}, "is a folder"},
    {"PathTooLong", {"remove", std::string(4096, 'x')}, "longer than 4095"},
    // No registry off Windows: the recorded installation cannot be looked up.
    {"NoPathNoRegistry", {"install"}, "give PATH"},
};

INSTANTIATE_TEST_SUITE_P(Bad, CliUsage, testing::ValuesIn(usageCases),
                         [](const auto& info) { return std::string(info.param.name); });

const uint8_t kForeign[8] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x53, 0x56};

struct FileCase {
    const char* name;
    const char* command;
    const uint8_t* startImage; // nullptr: no file at all
    const uint8_t* block1;     // overrides block 1 of the start image when set
    Limits limits;
    int exitCode;
    const char* message; // first line of the message box, or nullptr for none
    const char* status;
    const uint8_t* endImage; // nullptr: the file must be as it was
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

const FileCase fileCases[] = {
    {"StatusUnpatched",
     "status",
     unpatched,
     nullptr,
     {},
     0,
     nullptr,
     "Time-Display patch: NOT INSTALLED",
     nullptr},
    {"StatusPatched",
     "status",
     patched,
     nullptr,
     {},
     0,
     nullptr,
     "Time-Display patch: INSTALLED",
     nullptr},
    {"StatusUnknown", "status", unpatched, kForeign, {}, 1, nullptr, "Unknown EXE", nullptr},
    {"StatusMissing", "status", nullptr, nullptr, {}, 1, nullptr, "Unable to read", nullptr},
    {"InstallUnpatched",
     "install",
     unpatched,
     nullptr,
     {},
     0,
     "========== SUCCCESS",
     "Time-Display patch: INSTALLED",
     patched},
    {"RemovePatched",
     "remove",
     patched,
     nullptr,
     {},
     0,
     "========== SUCCCESS",
     "Time-Display patch: NOT INSTALLED",
     unpatched},
    {"InstallUnknown",
     "install",
     unpatched,
     kForeign,
     {},
     1,
     "========== ERROR! ====",
     "Unknown EXE",
     nullptr},
    {"RemoveMissing",
     "remove",
     nullptr,
     nullptr,
     {},
     1,
     "========== ERROR! ====",
     "Unable to read",
     nullptr},
    {"InstallReadOnly",
     "install",
     unpatched,
     nullptr,
     {true},
     2,
     "============= ERROR!",
     "Time-Display patch: NOT INSTALLED",
     nullptr},
    {"RemoveFailingMidway",
     "remove",
     patched,
     nullptr,
     {false, 0x5A5F00 + 20},
     2,
     "============= ERROR!",
     "Time-Display patch: INSTALLED",
     nullptr},
};

class CliFile : public testing::TestWithParam<FileCase> {};

TEST_P(CliFile, PrintsWhatTheWindowWouldShowAndExitsWithItsOutcome) {
    const FileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.path("QV6.exe");
    if (c.startImage != nullptr) {
        makeTarget(path, {c.block1 ? c.block1 : block1Of(c.startImage), block2Of(c.startImage)});
        if (c.limits.unprivileged)
            chmod(path.c_str(), 0444);
    }
    const std::vector<uint8_t> before = readFile(path);

    const CliRun run = runCli({c.command, path}, c.limits);

    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, "");
    if (c.message != nullptr) {
        EXPECT_EQ(run.out.rfind(c.message, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("\n" + path + ".\n"), std::string::npos) << run.out;
    }
    const std::string lastLine = std::string(c.status) + "\n";
    ASSERT_GE(run.out.size(), lastLine.size());
    EXPECT_EQ(run.out.substr(run.out.size() - lastLine.size()), lastLine);
    if (c.message == nullptr) {
        EXPECT_EQ(run.out, lastLine);
    }

    if (c.startImage == nullptr) {
        EXPECT_FALSE(fileExists(path));
    } else if (c.endImage == nullptr) {
        EXPECT_TRUE(readFile(path) == before);
    } else {
        EXPECT_EQ(readBytes(path, 0xAEE60, 8), bytesOf(c.endImage, 8));
        EXPECT_EQ(readBytes(path, 0x5A5F00, 52), bytesOf(c.endImage + 8, 52));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CliFile, testing::ValuesIn(fileCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
