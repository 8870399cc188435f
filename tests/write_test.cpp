#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "expected_texts.h"
#include "patch/detect.h"
#include "patch/patch_table.h"
#include "patch/target_file.h"
#include "patch/write.h"
#include "test_support.h"
#include "ui/controller.h"
#include "ui/installer_view.h"

#ifdef _WIN32
#include <windows.h>
#else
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
    WriteOutcome (*write)(int32_t, bool);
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
    // Left half-way by a kill or a power cut: Install finishes it, Remove clears the routine.
    {"InstallOnHalfWay", installPatch, routineOnlyImage.data(), patched, "INSTALLED"},
    {"RemoveOnHalfWay", removePatch, routineOnlyImage.data(), unpatched, "UNINSTALLED"},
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

    c.write(kKnownPatchSet, c.before == patched);

    EXPECT_EQ(readFile(path), withImage(before, c.after));
    EXPECT_EQ(blockBytesOf(path), bytesOf(c.after, kPatchImageSize));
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
    installPatch(kNoPatchSet, false);
    removePatch(kNoPatchSet, false);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(view->messages,
              (std::vector<std::string>{unrecognizedMessage(path), unrecognizedMessage(path)}));
    EXPECT_EQ(view->captions[0], "Installer Message");
}

TEST_F(Write, MissingFileOrEmptyPathIsNotCreated) {
    for (const std::string& target : {path, std::string()}) {
        view->messages.clear();
        showPath(target);
        installPatch(kKnownPatchSet, false);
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
    installPatch(kKnownPatchSet, false);
    EXPECT_EQ(readFile(path), withImage(before, patched));
    EXPECT_EQ(view->messages, std::vector<std::string>{successMessage(path, "INSTALLED")});
}

// What another program might do to the file between detection and the write.
struct ChangeCase {
    const char* name;
    const uint8_t* detected; // what the file held when it was detected
    void (*change)(const std::string& path);
};

const uint8_t kForeign[8] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x53, 0x56};

