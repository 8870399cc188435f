// The real timedisplay binary interrupted for real: killed or failed by strace at each call
// that changes the file, stopped by a file-size limit, and pointed at things that are not
// files. The file must always come out as a game that runs, and the program must never hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "expected_texts.h"
#include "patch/patch_table.h"
#include "test_support.h"

namespace {

const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();

// The states the two blocks can be in. Only JumpIntoNothing (block 1 patched, block 2 not) is
// a game that crashes.
enum class State { Unpatched, Patched, RoutineOnly, JumpIntoNothing, Other };

const char* nameOf(State state) {
    switch (state) {
    case State::Unpatched:
        return "unpatched";
    case State::Patched:
        return "patched";
    case State::RoutineOnly:
        return "routine with nothing jumping to it";
    case State::JumpIntoNothing:
        return "jump into a missing routine";
    case State::Other:
        break;
    }
    return "something else";
}

State stateOf(const std::string& path) {
    const std::vector<uint8_t> block1 = readBytes(path, patchBlock(0).offset, 8);
    const std::vector<uint8_t> block2 = readBytes(path, patchBlock(1).offset, 52);
    const bool jumpOut = block1 == bytesOf(block1Of(unpatched), 8);
    const bool jumpIn = block1 == bytesOf(block1Of(patched), 8);
    const bool routineOut = block2 == bytesOf(block2Of(unpatched), 52);
    const bool routineIn = block2 == bytesOf(block2Of(patched), 52);
    if (jumpOut && routineOut)
        return State::Unpatched;
    if (jumpIn && routineIn)
        return State::Patched;
    if (jumpOut && routineIn)
        return State::RoutineOnly;
    if (jumpIn && routineOut)
        return State::JumpIntoNothing;
    return State::Other;
}

bool haveStrace() {
    return system("strace -V >/dev/null 2>&1") == 0;
}

// strace counts each call by itself: the second write is write:when=2 whatever fsyncs lie
// between. -P keeps both the counting and the injection to calls on the target file.
std::vector<std::string> underStrace(const std::string& target, const std::string& inject,
                                     const std::string& command) {
    return {"strace",
            "-f",
            "-o",
            "/dev/null",
            "-P",
            target,
            "-e",
            "trace=write,fsync,fdatasync",
            "-e",
            "inject=" + inject,
            TIMEDISPLAY_PROGRAM,
            command,
            target};
}

struct KillCase {
    const char* name;
    const char* command;
    const uint8_t* start;
    const char* inject;
    State after; // where the file must stand once the process is gone
};

void PrintTo(const KillCase& c, std::ostream* out) {
    *out << c.name;
}

// Install puts the routine in (write 1) and syncs it before the jump goes in (write 2);
// Remove takes the jump out first. A kill anywhere leaves the old file, the new one, or the
// routine with nothing jumping to it.
const KillCase killCases[] = {
    {"InstallAtWrite1", "install", unpatched, "write:signal=SIGKILL:when=1", State::Unpatched},
    {"InstallAtSync1", "install", unpatched, "fsync:signal=SIGKILL:when=1", State::RoutineOnly},
    {"InstallAtWrite2", "install", unpatched, "write:signal=SIGKILL:when=2", State::RoutineOnly},
    {"InstallAtSync2", "install", unpatched, "fsync:signal=SIGKILL:when=2", State::Patched},
    {"RemoveAtWrite1", "remove", patched, "write:signal=SIGKILL:when=1", State::Patched},
    {"RemoveAtSync1", "remove", patched, "fsync:signal=SIGKILL:when=1", State::RoutineOnly},
    {"RemoveAtWrite2", "remove", patched, "write:signal=SIGKILL:when=2", State::RoutineOnly},
    {"RemoveAtSync2", "remove", patched, "fsync:signal=SIGKILL:when=2", State::Unpatched},
};

class Killed : public testing::TestWithParam<KillCase> {};

TEST_P(Killed, LeavesAGameThatRuns) {
    ASSERT_TRUE(haveStrace()) << "strace is needed: scripts/install-deps.sh installs it";
    const KillCase& c = GetParam();
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    makeTarget(target, {block1Of(c.start), block2Of(c.start)});

    const CliRun killed = runProgram(underStrace(target, c.inject, c.command));
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.out;
    EXPECT_EQ(stateOf(target), c.after) << nameOf(stateOf(target));
}

INSTANTIATE_TEST_SUITE_P(Crash, Killed, testing::ValuesIn(killCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    const char* command;
    const uint8_t* start;
    const char* inject;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

// An I/O error at any write or sync is a failed write: the old bytes go back, and the user is
// told the file could not be modified.
const ErrorCase errorCases[] = {
    {"InstallWrite1", "install", unpatched, "write:error=EIO:when=1"},
    {"InstallSync1", "install", unpatched, "fsync:error=EIO:when=1"},
    {"InstallWrite2", "install", unpatched, "write:error=EIO:when=2"},
    {"InstallSync2", "install", unpatched, "fsync:error=EIO:when=2"},
    {"RemoveWrite1", "remove", patched, "write:error=EIO:when=1"},
    {"RemoveSync1", "remove", patched, "fsync:error=EIO:when=1"},
    {"RemoveWrite2", "remove", patched, "write:error=EIO:when=2"},
    {"RemoveSync2", "remove", patched, "fsync:error=EIO:when=2"},
    // The disk fills up instead.
    {"InstallNoSpace", "install", unpatched, "write:error=ENOSPC:when=1"},
};

class Failed : public testing::TestWithParam<ErrorCase> {};

TEST_P(Failed, PutsTheFileBackAndSaysItCouldNotModifyIt) {
    ASSERT_TRUE(haveStrace()) << "strace is needed: scripts/install-deps.sh installs it";
    const ErrorCase& c = GetParam();
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    makeTarget(target, {block1Of(c.start), block2Of(c.start)});
    const std::vector<uint8_t> before = readFile(target);

    const CliRun failed = runProgram(underStrace(target, c.inject, c.command));
    EXPECT_EQ(failed.exitCode, 2) << failed.out;
    EXPECT_EQ(failed.out.rfind(cannotModifyMessage(target) + "\n", 0), 0u) << failed.out;
    EXPECT_TRUE(readFile(target) == before);
}

INSTANTIATE_TEST_SUITE_P(Crash, Failed, testing::ValuesIn(errorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without strace in between every call goes through, as a check that the tables above test
// the real sequence of calls: a run with nothing injected succeeds.
TEST(Uninterrupted, InstallAndRemoveSucceedUnderStrace) {
    ASSERT_TRUE(haveStrace()) << "strace is needed: scripts/install-deps.sh installs it";
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    // when=3 never comes: each command makes two writes and two syncs on the file.
    EXPECT_EQ(runProgram(underStrace(target, "write,fsync:error=EIO:when=3", "install")).exitCode,
              0);
    EXPECT_EQ(stateOf(target), State::Patched);
    EXPECT_EQ(runProgram(underStrace(target, "write,fsync:error=EIO:when=3", "remove")).exitCode,
              0);
    EXPECT_EQ(stateOf(target), State::Unpatched);
}

// A file-size limit stops the write between the blocks; the program ignores the signal that
// would kill it there, and rolls back.
TEST(SizeLimit, IsAWriteErrorThatRollsBack) {
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    for (rlim_t limit : {rlim_t{0xAEE68}, rlim_t{0x5A5F00 + 20}}) {
        for (const char* command : {"install", "remove"}) {
            const uint8_t* start = command[0] == 'i' ? unpatched : patched;
            makeTarget(target, {block1Of(start), block2Of(start)});
            const std::vector<uint8_t> before = readFile(target);
            const CliRun limited = runCli({command, target}, {false, limit});
            EXPECT_EQ(limited.exitCode, 2) << command << " " << limit;
            EXPECT_TRUE(readFile(target) == before) << command << " " << limit;
        }
    }
}

// Paths that name something other than a regular file. Each must be "Unable to read" at once,
// with nothing created or written.
struct Oddity {
    const char* name;
    std::string (*make)(const TempDir& dir);
};

std::string makeFifo(const TempDir& dir) {
    const std::string path = dir.path("QV6.exe");
    mkfifo(path.c_str(), 0600);
    return path;
}

std::string makeSocket(const TempDir& dir) {
    const std::string path = dir.path("QV6.exe");
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    // Left open on purpose: the socket stays answerable while the program looks at it.
    return path;
}

std::string nullDevice(const TempDir&) {
    return "/dev/null";
}

std::string zeroDevice(const TempDir&) {
    return "/dev/zero";
}

// The bytes of an unpatched block 1 through a pipe: a stream that cannot seek once gave a
// verdict on whatever bytes came first.
std::string pipeOfBlock1(const TempDir&) {
    return "<(printf '\\x0f\\xbf\\x3c\\xb5\\x08\\xed\\x24\\x02')";
}

const Oddity oddities[] = {
    {"Fifo", makeFifo},         {"Socket", makeSocket},         {"NullDevice", nullDevice},
    {"ZeroDevice", zeroDevice}, {"PipeOfBlock1", pipeOfBlock1},
};

void PrintTo(const Oddity& c, std::ostream* out) {
    *out << c.name;
}

class NotAFile : public testing::TestWithParam<Oddity> {};

TEST_P(NotAFile, IsUnableToReadWithoutWaiting) {
    TempDir dir;
    const std::string path = GetParam().make(dir);
    for (const char* command : {"status", "install", "remove"}) {
        // Through bash, so that a process substitution becomes a /dev/fd path.
        const CliRun result =
            runProgram({"bash", "-c",
                        std::string("exec ") + TIMEDISPLAY_PROGRAM + " " + command + " " +
                            (path[0] == '<' ? path : "'" + path + "'")});
        EXPECT_NE(result.exitCode, kRunTimedOut) << command << " waited on the path";
        EXPECT_EQ(result.exitCode, 1) << command;
        const std::string lastLine = "Unable to read\n";
        ASSERT_GE(result.out.size(), lastLine.size()) << command;
        EXPECT_EQ(result.out.substr(result.out.size() - lastLine.size()), lastLine) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NotAFile, testing::ValuesIn(oddities),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
