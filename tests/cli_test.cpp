// Drives the real timedisplay binary: arguments in; stdout, stderr, exit code and file bytes out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"
#include "expected_texts.h"
#include "patch/patch_table.h"
#include "prefix_support.h"
#include "test_support.h"
#include "version.h"

namespace {

// Raw pointers to the two reference images in the patch table. The cases below name a start or end
// state by pointing at one of them, and nullptr stands for "no file" or "unchanged".
const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();

TEST(Cli, HelpAndVersionGoToStdout) {
    CliRun help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with a start position of 0 can only match at offset 0, so this is a starts-with check
    // on the usage line.
    EXPECT_EQ(help.out.rfind("Usage: timedisplay COMMAND [PATH]\n", 0), 0u);
    // Each exit code is matched with two leading spaces and a trailing space, so a digit that
    // appears elsewhere in the help text does not satisfy the check.
    for (const char* code : {"  0 ", "  1 ", "  2 ", "  64 "})
        EXPECT_NE(help.out.find(code), std::string::npos) << code;
    for (const char* part : {"  locate ", "  --prefix DIR ", "  $WINEPREFIX\n", "  ~/.wine\n",
                             "  ~/.steam/steam/steamapps/compatdata/*/pfx (Proton)\n",
                             "  ~/Games/* (Lutris)\n", "libraryfolders.vdf"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    // Help is a normal answer, so stderr must stay empty.
    EXPECT_EQ(help.err, "");

    CliRun version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The expected text is joined at compile time from the TIME_DISPLAY_VERSION macro, and stdout
    // must be exactly that line.
    EXPECT_EQ(version.out, "timedisplay " TIME_DISPLAY_VERSION "\n");
}

// One refused command line. name becomes the test's name. In args, the literal "DIR" is swapped
// for a freshly made temporary folder. says is a substring that must appear on stderr.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

// Lets gtest print a case by its name rather than dumping the struct's bytes.
void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

class CliUsage : public testing::TestWithParam<UsageCase> {};

// Every usage error must give exit code 64, write nothing to stdout and put its reason on stderr.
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

// PathTooLong passes 4096 characters, one more than the 4095 named in the message. PrefixTwice
// mixes the separate and the = spelling, so both forms count toward "twice". The two
// PrefixNotThere-style cases name a folder that is empty or absent.
const UsageCase usageCases[] = {
    {"NoArguments", {}, "no command"},
    {"UnknownCommand", {"patch", "x"}, "unknown command 'patch'"},
    {"HelpWithExtras", {"--help", "x"}, "unknown command '--help'"},
    {"ExtraArgument", {"status", "a", "b"}, "too many arguments"},
    {"EmptyPath", {"install", ""}, "PATH is empty"},
    {"Folder", {"install", "DIR"}, "is a folder"},
    {"PathTooLong", {"remove", std::string(4096, 'x')}, "longer than 4095"},
    // Nothing recorded in an empty home, and no PATH.
    {"NoPathNothingRecorded", {"install"}, "give PATH"},
    {"UnknownOption", {"status", "--force"}, "unknown option '--force'"},
    {"PrefixWithoutFolder", {"status", "--prefix"}, "--prefix needs a folder"},
    {"PrefixEmpty", {"locate", "--prefix", ""}, "--prefix is empty"},
    {"PrefixTwice", {"status", "--prefix", "DIR", "--prefix=DIR"}, "given twice"},
    {"PrefixAndPath", {"install", "--prefix", "DIR", "x"}, "PATH or --prefix, not both"},
    {"PrefixNamingNoPrefix", {"status", "--prefix", "DIR"}, "no Wine prefix there"},
    {"PrefixNotThere", {"locate", "--prefix=/nonexistent/pfx"}, "no Wine prefix there"},
    {"LocateWithPath", {"locate", "x"}, "locate takes no PATH"},
};

// The generator names each instance after its case, for example
// Bad/CliUsage.IsRefusedOnStderrWith64/Folder. That is why case names hold only letters.
INSTANTIATE_TEST_SUITE_P(Bad, CliUsage, testing::ValuesIn(usageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight bytes put in place of a real first block, so the file matches neither reference image.
const uint8_t kForeign[8] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x53, 0x56};

// One command run on one file. limits goes to runCli unchanged. status is the line stdout must end
// with.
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

// Only the install and remove cases open a message box. A file that is missing or unknown gives
// exit 1. A write that fails gives exit 2 and leaves the file as it was. InstallReadOnly sets
// Limits' first field, unprivileged.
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
    // The file is built from two blocks and the command is run on its path. The test then checks
    // the exit code, an empty stderr, the message box's first line and path line, the status as
    // the last line, and finally the file's bytes.
    const FileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.path("QV6.exe");
    if (c.startImage != nullptr) {
        // Only the first block is replaced by block1. The second always comes from the start
        // image, so an unknown file differs in one place only.
        makeTarget(path, {c.block1 ? c.block1 : block1Of(c.startImage), block2Of(c.startImage)});
        // The read-only mode is set only for unprivileged cases.
        if (c.limits.unprivileged)
            chmod(path.c_str(), 0444);
    }
    // Snapshot taken before the run, for the cases where the file must come out unchanged.
    const std::vector<uint8_t> before = readFile(path);

    const CliRun run = runCli({c.command, path}, c.limits);

    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, "");
    if (c.message != nullptr) {
        EXPECT_EQ(run.out.rfind(c.message, 0), 0u) << run.out;
        // The message box must name the target on a line of its own, followed by a period.
        EXPECT_NE(run.out.find("\n" + path + ".\n"), std::string::npos) << run.out;
    }
    const std::string lastLine = std::string(c.status) + "\n";
    // ASSERT stops the test here, because otherwise the substr start below would wrap around and
    // throw.
    ASSERT_GE(run.out.size(), lastLine.size());
    EXPECT_EQ(run.out.substr(run.out.size() - lastLine.size()), lastLine);
    // Without a message box, the status line is the whole of stdout.
    if (c.message == nullptr) {
        EXPECT_EQ(run.out, lastLine);
    }

    if (c.startImage == nullptr) {
        // A missing target must not be created by the command.
        EXPECT_FALSE(fileExists(path));
    } else if (c.endImage == nullptr) {
        // Whole-file equality: a failed install or remove must not have left a single byte
        // changed.
        EXPECT_TRUE(readFile(path) == before);
    } else {
        // Only the patch blocks are compared, against the first kPatchImageSize bytes of the end
        // image.
        EXPECT_EQ(blockBytesOf(path), bytesOf(c.endImage, kPatchImageSize));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CliFile, testing::ValuesIn(fileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A report that cannot reach stdout: the file work is done all the same, stderr says so, and
// the exit code is 74 whatever the command's own.
struct OutputCase {
    const char* name;
    // Selects what stdout is connected to for the run: a full device, nothing (closed), or a pipe
    // whose reader is gone.
    StdoutTo stdoutTo;
    const char* command;
    const uint8_t* startImage;
    const uint8_t* endImage;
    // Error text that must appear inside the parentheses of the stderr line.
    const char* error;
    // The code the command reached on its own, which stderr must repeat even though the process
    // exits with 74.
    int commandExitCode;
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.name;
}

// UnknownFileToAGonePipe has no start image, yet it still gets a file: the test builds a foreign
// one, so install ends with 1 and the file stays untouched. HelpToAFullDevice runs with no PATH
// and no file at all.
const OutputCase outputCases[] = {
    {"InstallToAFullDevice", StdoutTo::FullDevice, "install", unpatched, patched,
     "No space left on device", 0},
    {"InstallToAClosedStdout", StdoutTo::Nothing, "install", unpatched, patched,
     "Bad file descriptor", 0},
    {"RemoveToAGonePipe", StdoutTo::GonePipe, "remove", patched, unpatched, "Broken pipe", 0},
    {"UnknownFileToAGonePipe", StdoutTo::GonePipe, "install", nullptr, nullptr, "Broken pipe", 1},
    {"HelpToAFullDevice", StdoutTo::FullDevice, "--help", nullptr, nullptr,
     "No space left on device", 0},
};

class CliOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(CliOutput, FailsWith74AfterTheFileWork) {
    const OutputCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.path("QV6.exe");
    std::vector<std::string> args = {c.command};
    if (c.startImage != nullptr) {
        makeTarget(path, {block1Of(c.startImage), block2Of(c.startImage)});
        args.push_back(path);
    } else if (c.command != std::string("--help")) {
        makeTarget(path, {kForeign, block2Of(unpatched)});
        args.push_back(path);
    }
    const std::vector<uint8_t> before = readFile(path);
    Limits limits;
    // Only the stdout destination changes; every other limit keeps its default.
    limits.stdoutTo = c.stdoutTo;

    const CliRun run = runCli(args, limits);

    EXPECT_EQ(run.exitCode, 74);
    EXPECT_EQ(run.out, "");
    // The whole stderr text is pinned, down to the final newline, with the command's own exit code
    // written in decimal.
    EXPECT_EQ(run.err, std::string("timedisplay: the report could not be written to stdout (") +
                           c.error + "); the command itself ended with exit code " +
                           std::to_string(c.commandExitCode) + "\n");
    if (c.endImage != nullptr) {
        // The whole file: with stdout closed, the report must not land in the file that took
        // its descriptor.
        const std::string expected = dir.path("expected.exe");
        // The expected file is built from the end image the same way the target was. Comparing
        // whole files therefore catches report text appended after the blocks.
        makeTarget(expected, {block1Of(c.endImage), block2Of(c.endImage)});
        EXPECT_TRUE(readFile(path) == readFile(expected));
    } else {
        // The file is unchanged: either a foreign file install refused, or, for --help, no file on
        // both reads.
        EXPECT_TRUE(readFile(path) == before);
    }
}

INSTANTIATE_TEST_SUITE_P(Stdout, CliOutput, testing::ValuesIn(outputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without PATH: the prefixes of a home made by the test, found from Linux.
class CliPrefixes : public testing::Test {
  protected:
    // Members are initialised in declaration order, and each path below is built from the one
    // above it. dir has to come first and home before wine.
    TempDir dir;
    std::string home = dir.path("home");
    std::string wine = home + "/.wine";
    // A Proton prefix in a second Steam library, known only from libraryfolders.vdf.
    std::string proton = dir.path("SteamLibrary") + "/steamapps/compatdata/2399420/pfx";
    // The paths on disk differ in letter case from the recorded install folders (ZEVUREDE6DO
    // against zevurede6do). The tests expect these exact paths back, so Windows folder names must
    // be matched without regard to case.
    std::string wineExe = wine + "/drive_c/games/zevurede6do/QV6.exe";
    std::string protonExe = proton + "/drive_c/Program Files/ZEVUREDE6DO/QV6.exe";

    // Steam lives in ~/.local/share/Steam and is reached through the ~/.steam/steam symlink. Its
    // libraryfolders.vdf lists it together with a second library outside home.
    void SetUp() override {
        std::filesystem::create_directories(home);
        const std::string steam = home + "/.local/share/Steam";
        std::filesystem::create_directories(steam + "/steamapps/compatdata");
        std::filesystem::create_directories(home + "/.steam");
        std::filesystem::create_symlink(steam, home + "/.steam/steam");
        // This file is the only link to the SteamLibrary folder holding the Proton prefix.
        writeText(steam + "/steamapps/libraryfolders.vdf",
                  libraryFoldersVdf({steam, dir.path("SteamLibrary")}));
    }

    void recordInWine(const uint8_t* image = unpatched) {
        // The second argument of makePrefix is the Windows install folder recorded in the prefix.
        makePrefix(wine, "C:\\Games\\ZEVUREDE6DO\\");
        std::filesystem::create_directories(std::filesystem::path(wineExe).parent_path());
        // The target gets the start image's two blocks, unpatched unless another image is passed
        // in.
        makeTarget(wineExe, {block1Of(image), block2Of(image)});
    }

    void recordInProton(const uint8_t* image = patched) {
        makePrefix(proton, "C:\\PROGRAM FILES\\zevurede6do\\");
        std::filesystem::create_directories(std::filesystem::path(protonExe).parent_path());
        makeTarget(protonExe, {block1Of(image), block2Of(image)});
    }

    CliRun run(const std::vector<std::string>& args, const std::string& winePrefix = "",
               Limits limits = {}) {
        // Runs with the test's home and the given WINEPREFIX value, so the user's real prefixes
        // are never searched.
        return runCli(args, limits, {home, winePrefix});
    }
};

// locate prints one line per installation with four tab-separated fields: the Linux path, the
// prefix, the Windows path, and the status. ~/.wine comes before the Proton prefix.
TEST_F(CliPrefixes, LocateListsEveryRecordedInstallationOneALine) {
    recordInWine(unpatched);
    recordInProton(patched);
    const CliRun run = this->run({"locate"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The Windows paths with their backslashes written as locate writes them, doubled.
    EXPECT_EQ(run.out, wineExe + "\t" + wine + "\tC:\\\\Games\\\\ZEVUREDE6DO\\\\QV6.exe\t" +
                           "Time-Display patch: NOT INSTALLED\n" + protonExe + "\t" + proton +
                           "\tC:\\\\PROGRAM FILES\\\\zevurede6do\\\\QV6.exe\t" +
                           "Time-Display patch: INSTALLED\n");
}

TEST_F(CliPrefixes, LocateWritesTabNewlineAndBackslashInAFieldAsEscapes) {
    // Recorded as C:\Tab<tab>there\New<newline>line\ (Wine's file spells both by escapes),
    // and the folders on the disk named so.
    makePrefix(wine);
    // The registry text is written out in full here, without makePrefix's recording, so the value
    // can hold escaped tab and newline characters.
    writeText(wine + "/system.reg", systemRegRecording("") +
                                        "[Software\\\\ZEVUREDE6DO\\\\DE6ZE] 1797095397\n"
                                        "\"installdir\"=\"C:\\\\Tab\\there\\\\New\\nline\\\\\"\n");
    // Real tab and newline characters in the folder names, matching the unescaped recorded value.
    const std::string exe = wine + "/drive_c/Tab\there/New\nline/QV6.exe";
    std::filesystem::create_directories(std::filesystem::path(exe).parent_path());
    makeTarget(exe, {block1Of(unpatched), block2Of(unpatched)});

    const CliRun run = this->run({"locate"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // In both path fields a tab becomes backslash-t and a newline becomes backslash-n. In the
    // Windows field every backslash is also doubled.
    EXPECT_EQ(run.out, wine + "/drive_c/Tab\\there/New\\nline/QV6.exe\t" + wine +
                           "\tC:\\\\Tab\\there\\\\New\\nline\\\\QV6.exe\t" +
                           "Time-Display patch: NOT INSTALLED\n");

    // install takes the file all the same: the escapes are for the line, not the path.
    EXPECT_EQ(this->run({"install"}).exitCode, 0);
    // Without PATH, install reaches the file whose folder names hold a real tab and newline.
    EXPECT_EQ(blocksOf(exe), BlockState::Patched);
}

TEST_F(CliPrefixes, LocateWithAPrefixListsThatOneOnly) {
    recordInWine();
    recordInProton();
    // --prefix limits the search to the Proton prefix, even though ~/.wine also holds a recording.
    const CliRun run = this->run({"locate", "--prefix", proton});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind(protonExe + "\t" + proton + "\t", 0), 0u) << run.out;
    // The only newline is the last character, so exactly one line came out.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
}

// Without PATH, ~/.wine is searched before Steam, so install touches only the Wine copy.
TEST_F(CliPrefixes, InstallStatusAndRemoveWithoutPathUseTheFirstFound) {
    recordInWine(unpatched);
    recordInProton(unpatched);

    const CliRun install = run({"install"});
    EXPECT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(install.out,
              successMessage(wineExe, "INSTALLED") + "\n" + "Time-Display patch: INSTALLED\n");
    EXPECT_EQ(blocksOf(wineExe), BlockState::Patched);
    EXPECT_EQ(blocksOf(protonExe), BlockState::Unpatched);

    const CliRun status = run({"status"});
    EXPECT_EQ(status.exitCode, 0);
    // status also picks the Wine copy and sees the patch just installed.
    EXPECT_EQ(status.out, "Time-Display patch: INSTALLED\n");

    // $WINEPREFIX comes before ~/.wine.
    const CliRun remove = run({"install"}, proton);
    EXPECT_EQ(remove.exitCode, 0) << remove.err;
    EXPECT_EQ(blocksOf(protonExe), BlockState::Patched);

    // The = spelling of --prefix points remove at ~/.wine, overriding the search order.
    const CliRun back = run({"remove", "--prefix=" + wine});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(back.out, successMessage(wineExe, "UNINSTALLED") + "\n" +
                            "Time-Display patch: NOT INSTALLED\n");
    EXPECT_EQ(blocksOf(wineExe), BlockState::Unpatched);
}

TEST_F(CliPrefixes, DoubleDashEndsTheOptions) {
    recordInWine(patched);
    // A file named --prefix in the current folder, which holds none: PATH, not an option.
    const CliRun run = this->run({"status", "--", "--prefix"});
    // The argument after -- is read as a file path, and a missing file gives exit 1 with "Unable
    // to read" on stdout.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Unable to read\n");
}

// A prefix with no recording. locate fails with 1, while status, which needs a target, is refused
// as a usage error with 64.
TEST_F(CliPrefixes, NothingRecordedNamesThePlacesSearched) {
    makePrefix(wine);
    const CliRun locate = run({"locate"});
    EXPECT_EQ(locate.exitCode, 1);
    EXPECT_EQ(locate.out, "");
    const CliRun status = run({"status"});
    EXPECT_EQ(status.exitCode, 64);
    EXPECT_EQ(status.out, "");
    // Both messages must list the places searched, including ones the test never created.
    for (const CliRun* each : {&locate, &status}) {
        for (const char* place : {"no installation of the game is recorded", "  $WINEPREFIX\n",
                                  "  ~/.wine\n", "  ~/.local/share/bottles/bottles/* (Bottles)\n"})
            EXPECT_NE(each->err.find(place), std::string::npos) << place << each->err;
    }
    EXPECT_NE(status.err.find("give PATH"), std::string::npos);

    const CliRun only = run({"status", "--prefix", wine});
    EXPECT_EQ(only.exitCode, 64);
    // With --prefix, the message names only that prefix and still asks for PATH.
    EXPECT_NE(only.err.find("no installation of the game is recorded in " + wine + ": give PATH"),
              std::string::npos)
        << only.err;
}

// A damaged or odd prefix at $WINEPREFIX, searched before a good one in ~/.wine.
struct BadPrefixCase {
    const char* name;
    // Builds the bad prefix in the given folder.
    void (*make)(const std::string& prefix);
    // Passed on to Limits for the case whose registry file has mode 0.
    bool unprivileged;
    const char* note;   // on stderr, for locate and status alike
    bool listed;        // whether locate lists the bad prefix's installation too
    // Both ways of deciding the exit code are covered: an installation the bad prefix lists comes
    // first and fails to read, giving 1; otherwise the good Wine copy wins, giving 0.
    int statusExitCode; // status without PATH: the first recorded installation wins
};

void PrintTo(const BadPrefixCase& c, std::ostream* out) {
    *out << c.name;
}

// Registry text that records the game at installDir, in the form makePrefix writes.
std::string recorded(const std::string& installDir) {
    return systemRegRecording(installDir);
}

const BadPrefixCase badPrefixCases[] = {
    {"CutInsideTheValue",
     [](const std::string& prefix) {
         makePrefix(prefix);
         const std::string whole = recorded("C:\\Games\\");
         // The last eight characters are dropped, so the text ends inside the installdir value.
         writeText(prefix + "/system.reg", whole.substr(0, whole.size() - 8));
     },
     false, "holds the game's installdir value damaged or cut short; passed over", false, 0},
    {"CutBeforeTheKey",
     [](const std::string& prefix) {
         makePrefix(prefix);
         // Only the first 60 characters are kept. The note is empty, so this prefix must be passed
         // over without a word.
         writeText(prefix + "/system.reg", recorded("C:\\Games\\").substr(0, 60));
     },
     false, "", false, 0},
    {"Garbage",
     [](const std::string& prefix) {
         makePrefix(prefix);
         std::string garbage;
         // 100000 deterministic bytes, the same on every run, so a failure can be reproduced.
         for (int i = 0; i < 100000; ++i)
             garbage.push_back(static_cast<char>((i * 7919) % 251));
         writeText(prefix + "/system.reg", garbage);
     },
     false, "/system.reg is not a Wine registry file; passed over", false, 0},
    {"HundredMiB",
     [](const std::string& prefix) {
         makePrefix(prefix, "C:\\Games\\");
         // A registry that really records the game, grown to 100 MiB, past the 64 MiB the note
         // names.
         std::filesystem::resize_file(prefix + "/system.reg", 100LL * 1024 * 1024);
     },
     false, "/system.reg is over 64 MiB, too large for a Wine registry; passed over", false, 0},
    {"Unreadable",
     [](const std::string& prefix) {
         makePrefix(prefix, "C:\\Games\\");
         // Mode 0 on the registry file, paired with an unprivileged run.
         chmod((prefix + "/system.reg").c_str(), 0);
     },
     true, "/system.reg cannot be read; passed over", false, 0},
    {"AFolderInItsPlace",
     [](const std::string& prefix) {
         makePrefix(prefix);
         std::filesystem::remove(prefix + "/system.reg");
         // A folder stands at the registry's path.
         std::filesystem::create_directory(prefix + "/system.reg");
     },
     false, "/system.reg is not a file; passed over", false, 0},
    {"FolderMissing", [](const std::string& prefix) { makePrefix(prefix, "C:\\Games\\Gone\\"); },
     false,
     "records the game at C:\\Games\\Gone\\QV6.exe, but its folder is not there; found up to ",
     true, 1},
    {"DriveMissing", [](const std::string& prefix) { makePrefix(prefix, "D:\\Games\\"); }, false,
     "records the game at D:\\Games\\QV6.exe, but the prefix has no drive D: (", true, 1},
    {"SymlinkLoop",
     [](const std::string& prefix) {
         makePrefix(prefix, "C:\\Games\\Loop\\");
         std::filesystem::create_directories(prefix + "/drive_c/Games");
         // A relative link named Loop that points at itself, sitting where the recorded folder
         // should be.
         std::filesystem::create_symlink("Loop", prefix + "/drive_c/Games/Loop");
     },
     false, "but a symbolic link on the way loops, in ", true, 1},
    {"NetworkPath", [](const std::string& prefix) { makePrefix(prefix, "\\\\server\\games\\"); },
     false, "records the game at \\\\server\\games\\QV6.exe, which is not on a drive; passed over",
     false, 0},
};

// Each case gets the full fixture, with a fresh home, Steam set-up and vdf file.
class CliBadPrefix : public CliPrefixes, public testing::WithParamInterface<BadPrefixCase> {};

TEST_P(CliBadPrefix, IsSaidOnStderrAndTheSearchGoesOn) {
    const BadPrefixCase& c = GetParam();
    recordInWine(patched);
    const std::string bad = dir.path("bad-prefix");
    // The bad prefix sits outside home and is reached only through WINEPREFIX.
    c.make(bad);
    Limits limits;
    limits.unprivileged = c.unprivileged;

    const CliRun locate = run({"locate"}, bad, limits);
    EXPECT_EQ(locate.exitCode, 0) << locate.err;
    EXPECT_NE(locate.err.find(c.note), std::string::npos) << locate.err;
    // find of an empty note always matches, so for that case stderr must be empty instead.
    if (c.note[0] == '\0') {
        EXPECT_EQ(locate.err, "");
    } else {
        // Each note is one line beginning with the program name and the bad prefix's path.
        EXPECT_EQ(locate.err.rfind("timedisplay: " + bad, 0), 0u) << locate.err;
    }
    const std::string good = wineExe + "\t" + wine + "\t";
    // WINEPREFIX is searched first, so a listed bad installation comes first. Its status reads
    // "Unable to read", and it is followed directly by the good Wine line.
    if (c.listed) {
        EXPECT_EQ(locate.out.rfind(bad + "/", 0), 0u) << locate.out;
        EXPECT_NE(locate.out.find("\tUnable to read\n" + good), std::string::npos) << locate.out;
    } else {
        EXPECT_EQ(locate.out.rfind(good, 0), 0u) << locate.out;
    }

    const CliRun status = run({"status"}, bad, limits);
    EXPECT_EQ(status.exitCode, c.statusExitCode);
    EXPECT_NE(status.err.find(c.note), std::string::npos) << status.err;
    // Status only prints the first installation found: the good Wine copy when the bad one is
    // passed over, the unreadable one otherwise.
    EXPECT_EQ(status.out,
              c.statusExitCode == 0 ? "Time-Display patch: INSTALLED\n" : "Unable to read\n");
}

INSTANTIATE_TEST_SUITE_P(Prefixes, CliBadPrefix, testing::ValuesIn(badPrefixCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