const ChangeCase changeCases[] = {
    {"ForeignBlock1", unpatched,
     [](const std::string& path) {
         makeTarget(path, {kForeign, block2Of(unpatched)});
     }},
    {"CutShortBeforeBlock1", unpatched,
     [](const std::string& path) {
         makeTarget(path, {nullptr, nullptr, 0x1000});
     }},
    // Another file moved into its place, as an updater does.
    {"ReplacedByAnotherBuild", unpatched,
     [](const std::string& path) {
         const std::string other = path + ".new";
         makeTarget(other, {kForeign, nullptr});
         std::filesystem::rename(other, path); // replaces the file on Windows too
     }},
    // Another copy of the tool wrote in between: the file is a known build still, but not the
    // one the user was shown.
    {"InstalledMeanwhile", unpatched,
     [](const std::string& path) {
         makeTarget(path, {block1Of(patched), block2Of(patched)});
     }},
    {"RemovedMeanwhile", patched,
     [](const std::string& path) {
         makeTarget(path, {block1Of(unpatched), block2Of(unpatched)});
     }},
    {"HalfRemovedMeanwhile", patched,
     [](const std::string& path) {
         makeTarget(path, {block1Of(unpatched), block2Of(patched)});
     }},
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteAfterChange : public Write, public testing::WithParamInterface<ChangeCase> {};

TEST_P(WriteAfterChange, WritesNothingIntoBytesNotAsDetected) {
    const ChangeCase& c = GetParam();
    for (WriteOutcome (*write)(int32_t, bool) : {installPatch, removePatch}) {
        makeTarget(path, {block1Of(c.detected), block2Of(c.detected)});
        int32_t index = kNoPatchSet;
        bool installed = false;
        probeTarget(path.c_str(), &index, &installed);
        ASSERT_EQ(index, kKnownPatchSet);
        c.change(path);
        const std::vector<uint8_t> changed = readFile(path);
        view->messages.clear();

        EXPECT_EQ(write(index, installed), WriteOutcome::Unrecognized);
        EXPECT_TRUE(readFile(path) == changed);
        EXPECT_EQ(view->messages, std::vector<std::string>{unrecognizedMessage(path)});
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WriteAfterChange, testing::ValuesIn(changeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Install or Remove that another copy left half-way is still "NOT INSTALLED": a second copy
// that detected the file before that copy began may finish the job or undo it.
TEST_F(Write, HalfWayFromAnotherCopyCountsAsNotInstalled) {
    for (WriteOutcome (*write)(int32_t, bool) : {installPatch, removePatch}) {
        makeTarget(path, {block1Of(unpatched), block2Of(unpatched)});
        showPath(path);
        makeTarget(path, {block1Of(unpatched), block2Of(patched)});
        EXPECT_EQ(write(kKnownPatchSet, false), WriteOutcome::Written);
        EXPECT_EQ(blocksOf(path),
                  write == installPatch ? BlockState::Patched : BlockState::Unpatched);
    }
}

// Another copy of the tool writing the file holds it: this one is refused at once with the
// third message and writes nothing, while reading it stays possible. Once it is let go, the
// write goes through.
TEST_F(Write, AFileAnotherCopyIsWritingIsRefusedAtOnce) {
    makeTarget(path, {block1Of(unpatched), block2Of(unpatched)});
    const std::vector<uint8_t> before = readFile(path);
    showPath(path);
    FILE* otherCopy = openTargetFile(path.c_str(), true);
    ASSERT_NE(otherCopy, nullptr);

    EXPECT_EQ(installPatch(kKnownPatchSet, false), WriteOutcome::NotModified);
    EXPECT_EQ(view->messages, std::vector<std::string>{cannotModifyMessage(path)});
    EXPECT_TRUE(readFile(path) == before);
    int32_t index = kNoPatchSet;
    probeTarget(path.c_str(), &index);
    EXPECT_EQ(index, kKnownPatchSet);

    fclose(otherCopy);
    EXPECT_EQ(installPatch(kKnownPatchSet, false), WriteOutcome::Written);
    EXPECT_EQ(blocksOf(path), BlockState::Patched);
}

#ifdef _WIN32
// The long form of an ASCII path, which the wide calls take past 260 characters.
std::wstring longForm(const std::string& path) {
    return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}
#endif

void makeFolder(const std::string& path) {
#ifdef _WIN32
    CreateDirectoryW(longForm(path).c_str(), nullptr);
#else
    std::filesystem::create_directory(path);
#endif
}

// Puts the file at from in the place of to, whatever the length of to.
bool moveFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExW(longForm(from).c_str(), longForm(to).c_str(), MOVEFILE_REPLACE_EXISTING);
#else
    return rename(from.c_str(), to.c_str()) == 0;
#endif
}

// A path of exactly length characters below root, in folders of at most 200 characters each
// (a name's limit is 255), ending in the target's name; the folders are made.
std::string pathOfLength(const std::string& root, size_t length) {
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::string name = "QV6.exe";
    std::string path = root;
    while (path.size() + 1 + name.size() < length) {
        // What is left to add before the name's separator; each folder takes its own separator
        // and at least one character, so no remainder of one may be left.
        const size_t room = length - path.size() - 1 - name.size();
        size_t adding = std::min<size_t>(room, 201);
        if (room > adding && room - adding < 2)
            adding -= 2;
        path += separator + std::string(adding - 2, 'd') + "_";
        makeFolder(path);
    }
    return path + separator + name;
}

// Long paths are probed, installed and removed like short ones, up to the 4095 characters that
// the path box holds: on Windows past the 260 characters of the plain calls.
TEST_F(Write, LongPathsAreProbedInstalledAndRemoved) {
    std::string root = dir.root();
    size_t longest = kTextBufferSize - 1;
#ifdef _WIN32
    // Under Wine a path on drive Z: becomes the prefix's dosdevices/z: link followed by the
    // Unix path, which Linux takes up to 4095 bytes: the longest path Wine can open is that
    // much shorter than the path box's 4095 characters.
    const char* winePrefix = getenv("WINEPREFIX");
    for (int attempt = 0; winePrefix != nullptr && attempt < 100 && root == dir.root(); ++attempt) {
        const std::string wineRoot = "Z:\\tmp\\timedisplay-long-" +
                                     std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(attempt);
        std::error_code error;
        if (std::filesystem::create_directory(wineRoot, error)) {
            root = wineRoot;
            longest = 4095 - strlen(winePrefix) - strlen("/dosdevices/z:") + strlen("Z:");
        }
    }
    // Folders past 260 characters go only through the long form: removed through it, however
    // the test ends.
    struct LongTree {
        std::string root;
        static void remove(const std::wstring& folder) {
            WIN32_FIND_DATAW entry;
            HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring name = entry.cFileName;
                    if (name == L"." || name == L"..")
                        continue;
                    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        remove(folder + L"\\" + name);
                    else
                        DeleteFileW((folder + L"\\" + name).c_str());
                } while (FindNextFileW(search, &entry));
                FindClose(search);
            }
            RemoveDirectoryW(folder.c_str());
        }
        ~LongTree() {
            if (!root.empty())
                remove(longForm(root));
        }
    } tree{root != dir.root() ? root : std::string()};
#endif
    for (size_t length : {size_t{259}, size_t{260}, size_t{261}, size_t{300}, longest}) {
        const std::string target = pathOfLength(root, length);
        ASSERT_EQ(target.size(), length);
        makeTarget(path, {block1Of(unpatched), block2Of(unpatched)});
        ASSERT_TRUE(moveFile(path, target)) << length;
        installerState = InstallerState();
        installerState.suppressPathChange = false;
        showPath(target);

        EXPECT_EQ(onInstallClicked(), WriteOutcome::Written) << length;
        EXPECT_EQ(view->statusLine, std::string(kStatusPrefix) + "INSTALLED") << length;
        EXPECT_EQ(blocksOf(target), BlockState::Patched) << length;
        EXPECT_EQ(onRemoveClicked(), WriteOutcome::Written) << length;
        EXPECT_EQ(view->statusLine, std::string(kStatusPrefix) + "NOT INSTALLED") << length;
        EXPECT_EQ(blocksOf(target), BlockState::Unpatched) << length;
        ASSERT_TRUE(moveFile(target, path)) << length;
    }
}

// A folder, a device or a pipe is never opened for writing: the third message, and nothing
// appears in its place.
TEST_F(Write, SomethingOtherThanAFileIsNotModified) {
    // A folder past the plain calls' 260 characters is turned away as well.
    std::string longFolder = pathOfLength(dir.root(), 400);
    longFolder.resize(
        longFolder.rfind(static_cast<char>(std::filesystem::path::preferred_separator)));
    ASSERT_GT(longFolder.size(), 300u);
    std::vector<std::string> targets = {dir.root(), longFolder};
#ifdef _WIN32
    for (const char* device : {"NUL", "CON", "COM1", "\\\\.\\NUL", "\\\\.\\pipe\\none"})
        targets.push_back(device);
#else
    targets.push_back("/dev/null");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << "a FIFO is needed for this test";
    targets.push_back(path);
#endif
    for (const std::string& target : targets) {
        view->messages.clear();
        showPath(target);
        EXPECT_EQ(installPatch(kKnownPatchSet, false), WriteOutcome::NotModified) << target;
        EXPECT_EQ(view->messages, std::vector<std::string>{cannotModifyMessage(target)});
    }
}

// A path long enough to push each message past its buffer is cut off, never overrun.
TEST_F(Write, MessagesAreBoundedToTheirBuffer) {
    const std::string longPath(kTextBufferSize - 1, 'x');
    showPath(longPath);
    installPatch(kNoPatchSet, false);
    installPatch(kKnownPatchSet, false);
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
        installPatch(kKnownPatchSet, false);
        return view->messages == std::vector<std::string>{cannotModifyMessage(path)} ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), before);
}

