#include <gtest/gtest.h>

#include <string>

#include "expected_texts.h"
#include "patch/patch_table.h"
#include "patch/write.h"
#include "test_support.h"
#include "ui/controller.h"
#include "ui/installer_view.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();

// The whole file with the two blocks replaced by the given image: what a correct write leaves.
std::vector<uint8_t> withImage(std::vector<uint8_t> file, const uint8_t* image) {
    for (int32_t block = 0; block < kPatchBlockCount; ++block) {
        const PatchBlock where = patchBlock(block);
        if (file.size() < static_cast<size_t>(where.offset + where.length))
            file.resize(where.offset + where.length, 0);
        std::copy(image, image + where.length, file.begin() + where.offset);
        image += where.length;
    }
    return file;
}

class Write : public testing::Test {
  protected:
    void SetUp() override {
        installerState = InstallerState();
        view = &recordView();
        path = dir.path("QV6.exe");
    }
    void showPath(const std::string& text) { view->pathBox = text; }

    TempDir dir;
    RecordingView* view = nullptr;
    std::string path;
};

struct WriteCase {
    const char* name;
    WriteOutcome (*write)(int32_t);
    const uint8_t* before;
    const uint8_t* after;
    const char* word;
};

const WriteCase writeCases[] = {
    {"InstallOnUnpatched", installPatch, unpatched, patched, "INSTALLED"},
    {"RemoveOnPatched", removePatch, patched, unpatched, "UNINSTALLED"},
    // The file's state is not consulted: the same bytes go in again and it is a success.
    {"InstallOnPatched", installPatch, patched, patched, "INSTALLED"},
    {"RemoveOnUnpatched", removePatch, unpatched, unpatched, "UNINSTALLED"},
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteImage : public Write, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteImage, WritesExactlyTheTwoBlocksAndReportsSuccess) {
    const WriteCase& c = GetParam();
    makeTarget(path, {block1Of(c.before), block2Of(c.before)});
    const std::vector<uint8_t> before = readFile(path);
    showPath(path);

    c.write(kKnownPatchSet);

    EXPECT_EQ(readFile(path), withImage(before, c.after));
    EXPECT_EQ(readBytes(path, 0xAEE60, 8), bytesOf(c.after, 8));
    EXPECT_EQ(readBytes(path, 0x5A5F00, 52), bytesOf(c.after + 8, 52));
    ASSERT_EQ(view->messages.size(), 1u);
    EXPECT_EQ(view->messages[0], successMessage(path, c.word));
    EXPECT_EQ(view->captions[0], "Installer Message");
}

INSTANTIATE_TEST_SUITE_P(States, WriteImage, testing::ValuesIn(writeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Write, UnrecognisedSetTouchesNothingEvenWhenWritable) {
    makeTarget(path, {block1Of(unpatched), block2Of(unpatched)});
    const std::vector<uint8_t> before = readFile(path);
    showPath(path);
    installPatch(kNoPatchSet);
    removePatch(kNoPatchSet);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(view->messages,
              (std::vector<std::string>{unrecognizedMessage(path), unrecognizedMessage(path)}));
    EXPECT_EQ(view->captions[0], "Installer Message");
}

TEST_F(Write, MissingFileOrEmptyPathIsNotCreated) {
    for (const std::string& target : {path, std::string()}) {
        view->messages.clear();
        showPath(target);
        installPatch(kKnownPatchSet);
        ASSERT_EQ(view->messages.size(), 1u);
        EXPECT_EQ(view->messages[0], cannotModifyMessage(target));
    }
    EXPECT_FALSE(fileExists(path));
}

// Install keeps the described behaviour on a short file: it is written past its end.
TEST_F(Write, InstallLengthensAFileThatEndsBeforeBlock2) {
    makeTarget(path, {block1Of(unpatched), nullptr, 0x100000});
    const std::vector<uint8_t> before = readFile(path);
    showPath(path);
    installPatch(kKnownPatchSet);
    EXPECT_EQ(readFile(path), withImage(before, patched));
    EXPECT_EQ(view->messages, std::vector<std::string>{successMessage(path, "INSTALLED")});
}

// A path long enough to push each message past its buffer is cut off, never overrun.
TEST_F(Write, MessagesAreBoundedToTheirBuffer) {
    const std::string longPath(kTextBufferSize - 1, 'x');
    showPath(longPath);
    installPatch(kNoPatchSet);
    installPatch(kKnownPatchSet);
    ASSERT_EQ(view->messages.size(), 2u);
    EXPECT_EQ(view->messages[0], unrecognizedMessage(longPath).substr(0, kTextBufferSize - 1));
    EXPECT_EQ(view->messages[1], cannotModifyMessage(longPath).substr(0, kTextBufferSize - 1));
}

#ifndef _WIN32
// Runs body in a child process and returns its exit code; body's result is the exit code.
template <typename Body> int inChild(Body body) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Root opens read-only files for writing, so the check runs as an unprivileged user.
bool dropPrivileges() {
    if (geteuid() != 0)
        return true;
    return setgid(65534) == 0 && setuid(65534) == 0;
}

TEST_F(Write, ReadOnlyFileStaysUnchangedWithTheThirdMessage) {
    makeTarget(path, {block1Of(unpatched), block2Of(unpatched)});
    chmod(path.c_str(), 0444);
    const std::vector<uint8_t> before = readFile(path);
    showPath(path);
    const int result = inChild([&] {
        if (!dropPrivileges())
            return 2;
        installPatch(kKnownPatchSet);
        return view->messages == std::vector<std::string>{cannotModifyMessage(path)} ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), before);
}

// The file size limit makes the kernel refuse writes at or past a position, so each case
// makes a different step of the write fail for real: the flush at the seek before block 2,
// part of block 1, the flush at the close, and part of block 2.
struct FailureCase {
    const char* name;
    rlim_t limit;
};

const FailureCase failureCases[] = {
    {"NothingWritable", 0},
    {"InsideBlock1", 0xAEE60 + 3},
    {"AfterBlock1FlushAtClose", 0xAEE68},
    {"InsideBlock2FlushAtClose", 0x5A5F00 + 20},
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteFailure : public Write, public testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailure, LeavesTheFileAsItWasWithTheThirdMessage) {
    for (const uint8_t* start : {unpatched, patched}) {
        makeTarget(path, {block1Of(start), block2Of(start)});
        const std::vector<uint8_t> before = readFile(path);
        showPath(path);
        const int result = inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {GetParam().limit, GetParam().limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 2;
            start == unpatched ? installPatch(kKnownPatchSet) : removePatch(kKnownPatchSet);
            return view->messages == std::vector<std::string>{cannotModifyMessage(path)} ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << (start == unpatched ? "install" : "remove");
        EXPECT_TRUE(readFile(path) == before) << (start == unpatched ? "install" : "remove");
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, WriteFailure, testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

} // namespace
