#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "patch/detect.h"
#include "patch/patch_table.h"
#include "test_support.h"
#include "ui/controller.h"

namespace {

const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();
const uint8_t kForeign[8] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x53, 0x56};

struct DetectCase {
    const char* name;
    TargetLayout layout;
    int32_t index;
    bool installed;
    const char* status;
};

const std::string kNotInstalled = std::string(kStatusPrefix) + "NOT INSTALLED";
const std::string kInstalled = std::string(kStatusPrefix) + "INSTALLED";

const DetectCase detectCases[] = {
    {"Unpatched", {block1Of(unpatched), block2Of(unpatched)}, 0, false, kNotInstalled.c_str()},
    {"Patched", {block1Of(patched), block2Of(patched)}, 0, true, kInstalled.c_str()},
    {"PatchedJumpIntoZeros", {block1Of(patched), block2Of(unpatched)}, -1, false, "Unknown EXE"},
    // Half-way through Install or Remove: nothing jumps to the routine, the game runs unpatched.
    {"UnpatchedWithRoutine",
     {block1Of(unpatched), block2Of(patched)},
     0,
     false,
     kNotInstalled.c_str()},
    {"UnpatchedWithRoutineEndsInsideBlock2",
     {block1Of(unpatched), block2Of(patched), 0x5A5F00 + 10},
     -1,
     false,
     "Unknown EXE"},
    {"ForeignJumpIntoRoutine", {kForeign, block2Of(patched)}, -1, false, "Unknown EXE"},
    {"ForeignBuild", {kForeign, block2Of(unpatched)}, -1, false, "Unknown EXE"},
    {"AllZeros", {nullptr, nullptr}, -1, false, "Unknown EXE"},
    // Past the end a short file reads as zeros, which is what an unpatched block 2 holds.
    {"EndsBeforeBlock2", {block1Of(unpatched), nullptr, 0x100000}, 0, false, kNotInstalled.c_str()},
    {"EndsInsideBlock2",
     {block1Of(unpatched), block2Of(unpatched), 0x5A5F00 + 10},
     0,
     false,
     kNotInstalled.c_str()},
    {"PatchedEndsInsideBlock2",
     {block1Of(patched), block2Of(patched), 0x5A5F00 + 10},
     -1,
     false,
     "Unknown EXE"},
    {"EndsInsideBlock1", {block1Of(unpatched), nullptr, 0xAEE60 + 4}, -1, false, "Unknown EXE"},
    {"Empty", {nullptr, nullptr, 0}, -1, false, "Unknown EXE"},
};

void PrintTo(const DetectCase& c, std::ostream* out) {
    *out << c.name;
}

class Detect : public testing::TestWithParam<DetectCase> {
  protected:
    void SetUp() override {
        installerState = InstallerState();
        installerState.suppressPathChange = false;
    }
    TempDir dir;
};

TEST_P(Detect, ReportsSetIndexInstalledFlagAndStatus) {
    const DetectCase& c = GetParam();
    const std::string path = dir.path("QV6.exe");
    makeTarget(path, c.layout);

    FILE* stream = fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    bool installed = true;
    EXPECT_EQ(detectPatchSet(stream, &installed), c.index);
    EXPECT_EQ(installed, c.installed);
    fclose(stream);

    RecordingView& view = recordView();
    int32_t index = 12345;
    probeTarget(path.c_str(), &index);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(view.pathBox, path);
    EXPECT_EQ(view.statusLine, c.status);
    EXPECT_TRUE(view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, Detect, testing::ValuesIn(detectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Probe, ShowsThePathFirstThenUnableToReadAndKeepsTheIndex) {
    TempDir dir;
    for (const std::string& path : {std::string(), dir.path("missing.exe")}) {
        SCOPED_TRACE("path '" + path + "'");
        installerState = InstallerState();
        installerState.suppressPathChange = true; // the notification must not touch the index
        RecordingView& view = recordView();
        int32_t index = 7;
        probeTarget(path.c_str(), &index);
        EXPECT_EQ(index, 7);
        EXPECT_EQ(view.events, (std::vector<std::string>{"path:" + path, "status:Unable to read"}));
        EXPECT_EQ(view.pathChanges, 1);
        EXPECT_FALSE(fileExists(dir.path("missing.exe")));
    }
}

TEST(Probe, TheNotificationRaisedByShowingThePathRunsBeforeTheFileIsOpened) {
    TempDir dir;
    const std::string path = dir.path("QV6.exe");
    makeTarget(path, {block1Of(patched), block2Of(patched)});
    installerState = InstallerState();
    installerState.suppressPathChange = false;
    RecordingView& view = recordView();
    probeTarget(path.c_str(), &installerState.currentSetIndex);
    // The edit's notification blanks the status line and resets the index; detection then
    // sets both afresh.
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"path:" + path, "status:", "status:" + kInstalled}));
    EXPECT_EQ(installerState.currentSetIndex, 0);
}

