// The native timedisplay against prefixes that Wine made and recorded the game in (see
// wine/make_prefixes.sh), read from Linux with Wine not running.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "expected_texts.h"
#include "patch/patch_table.h"
#include "prefix_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Raw pointers to the two images, which block1Of and block2Of split into blocks when the tests
// make targets.
const uint8_t* const unpatched = patchTable.unpatchedImage.data();
const uint8_t* const patched = patchTable.patchedImage.data();

// Empty when TIMEDISPLAY_WINE_PREFIXES is unset; the tests then skip.
std::string preparedPrefixes() {
    const char* folder = getenv("TIMEDISPLAY_WINE_PREFIXES");
    return folder != nullptr ? folder : "";
}

// readFile gives no bytes for a missing file, so a missing system.reg reads as empty text.
std::string readText(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Each case pairs a Wine-made prefix with text that must appear in its system.reg and a folder
// that the test creates; the lookup must get from recorded to onDisk even though their case
// differs.
struct RealCase {
    const char* prefix;
    const char* shape;    // how Wine wrote the value into system.reg
    const char* recorded; // the folder, as the Windows side recorded it
    const char* onDisk;   // the folder the test puts QV6.exe in, under drive_c: other case
};

void PrintTo(const RealCase& c, std::ostream* out) {
    *out << c.prefix;
}

// win64-expand records a directory with non-ASCII letters, which Wine stores escaped, and
// win32-binary records a value that Wine wrote as hex bytes.
const RealCase realCases[] = {
    {"win64", "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE]", "C:\\Games\\ZEVUREDE6DO\\",
     "games/zevurede6do"},
    {"win64-expand", "\"installdir\"=str(2):\"C:\\\\Spiele\\\\Zeitanzeige-\\x3a9",
     "C:\\Spiele\\Zeitanzeige-Ωμέγα-时间\\", "SPIELE/ZEITANZEIGE-ΩΜΈΓΑ-时间"},
    {"win32", "\"installdir\"=\"C:\\\\Program Files\\\\ZEVUREDE6DO\\\\\"",
     "C:\\Program Files\\ZEVUREDE6DO\\", "Program Files/ZevureDE6DO"},
    {"win32-binary", "\"installdir\"=hex:43,3a,5c,47,61,6d,65,73", "C:\\Games\\ZEVUREDE6DO\\",
     "GAMES/zevurede6do"},
};

// emptyHome gives status, install and remove a home with nothing in it, so only $WINEPREFIX can
// lead them to the prefix.
class RealPrefix : public testing::TestWithParam<RealCase> {
  protected:
    std::string root = preparedPrefixes();
    TempDir emptyHome;

    void SetUp() override {
        if (root.empty())
            GTEST_SKIP() << "the prefixes are made by the ctest fixture real_prefixes";
    }
};

TEST_P(RealPrefix, LocateStatusInstallAndRemoveFindTheFileFromLinux) {
    const RealCase& c = GetParam();
    const std::string prefix = root + "/" + c.prefix;
    const std::string systemReg = prefix + "/system.reg";
    // Kept so that the end of the test can prove no command wrote to the registry.
    const std::string registryBefore = readText(systemReg);
    // Guards the premise: had Wine stored the value another way, the case would no longer test
    // this shape.
    ASSERT_NE(registryBefore.find(c.shape), std::string::npos) << "Wine wrote it otherwise";

    const std::string folder = prefix + "/drive_c/" + c.onDisk;
    // Removed first so a file patched by an earlier run does not carry over.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string exe = folder + "/QV6.exe";
    // An unpatched target at full size, so the commands start from NOT INSTALLED.
    makeTarget(exe, {block1Of(unpatched), block2Of(unpatched)});

    // locate prints, tab-separated, the file it found, its prefix, the recorded Windows path as
    // locateField writes it, and the patch status.
    const CliRun locate = runCli({"locate", "--prefix", prefix});
    EXPECT_EQ(locate.exitCode, 0) << locate.err;
    EXPECT_EQ(locate.err, "");
    EXPECT_EQ(locate.out, exe + "\t" + prefix + "\t" +
                              locateField(std::string(c.recorded) + "QV6.exe") + "\t" +
                              "Time-Display patch: NOT INSTALLED\n");

    // Found through $WINEPREFIX, with an empty home.
    const CliEnvironment environment = {emptyHome.root(), prefix};
    const CliRun status = runCli({"status"}, {}, environment);
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(status.out, "Time-Display patch: NOT INSTALLED\n");

    const CliRun install = runCli({"install"}, {}, environment);
    EXPECT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(install.out, successMessage(exe, "INSTALLED") + "\nTime-Display patch: INSTALLED\n");
    // Checks the bytes on disk, not only the message.
    EXPECT_EQ(blocksOf(exe), BlockState::Patched);

    const CliRun remove = runCli({"remove"}, {}, environment);
    EXPECT_EQ(remove.exitCode, 0) << remove.err;
    EXPECT_EQ(remove.out,
              successMessage(exe, "UNINSTALLED") + "\nTime-Display patch: NOT INSTALLED\n");
    EXPECT_EQ(blocksOf(exe), BlockState::Unpatched);

    // A byte-for-byte comparison with the text read before any command ran.
    EXPECT_EQ(readText(systemReg), registryBefore) << "the registry must only be read";
}

// gtest names may not contain '-', so hyphens in the prefix names become underscores.
INSTANTIATE_TEST_SUITE_P(MadeByWine, RealPrefix, testing::ValuesIn(realCases),
                         [](const auto& info) {
                             std::string name = info.param.prefix;
                             for (char& ch : name)
                                 ch = ch == '-' ? '_' : ch;
                             return name;
                         });

// Fifty Proton prefixes in two Steam libraries, each with a real 64-bit registry (the game's key
// renamed in all but the last), as a handheld with many games holds them.
TEST(RealPrefixes, LocateWalksFiftyProtonPrefixes) {
    const std::string root = preparedPrefixes();
    if (root.empty())
        GTEST_SKIP() << "the prefixes are made by the ctest fixture real_prefixes";
    const std::string real = readText(root + "/win64/system.reg");
    const std::string key = "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE]";
    ASSERT_NE(real.find(key), std::string::npos);
    // A copy with the game's key renamed, so the other prefixes have a registry of real size that
    // the walk must read through without a match.
    std::string other = real;
    other.replace(other.find(key), key.size(), "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZX]");

    TempDir dir;
    const std::string home = dir.path("home");
    const std::string mainLibrary = home + "/.local/share/Steam";
    const std::string secondLibrary = dir.path("SteamLibrary");
    writeText(mainLibrary + "/steamapps/libraryfolders.vdf",
              libraryFoldersVdf({mainLibrary, secondLibrary}));
    constexpr int kPrefixes = 50;
    std::string last;
    for (int i = 0; i < kPrefixes; ++i) {
        // The first 25 prefixes go in the main library and the last 25 in the second, so the only
        // match sits in the library listed last.
        const std::string library = i < kPrefixes / 2 ? mainLibrary : secondLibrary;
        const std::string prefix =
            library + "/steamapps/compatdata/" + std::to_string(1000000 + i) + "/pfx";
        makePrefix(prefix);
        writeText(prefix + "/system.reg", i + 1 < kPrefixes ? other : real);
        last = prefix;
    }
    // The recorded directory of the real registry, under drive_c of the last prefix.
    const std::string exe = last + "/drive_c/Games/ZEVUREDE6DO/QV6.exe";
    fs::create_directories(fs::path(exe).parent_path());
    // Patched, so the status column reads INSTALLED.
    makeTarget(exe, {block1Of(patched), block2Of(patched)});

    const auto start = std::chrono::steady_clock::now();
    // With an empty prefix in the environment, locate must reach the prefixes through the Steam
    // libraries under home.
    const CliRun run = runCli({"locate"}, {}, {home, ""});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Each backslash appears doubled in the recorded-path column, as locateField writes it in the
    // other test.
    EXPECT_EQ(run.out, exe + "\t" + last + "\tC:\\\\Games\\\\ZEVUREDE6DO\\\\QV6.exe\t" +
                           "Time-Display patch: INSTALLED\n");
    std::cout << "locate over " << kPrefixes << " prefixes of " << real.size() / 1024
              << " KiB each: " << took.count() << " ms\n";
    // Recorded in the test's output properties, so timings can be compared between runs.
    RecordProperty("locate_ms", std::to_string(took.count()));
    // Not a benchmark's verdict, only a guard against a walk that has gone quadratic.
    EXPECT_LT(took.count(), 30000);
}

} // namespace
