// The real timedisplay binary interrupted for real: killed or failed by strace at each call
// that changes the file, stopped by a file-size limit, and pointed at things that are not
// files. The file must always come out as a game that runs, and the program must never hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cli_run.h"
#include "expected_texts.h"
#include "patch/patch_table.h"
#include "test_support.h"

namespace {

const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();
const uint8_t* const halfWay = routineOnlyImage.data();

bool haveStrace() {
    return system("strace -V >/dev/null 2>&1") == 0;
}

// strace counts each call by itself: the second write is write:when=2 whatever fsyncs lie
// between. -P keeps the tracing, the counting and the injection to calls on the target file.
std::vector<std::string> underStrace(const std::string& target,
                                     const std::vector<std::string>& injections,
                                     const std::string& command,
                                     const std::string& trace = "/dev/null") {
    std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", trace, "-P", target};
    for (const std::string& injection : injections) {
        argv.push_back("-e");
        argv.push_back("inject=" + injection);
    }
    argv.insert(argv.end(), {TIMEDISPLAY_PROGRAM, command, target});
    return argv;
}

const std::string kInstalledLine = std::string("Time-Display patch: INSTALLED\n");
const std::string kNotInstalledLine = std::string("Time-Display patch: NOT INSTALLED\n");

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One fault at one call: a kill, or an I/O error that the program sees.
struct CrashCase {
    const char* name;
    const char* command;
    const uint8_t* start;
    const char* inject;
    int exitCode;     // 137 for a kill
    BlockState after; // where the file must stand once the process is gone
};

void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr int kKilled = 128 + SIGKILL;

// Install puts the routine in (write 1) and syncs it before the jump goes in (write 2); Remove
// takes the jump out first. A kill anywhere leaves the old file, the new one, or the routine
// with nothing jumping to it. An I/O error at any write or sync is a failed write: the old
// bytes go back, and the user is told the write did not complete.
const CrashCase crashCases[] = {
    {"KillInstallAtWrite1", "install", unpatched, "write:signal=SIGKILL:when=1", kKilled,
     BlockState::Unpatched},
    {"KillInstallAtSync1", "install", unpatched, "fsync:signal=SIGKILL:when=1", kKilled,
     BlockState::RoutineOnly},
    {"KillInstallAtWrite2", "install", unpatched, "write:signal=SIGKILL:when=2", kKilled,
     BlockState::RoutineOnly},
    {"KillInstallAtSync2", "install", unpatched, "fsync:signal=SIGKILL:when=2", kKilled,
     BlockState::Patched},
    {"KillRemoveAtWrite1", "remove", patched, "write:signal=SIGKILL:when=1", kKilled,
     BlockState::Patched},
    {"KillRemoveAtSync1", "remove", patched, "fsync:signal=SIGKILL:when=1", kKilled,
     BlockState::RoutineOnly},
    {"KillRemoveAtWrite2", "remove", patched, "write:signal=SIGKILL:when=2", kKilled,
     BlockState::RoutineOnly},
    {"KillRemoveAtSync2", "remove", patched, "fsync:signal=SIGKILL:when=2", kKilled,
     BlockState::Unpatched},
    // The half-way file a kill leaves is finished by Install and cleared by Remove.
    {"KillInstallFromHalfWayAtWrite2", "install", halfWay, "write:signal=SIGKILL:when=2", kKilled,
     BlockState::RoutineOnly},
    {"KillRemoveFromHalfWayAtWrite2", "remove", halfWay, "write:signal=SIGKILL:when=2", kKilled,
     BlockState::RoutineOnly},
    {"FailInstallWrite1", "install", unpatched, "write:error=EIO:when=1", 2, BlockState::Unpatched},
    {"FailInstallSync1", "install", unpatched, "fsync:error=EIO:when=1", 2, BlockState::Unpatched},
    {"FailInstallWrite2", "install", unpatched, "write:error=EIO:when=2", 2, BlockState::Unpatched},
    {"FailInstallSync2", "install", unpatched, "fsync:error=EIO:when=2", 2, BlockState::Unpatched},
    {"FailRemoveWrite1", "remove", patched, "write:error=EIO:when=1", 2, BlockState::Patched},
    {"FailRemoveSync1", "remove", patched, "fsync:error=EIO:when=1", 2, BlockState::Patched},
    {"FailRemoveWrite2", "remove", patched, "write:error=EIO:when=2", 2, BlockState::Patched},
    {"FailRemoveSync2", "remove", patched, "fsync:error=EIO:when=2", 2, BlockState::Patched},
    // The disk fills up instead.
    {"InstallNoSpace", "install", unpatched, "write:error=ENOSPC:when=1", 2, BlockState::Unpatched},
    // Another copy holds the file: refused before anything is read or written.
    {"InstallFileTaken", "install", unpatched, "flock:error=EAGAIN", 2, BlockState::Unpatched},
};

class Crash : public testing::TestWithParam<CrashCase> {};

TEST_P(Crash, LeavesAGameThatRunsAndSaysWhatHappened) {
    ASSERT_TRUE(haveStrace()) << "strace is needed: scripts/install-deps.sh installs it";
    const CrashCase& c = GetParam();
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    makeTarget(target, {block1Of(c.start), block2Of(c.start)});
    const std::vector<uint8_t> before = readFile(target);

    const CliRun run = runProgram(underStrace(target, {c.inject}, c.command));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_EQ(blocksOf(target), c.after);
    if (c.exitCode == 2) {
        // The file is back byte for byte, and the status line after the message says so.
        EXPECT_TRUE(readFile(target) == before);
        EXPECT_EQ(run.out.rfind(cannotModifyMessage(target) + "\n", 0), 0u) << run.out;
        EXPECT_TRUE(
            endsWith(run.out, c.after == BlockState::Patched ? kInstalledLine : kNotInstalledLine))
            << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(OneFault, Crash, testing::ValuesIn(crashCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without strace in between every call goes through, as a check that the tables test the real
// sequence of calls: a run with nothing injected succeeds.
TEST(Uninterrupted, InstallAndRemoveSucceedUnderStrace) {
    ASSERT_TRUE(haveStrace()) << "strace is needed: scripts/install-deps.sh installs it";
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    // when=3 never comes: each command makes two writes and two syncs on the file.
    EXPECT_EQ(runProgram(underStrace(target, {"write,fsync:error=EIO:when=3"}, "install")).exitCode,
              0);
    EXPECT_EQ(blocksOf(target), BlockState::Patched);
    EXPECT_EQ(runProgram(underStrace(target, {"write,fsync:error=EIO:when=3"}, "remove")).exitCode,
              0);
    EXPECT_EQ(blocksOf(target), BlockState::Unpatched);
}

// The calls a run made on the target, in order, by name, as strace wrote them to trace.
std::vector<std::string> callsIn(const std::string& trace) {
    std::vector<std::string> calls;
    FILE* file = fopen(trace.c_str(), "r");
    if (file == nullptr)
        return calls;
    char line[4096];
    while (fgets(line, sizeof line, file) != nullptr) {
        // "PID name(args) = result", the PID padded with spaces; exits and signals start with
        // "+++" or "---".
        const char* name = line + strspn(line, "0123456789");
        name += strspn(name, " ");
        if (*name == '+' || *name == '-')
            continue;
        const char* open = strchr(name, '(');
        if (open != nullptr)
            calls.emplace_back(name, open);
    }
    fclose(file);
    return calls;
}

// Which call of its name the call at position is: strace counts each name by itself.
int occurrenceOf(const std::vector<std::string>& calls, size_t position) {
    int count = 0;
    for (size_t i = 0; i <= position; ++i)
        count += calls[i] == calls[position];
    return count;
}

bool changesTheFile(const std::string& call) {
    return call == "write" || call == "pwrite64" || call == "ftruncate";
}

// Where the double faults start: an I/O error at one call of the program's own work on the
// file; every later call then fails too or is where the process is killed.
struct FirstFault {
    const char* name;
    const char* command;
    const uint8_t* start;
    int64_t size; // -1 for the full file, else where it ends
};

void PrintTo(const FirstFault& c, std::ostream* out) {
    *out << c.name;
}

const FirstFault firstFaults[] = {
    {"Install", "install", unpatched, -1},
    {"Remove", "remove", patched, -1},
    {"InstallFromHalfWay", "install", halfWay, -1},
    {"RemoveFromHalfWay", "remove", halfWay, -1},
    // Install lengthens a file that ends before block 2, and a rollback cuts it back.
    {"InstallOnShortFile", "install", unpatched, 0x100000},
};

// The calls the first fault is put into: those that read, write, sync, lock or cut the file.
bool isFirstFaultCall(const std::string& call) {
    return call == "read" || call == "write" || call == "fsync" || call == "flock" ||
           call == "ftruncate";
}

class DoubleFault : public testing::TestWithParam<FirstFault> {};

// After each run the file is the old one, the new one or the half-way one, never a jump into a
// missing routine; and what the program said matches what the file holds.
TEST_P(DoubleFault, NeverLeavesAJumpWithoutItsRoutine) {
    ASSERT_TRUE(haveStrace()) << "strace is needed: scripts/install-deps.sh installs it";
    const FirstFault& c = GetParam();
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    const std::string trace = dir.path("trace");
    const TargetLayout layout = {block1Of(c.start), block2Of(c.start), c.size};
    const bool install = std::string(c.command) == "install";
    const BlockState wanted = install ? BlockState::Patched : BlockState::Unpatched;

    makeTarget(target, layout);
    ASSERT_EQ(runProgram(underStrace(target, {}, c.command, trace)).exitCode, 0);
    const std::vector<std::string> clean = callsIn(trace);
    ASSERT_GT(clean.size(), 20u) << "strace saw no calls on the file";

    int runs = 0;
    for (size_t first = 0; first < clean.size(); ++first) {
        if (!isFirstFaultCall(clean[first]))
            continue;
        const std::string firstName = clean[first];
        const int firstWhen = occurrenceOf(clean, first);
        const std::string firstInjection =
            firstName + ":error=EIO:when=" + std::to_string(firstWhen);
        // The road the program takes once the first call failed.
        makeTarget(target, layout);
        runProgram(underStrace(target, {firstInjection}, c.command, trace));
        const std::vector<std::string> faulted = callsIn(trace);

        for (size_t second = first + 1; second < faulted.size(); ++second) {
            for (bool kill : {false, true}) {
                if (!kill && !isFirstFaultCall(faulted[second]))
                    continue;
                std::vector<std::string> injections;
                size_t at = second;
                if (faulted[at] == firstName && kill) {
                    // One rule per call name: kill at a neighbour of another name where the file
                    // holds the same bytes, before a call that changes nothing, or after one.
                    if (at - 1 > first && faulted[at - 1] != firstName &&
                        !changesTheFile(faulted[at - 1]))
                        at = at - 1;
                    else if (at + 1 < faulted.size() && faulted[at + 1] != firstName &&
                             !changesTheFile(faulted[at]))
                        at = at + 1;
                    else
                        continue;
                }
                const std::string atName = faulted[at];
                const int atWhen = occurrenceOf(faulted, at);
                const std::string what = kill ? "signal=SIGKILL" : "error=EIO";
                if (atName == firstName) {
                    // Both errors in one rule: the first call, then the second, and no more.
                    injections.push_back(
                        firstName + ":error=EIO:when=" + std::to_string(firstWhen) + ".." +
                        std::to_string(atWhen) + "+" + std::to_string(atWhen - firstWhen));
                } else {
                    injections = {firstInjection,
                                  atName + ":" + what + ":when=" + std::to_string(atWhen)};
                }
                makeTarget(target, layout);
                const std::vector<uint8_t> before = readFile(target);
                const CliRun run = runProgram(underStrace(target, injections, c.command));
                ++runs;
                const BlockState after = blocksOf(target);
                const std::string where = injections.back() + " after " + firstInjection;
                ASSERT_TRUE(after == BlockState::Unpatched || after == BlockState::Patched ||
                            after == BlockState::RoutineOnly)
                    << nameOf(after) << " at " << where;
                if (run.exitCode == 0) {
                    EXPECT_EQ(after, wanted) << where;
                    EXPECT_EQ(run.out.rfind(
                                  successMessage(target, install ? "INSTALLED" : "UNINSTALLED"), 0),
                              0u)
                        << where;
                } else if (run.exitCode == 1) {
                    // Refused before writing: detection could not read the file.
                    EXPECT_TRUE(readFile(target) == before) << where;
                    EXPECT_TRUE(endsWith(run.out, "Unable to read\n")) << where << run.out;
                } else if (run.exitCode == 2) {
                    // The status line after the message tells what the file is now, unless
                    // reading it for that failed too.
                    const std::string state =
                        after == BlockState::Patched ? kInstalledLine : kNotInstalledLine;
                    EXPECT_TRUE(endsWith(run.out, state) || endsWith(run.out, "Unable to read\n"))
                        << where << "\n"
                        << nameOf(after) << "\n"
                        << run.out;
                    EXPECT_EQ(run.out.find("SUCCCESS"), std::string::npos) << where;
                } else {
                    EXPECT_EQ(run.exitCode, kKilled) << where << run.out;
                }
            }
        }
    }
    RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Table, DoubleFault, testing::ValuesIn(firstFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A read that fails says nothing about the file: "Unable to read", never a verdict, whichever
// block it hits and whatever the file holds.
TEST(ReadError, IsUnableToReadNeverAVerdict) {
    ASSERT_TRUE(haveStrace()) << "strace is needed: scripts/install-deps.sh installs it";
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    for (const uint8_t* start : {unpatched, patched, halfWay}) {
        for (const char* read : {"read:error=EIO:when=1", "read:error=EIO:when=2"}) {
            makeTarget(target, {block1Of(start), block2Of(start)});
            const CliRun run = runProgram(underStrace(target, {read}, "status"));
            EXPECT_EQ(run.exitCode, 1) << read;
            EXPECT_EQ(run.out, "Unable to read\n") << read;
        }
    }
}

// A process that holds the file as a writer of this tool does (flock(1) takes the same lock):
// install is refused at once with the third message, and the file is untouched.
TEST(SecondWriter, IsRefusedAtOnceWhileAnotherHoldsTheFile) {
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    makeTarget(target, {block1Of(unpatched), block2Of(unpatched)});
    const std::vector<uint8_t> before = readFile(target);
    const std::string ready = dir.path("ready");
    fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, 1);
        dup2(nowhere, 2);
        // One process from the lock to the sleep, so that killing it lets the file go.
        execlp("flock", "flock", "--exclusive", "--no-fork", target.c_str(), "sh", "-c",
               ("touch '" + ready + "'; exec sleep 30").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int waited = 0; !fileExists(ready) && waited < 10000; ++waited)
        usleep(1000);
    if (!fileExists(ready)) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        FAIL() << "flock(1) did not take the file within 10 s";
    }

    const auto started = std::chrono::steady_clock::now();
    const CliRun run = runCli({"install", target});
    const auto took = std::chrono::steady_clock::now() - started;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);

    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_EQ(run.out, cannotModifyMessage(target) + "\n" + kNotInstalledLine);
    EXPECT_LT(took, std::chrono::seconds(2)) << "install waited for the other writer";
    EXPECT_TRUE(readFile(target) == before);
    // Let go, the file can be written again.
    EXPECT_EQ(runCli({"install", target}).exitCode, 0);
    EXPECT_EQ(blocksOf(target), BlockState::Patched);
}

// Two copies started together, one installing and one removing, watched by stopping both at
// random moments to look at the file, and sometimes killed there. Whatever happens, the file
// is never a jump without its routine, and a copy that reports success is not undone by the
// other one's rollback.
TEST(TwoWriters, NeverPassThroughAJumpWithoutItsRoutine) {
    TempDir dir;
    const std::string target = dir.path("QV6.exe");
    std::mt19937 random(12345);
    int looks = 0;
    int killedRounds = 0;
    int bothSucceeded = 0;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        const bool startPatched = round % 2 == 1;
        makeTarget(target, {block1Of(startPatched ? patched : unpatched),
                            block2Of(startPatched ? patched : unpatched)});
        int outputs[2][2];
        pid_t copies[2] = {-1, -1};
        const char* commands[2] = {"install", "remove"};
        // Whatever ends the round, no copy is left stopped or running behind it.
        struct Reaper {
            pid_t* copies;
            bool* running;
            ~Reaper() {
                for (int copy = 0; copy < 2; ++copy) {
                    if (running[copy]) {
                        kill(copies[copy], SIGKILL);
                        waitpid(copies[copy], nullptr, 0);
                    }
                }
            }
        };
        bool running[2] = {false, false};
        const Reaper reaper = {copies, running};
        fflush(nullptr);
        for (int copy = 0; copy < 2; ++copy) {
            ASSERT_EQ(pipe(outputs[copy]), 0);
            copies[copy] = fork();
            if (copies[copy] == 0) {
                // Never left behind holding the test's output: a copy stopped when the test
                // dies would keep ctest waiting for that output to end.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                dup2(outputs[copy][1], 1);
                const int nowhere = open("/dev/null", O_WRONLY);
                dup2(nowhere, 2);
                execl(TIMEDISPLAY_PROGRAM, TIMEDISPLAY_PROGRAM, commands[copy], target.c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            running[copy] = copies[copy] > 0;
            close(outputs[copy][1]);
        }
        // Look a few times at random moments; a quarter of the rounds end in kills.
        const bool killRound = random() % 4 == 0;
        const int lookCount = 1 + random() % 4;
        int status[2] = {0, 0};
        for (int look = 0; look < lookCount && (running[0] || running[1]); ++look) {
            usleep(random() % 1500);
            for (int copy = 0; copy < 2; ++copy)
                if (running[copy])
                    kill(copies[copy], SIGSTOP);
            for (int copy = 0; copy < 2; ++copy) {
                if (!running[copy])
                    continue;
                int got = 0;
                waitpid(copies[copy], &got, WUNTRACED);
                if (!WIFSTOPPED(got)) {
                    running[copy] = false;
                    status[copy] = got;
                }
            }
            const BlockState seen = blocksOf(target);
            ++looks;
            ASSERT_NE(seen, BlockState::JumpIntoNothing) << "round " << round;
            ASSERT_NE(seen, BlockState::Other) << "round " << round;
            const bool last = look == lookCount - 1;
            for (int copy = 0; copy < 2; ++copy)
                if (running[copy])
                    kill(copies[copy], killRound && last && random() % 3 != 0 ? SIGKILL : SIGCONT);
        }
        for (int copy = 0; copy < 2; ++copy) {
            if (running[copy]) {
                waitpid(copies[copy], &status[copy], 0);
                running[copy] = false;
            }
        }
        std::string out[2];
        for (int copy = 0; copy < 2; ++copy) {
            char buffer[8192];
            ssize_t got;
            while ((got = read(outputs[copy][0], buffer, sizeof buffer)) > 0)
                out[copy].append(buffer, got);
            close(outputs[copy][0]);
        }
        const BlockState after = blocksOf(target);
        ASSERT_TRUE(after == BlockState::Unpatched || after == BlockState::Patched ||
                    after == BlockState::RoutineOnly)
            << nameOf(after) << " after round " << round;
        const bool succeeded[2] = {WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 0,
                                   WIFEXITED(status[1]) && WEXITSTATUS(status[1]) == 0};
        killedRounds += WIFSIGNALED(status[0]) || WIFSIGNALED(status[1]);
        if (succeeded[0] && succeeded[1]) {
            ++bothSucceeded;
        } else if (succeeded[0] != succeeded[1] && (WIFEXITED(status[0]) && WIFEXITED(status[1]))) {
            // One finished its write and the other did not write at all: the file is the
            // successful one's image, and its last line says so.
            const int winner = succeeded[0] ? 0 : 1;
            EXPECT_EQ(after, winner == 0 ? BlockState::Patched : BlockState::Unpatched)
                << "round " << round << ": " << out[0] << "\n"
                << out[1];
        }
        for (int copy = 0; copy < 2; ++copy) {
            if (succeeded[copy]) {
                EXPECT_TRUE(endsWith(out[copy], copy == 0 ? kInstalledLine : kNotInstalledLine) ||
                            succeeded[1 - copy])
                    << "round " << round << ": " << out[copy];
            }
        }
    }
    RecordProperty("looks", looks);
    RecordProperty("killedRounds", killedRounds);
    RecordProperty("bothSucceeded", bothSucceeded);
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

// The helpers that make the odd files give up loudly when they cannot: a path left missing
// would be "Unable to read" too, and the test would pass for the wrong reason.
std::string makeFifo(const TempDir& dir) {
    const std::string path = dir.path("QV6.exe");
    if (mkfifo(path.c_str(), 0600) != 0) {
        ADD_FAILURE() << "mkfifo " << path << ": " << strerror(errno);
        return "";
    }
    return path;
}

std::string makeSocket(const TempDir& dir) {
    const std::string path = dir.path("QV6.exe");
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0) {
        ADD_FAILURE() << "a socket at " << path << ": " << strerror(errno);
        return "";
    }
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
    ASSERT_FALSE(path.empty());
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