// Paths that name something other than a regular file: never opened, so never waited on.
std::vector<std::pair<std::string, std::string>> pathsThatAreNotFiles(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> paths = {{"folder", dir.root()}};
#ifdef _WIN32
    paths.push_back({"device", "NUL"});
#else
    paths.push_back({"device", "/dev/zero"});
    const std::string fifo = dir.path("QV6.exe");
    if (mkfifo(fifo.c_str(), 0600) == 0)
        paths.push_back({"fifo", fifo});
#endif
    return paths;
}

TEST(Probe, OnlyARegularFileIsOpened) {
#ifndef _WIN32
    alarm(20); // a probe that blocks on the pipe's open fails here instead of hanging
#endif
    TempDir dir;
    for (const auto& [kind, path] : pathsThatAreNotFiles(dir)) {
        SCOPED_TRACE(kind);
        installerState = InstallerState();
        RecordingView& view = recordView();
        int32_t index = 7;
        probeTarget(path.c_str(), &index);
        EXPECT_EQ(index, 7);
        EXPECT_EQ(view.statusLine, "Unable to read");
    }
#ifndef _WIN32
    alarm(0);
#endif
}

#ifdef __GLIBC__
// A stream that serves the unpatched block 1 from wherever it stands and cannot seek, as a
// pipe does: its first bytes must not be taken for the bytes at the block's offset.
ssize_t readBlock1ThenZeros(void* cookie, char* buffer, size_t size) {
    auto* served = static_cast<size_t*>(cookie);
    for (size_t i = 0; i < size; ++i, ++*served)
        buffer[i] = *served < 8 ? static_cast<char>(unpatched[*served]) : 0;
    return static_cast<ssize_t>(size);
}

TEST(DetectPatchSet, ABlockThatCannotBeReachedMatchesNothing) {
    size_t served = 0;
    cookie_io_functions_t io = {readBlock1ThenZeros, nullptr, nullptr, nullptr};
    FILE* stream = fopencookie(&served, "rb", io);
    ASSERT_NE(stream, nullptr);
    bool installed = true;
    EXPECT_EQ(detectPatchSet(stream, &installed), -1);
    EXPECT_FALSE(installed);
    fclose(stream);
}

// A stream that records where it was asked to read from, over a file of all zeros.
struct ReadLog {
    std::vector<long> offsets;
    long position = 0;
};

ssize_t logRead(void* cookie, char* buffer, size_t size) {
    auto* log = static_cast<ReadLog*>(cookie);
    log->offsets.push_back(log->position);
    memset(buffer, 0, size);
    log->position += static_cast<long>(size);
    return static_cast<ssize_t>(size);
}

int logSeek(void* cookie, off64_t* offset, int whence) {
    auto* log = static_cast<ReadLog*>(cookie);
    if (whence != SEEK_SET)
        return -1;
    log->position = static_cast<long>(*offset);
    return 0;
}

TEST(DetectPatchSet, StopsAtTheFirstBlockThatMatchesNeitherImage) {
    ReadLog log;
    cookie_io_functions_t io = {logRead, nullptr, logSeek, nullptr};
    FILE* stream = fopencookie(&log, "rb", io);
    ASSERT_NE(stream, nullptr);
    setvbuf(stream, nullptr, _IONBF, 0);
    bool installed = true;
    EXPECT_EQ(detectPatchSet(stream, &installed), -1);
    EXPECT_FALSE(installed);
    fclose(stream);
    ASSERT_FALSE(log.offsets.empty());
    for (long offset : log.offsets)
        EXPECT_TRUE(offset >= 0xAEE60 && offset < 0xAEE68) << std::hex << offset;
}
#endif

TEST(PatchTableImages, DifferInBothBlocks) {
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        const int32_t start = block == 0 ? 0 : patchBlock(0).length;
        EXPECT_NE(bytesOf(unpatched + start, where.length), bytesOf(patched + start, where.length))
            << "block " << block;
    }
    EXPECT_EQ(bytesOf(block2Of(unpatched), 52), std::vector<uint8_t>(52, 0));
}

int32_t rel32At(const uint8_t* bytes) {
    return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                static_cast<uint32_t>(bytes[3]) << 24);
}

// The two near jumps are relative to the next instruction, and the regions lie as far apart in
// memory as in the file: a mistyped byte in either jump would send the game astray.
TEST(PatchTableImages, JumpsLinkTheTwoBlocks) {
    const int32_t block1 = patchBlock(0).offset;
    const int32_t block2 = patchBlock(1).offset;
    const uint8_t* hook = block1Of(patched);
    ASSERT_EQ(hook[0], 0xE9);
    EXPECT_EQ(block1 + 5 + rel32At(hook + 1), block2);

    const uint8_t* routine = block2Of(patched);
    const int32_t back = patchBlock(1).length - 5; // the routine ends with the jump back
    ASSERT_EQ(routine[back], 0xE9);
    // It returns past the 8-byte load that follows block 1, which the routine does itself.
    const int32_t followingLoad = 8;
    EXPECT_EQ(block2 + back + 5 + rel32At(routine + back + 1),
              block1 + patchBlock(0).length + followingLoad);
    // It starts with the instruction the hook displaced.
    EXPECT_EQ(bytesOf(routine, 8), bytesOf(block1Of(unpatched), 8));
}

} // namespace