// The file size limit makes the kernel refuse writes at or past a position, so each case stops
// the write at a different place: before anything, inside block 1, between the blocks (block 1
// fits, block 2 does not) and inside block 2. Install meets them routine first, Remove jump
// first; either way the file must come back as it was.
struct FailureCase {
    const char* name;
    rlim_t limit;
};

const FailureCase failureCases[] = {
    {"NothingWritable", 0},
    {"InsideBlock1", 0xAEE60 + 3},
    {"BetweenTheBlocks", 0xAEE68},
    {"InsideBlock2", 0x5A5F00 + 20},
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
            start == unpatched ? installPatch(kKnownPatchSet, false)
                               : removePatch(kKnownPatchSet, true);
            return view->messages == std::vector<std::string>{cannotModifyMessage(path)} ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << (start == unpatched ? "install" : "remove");
        EXPECT_TRUE(readFile(path) == before) << (start == unpatched ? "install" : "remove");
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, WriteFailure, testing::ValuesIn(failureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Install lengthens a file that ends before block 2; when the write then fails part-way, the
// file is cut back to its old length, not left longer with part of the routine in it.
TEST_F(Write, AFailedInstallCutsAShortFileBackToItsLength) {
    makeTarget(path, {block1Of(unpatched), nullptr, 0x100000});
    const std::vector<uint8_t> before = readFile(path);
    showPath(path);
    const int result = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t insideBlock2 = 0x5A5F00 + 20;
        const rlimit limit = {insideBlock2, insideBlock2};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        return installPatch(kKnownPatchSet, false) == WriteOutcome::NotModified ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(readFile(path) == before);
}
#endif

} // namespace
