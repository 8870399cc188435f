// Finding prefixes where Wine, Proton, Lutris and Bottles keep them, and the file a Windows
// path recorded in a prefix names. Every tree is made by the test under a home of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "locate/wine/wine_paths.h"
#include "locate/wine/wine_prefixes.h"
#include "prefix_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct MapCase {
    const char* name;
    std::vector<std::string> folders; // under the prefix
    std::vector<std::string> files;
    std::map<std::string, std::string> links; // under the prefix: name -> target
    const char* windowsPath;
    PrefixPathOutcome outcome;
    const char* unixPath; // under the prefix
    const char* stoppedAt;
};

void PrintTo(const MapCase& c, std::ostream* out) {
    *out << c.name;
}

const char kGameFile[] = "drive_c/Games/ZEVUREDE6DO/QV6.exe";

const MapCase mapCases[] = {
    {"SameCase",
     {},
     {kGameFile},
     {},
     "C:\\Games\\ZEVUREDE6DO\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/Games/ZEVUREDE6DO/QV6.exe",
     "drive_c/Games/ZEVUREDE6DO"},
    {"OtherCase",
     {},
     {kGameFile},
     {},
     "c:\\GAMES\\zevurede6do\\qv6.EXE",
     PrefixPathOutcome::Mapped,
     "drive_c/Games/ZEVUREDE6DO/QV6.exe",
     "drive_c/Games/ZEVUREDE6DO"},
    {"GreekAndCyrillicInOtherCase",
     {},
     {"drive_c/Παιχνίδια/Игры/QV6.exe"},
     {},
     "C:\\ΠΑΙΧΝΊΔΙΑ\\игры\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/Παιχνίδια/Игры/QV6.exe",
     "drive_c/Παιχνίδια/Игры"},
    {"LatinInOtherCase",
     {},
     {"drive_c/Spiele-Äöü-Łódź/QV6.exe"},
     {},
     "C:\\spiele-äÖÜ-łÓDŹ\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/Spiele-Äöü-Łódź/QV6.exe",
     "drive_c/Spiele-Äöü-Łódź"},
    {"ChineseAsItIs",
     {},
     {"drive_c/游戏/QV6.exe"},
     {},
     "C:\\游戏\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/游戏/QV6.exe",
     "drive_c/游戏"},
    {"ExactMatchFirst",
     {"drive_c/games", "drive_c/GAMES", "drive_c/Games"},
     {},
     {},
     "C:\\games\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/games/QV6.exe",
     "drive_c/games"},
    {"FirstInByteOrderAmongOthers",
     {"drive_c/games", "drive_c/GAMES"},
     {},
     {},
     "C:\\Games\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/GAMES/QV6.exe",
     "drive_c/GAMES"},
    {"SlashesDotsAndDoubles",
     {},
     {kGameFile},
     {},
     "C:/Games/../Games/./ZEVUREDE6DO//QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/Games/ZEVUREDE6DO/QV6.exe",
     "drive_c/Games/ZEVUREDE6DO"},
    {"DotDotAboveTheRoot",
     {},
     {"drive_c/QV6.exe"},
     {},
     "C:\\..\\..\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/QV6.exe",
     "drive_c"},
    {"LongPathForm",
     {},
     {kGameFile},
     {},
     "\\\\?\\C:\\Games\\ZEVUREDE6DO\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/Games/ZEVUREDE6DO/QV6.exe",
     "drive_c/Games/ZEVUREDE6DO"},
    // The folder is there and the file is not: the probe says so, as for any PATH.
    {"FileMissing",
     {"drive_c/Games"},
     {},
     {},
     "C:\\games\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/Games/QV6.exe",
     "drive_c/Games"},
    // The lookup glues the file name on when the directory lacks its backslash.
    {"NoTrailingBackslash",
     {"drive_c/Games"},
     {},
     {},
     "C:\\GamesQV6.exe",
     PrefixPathOutcome::Mapped,
     "drive_c/GamesQV6.exe",
     "drive_c"},
    {"FolderMissing",
     {"drive_c/Games"},
     {},
     {},
     "C:\\Games\\Gone\\QV6.exe",
     PrefixPathOutcome::FolderMissing,
     "drive_c/Games/Gone/QV6.exe",
     "drive_c/Games"},
    {"FileWhereAFolderShouldBe",
     {},
     {"drive_c/Games"},
     {},
     "C:\\Games\\QV6.exe",
     PrefixPathOutcome::FolderMissing,
     "drive_c/Games/QV6.exe",
     "drive_c"},
    {"DriveMissing",
     {},
     {},
     {},
     "D:\\Games\\QV6.exe",
     PrefixPathOutcome::DriveMissing,
     "dosdevices/d:/Games/QV6.exe",
     "dosdevices/d:"},
    {"DriveLeadingNowhere",
     {},
     {},
     {{"dosdevices/e:", "/nonexistent/drive"}},
     "E:\\QV6.exe",
     PrefixPathOutcome::DriveMissing,
     "dosdevices/e:/QV6.exe",
     "dosdevices/e:"},
    {"DriveOnAnotherFolder",
     {"elsewhere/Games"},
     {"elsewhere/Games/QV6.exe"},
     {{"dosdevices/g:", "../elsewhere"}},
     "G:\\GAMES\\QV6.exe",
     PrefixPathOutcome::Mapped,
     "elsewhere/Games/QV6.exe",
     "elsewhere/Games"},
    {"DriveLinkLoop",
     {},
     {},
     {{"dosdevices/f:", "f:"}},
     "F:\\QV6.exe",
     PrefixPathOutcome::SymlinkLoop,
     "dosdevices/f:/QV6.exe",
     "dosdevices/f:"},
    {"FolderLinkLoop",
     {"drive_c/Games"},
     {},
     {{"drive_c/Games/Loop", "Loop"}},
     "C:\\Games\\Loop\\QV6.exe",
     PrefixPathOutcome::SymlinkLoop,
     "drive_c/Games/Loop/QV6.exe",
     "drive_c/Games"},
    {"LoopReachedThroughOtherCase",
     {"drive_c/Games"},
     {},
     {{"drive_c/Games/Loop", "Loop"}},
     "C:\\Games\\LOOP\\QV6.exe",
     PrefixPathOutcome::SymlinkLoop,
     "drive_c/Games/Loop/QV6.exe",
     "drive_c/Games"},
    {"FileLinkLoop",
     {"drive_c/Games"},
     {},
     {{"drive_c/Games/QV6.exe", "QV6.exe"}},
     "C:\\Games\\QV6.exe",
     PrefixPathOutcome::SymlinkLoop,
     "drive_c/Games/QV6.exe",
     "drive_c/Games"},
    {"NetworkPath",
     {},
     {},
     {},
     "\\\\server\\share\\QV6.exe",
     PrefixPathOutcome::NotADrivePath,
     "",
     ""},
    {"RelativePath", {}, {}, {}, "Games\\QV6.exe", PrefixPathOutcome::NotADrivePath, "", ""},
    {"DriveRelativePath", {}, {}, {}, "C:QV6.exe", PrefixPathOutcome::NotADrivePath, "", ""},
    {"EmptyPath", {}, {}, {}, "", PrefixPathOutcome::NotADrivePath, "", ""},
};

class MapPath : public testing::TestWithParam<MapCase> {};

TEST_P(MapPath, FollowsTheDriveAndMatchesFoldersWithoutRegardToCase) {
    const MapCase& c = GetParam();
    TempDir dir;
    const std::string prefix = dir.path("pfx");
    makePrefix(prefix);
    for (const std::string& folder : c.folders)
        fs::create_directories(prefix + "/" + folder);
    for (const std::string& file : c.files)
        writeText(prefix + "/" + file, "MZ");
    for (const auto& [name, target] : c.links) {
        fs::create_directories(fs::path(prefix + "/" + name).parent_path());
        fs::create_symlink(target, prefix + "/" + name);
    }
    char unixPath[kTextBufferSize];
    char stoppedAt[kTextBufferSize];
    EXPECT_EQ(mapPrefixPath(prefix.c_str(), c.windowsPath, unixPath, stoppedAt), c.outcome);
    const auto underPrefix = [&](const char* relative) {
        return relative[0] == '\0' ? std::string() : prefix + "/" + relative;
    };
    EXPECT_EQ(std::string(unixPath), underPrefix(c.unixPath));
    EXPECT_EQ(std::string(stoppedAt), underPrefix(c.stoppedAt));
}

INSTANTIATE_TEST_SUITE_P(Paths, MapPath, testing::ValuesIn(mapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapPath, AFolderThatCannotBeListedIsSaidSo) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root lists any folder; scripts/test.sh runs this unprivileged";
    TempDir dir;
    const std::string prefix = dir.path("pfx");
    makePrefix(prefix);
    fs::create_directories(prefix + "/drive_c/Games/Locked");
    chmod((prefix + "/drive_c/Games").c_str(), 0);
    char unixPath[kTextBufferSize];
    char stoppedAt[kTextBufferSize];
    EXPECT_EQ(mapPrefixPath(prefix.c_str(), "C:\\Games\\Locked\\QV6.exe", unixPath, stoppedAt),
              PrefixPathOutcome::FolderUnreadable);
    chmod((prefix + "/drive_c/Games").c_str(), 0755);
}

TEST(MapPath, DriveZIsTheUnixRoot) {
    TempDir dir;
    const std::string prefix = dir.path("pfx");
    makePrefix(prefix);
    writeText(prefix + "/drive_c/Games/QV6.exe", "MZ");
    std::string windowsPath = "Z:" + prefix + "/drive_c/games/qv6.exe";
    for (char& c : windowsPath)
        c = c == '/' ? '\\' : c;
    char unixPath[kTextBufferSize];
    char stoppedAt[kTextBufferSize];
    EXPECT_EQ(mapPrefixPath(prefix.c_str(), windowsPath.c_str(), unixPath, stoppedAt),
              PrefixPathOutcome::Mapped);
    EXPECT_EQ(std::string(unixPath), prefix + "/drive_c/Games/QV6.exe");
}

TEST(MapPath, APathThatWouldOutgrowTheBufferIsRefused) {
    TempDir dir;
    const std::string prefix = dir.path("pfx");
    makePrefix(prefix);
    const std::string windowsPath = "C:\\" + std::string(kTextBufferSize - 8, 'd') + "\\QV6.exe";
    char unixPath[kTextBufferSize];
    char stoppedAt[kTextBufferSize];
    EXPECT_EQ(mapPrefixPath(prefix.c_str(), windowsPath.c_str(), unixPath, stoppedAt),
              PrefixPathOutcome::TooLong);
}

TEST(FileNames, MatchWithoutRegardToCaseOnlyLetterForLetter) {
    EXPECT_TRUE(sameFileName("QV6.exe", "qv6.EXE"));
    EXPECT_TRUE(sameFileName("ΣΟΦΊΑ", "σοφία"));
    EXPECT_TRUE(sameFileName("ς", "Σ"));
    EXPECT_FALSE(sameFileName("QV6.exe", "QV6.ex"));
    EXPECT_FALSE(sameFileName("a", "á"));
    EXPECT_FALSE(sameFileName("\xCE", "\xCF")); // stray bytes equal only themselves
    EXPECT_TRUE(sameFileName("x\xCE", "X\xCE"));
    EXPECT_FALSE(sameFileName("\xC3\x97", "\xC3\xB7")); // × and ÷ are no pair
}

// Steam's list of libraries, in the shapes it has had.
struct VdfCase {
    const char* name;
    std::string text;
    std::vector<std::string> libraries;
};

void PrintTo(const VdfCase& c, std::ostream* out) {
    *out << c.name;
}

const VdfCase vdfCases[] = {
    {"Current",
     "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
     "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
     "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
     {"/home/u/.local/share/Steam", "/mnt/games/SteamLibrary"}},
    {"Older",
     "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
     "\t\"ContentStatsID\"\t\t\"-1234\"\n\t\"1\"\t\t\"/mnt/games/SteamLibrary\"\n}\n",
     {"/mnt/games/SteamLibrary"}},
    {"EscapesAndComments",
     "// made by hand\n\"libraryfolders\" {\n \"0\" { \"PATH\" \"/mnt/with \\\"quotes\\\" \\\\ \" "
     "}\n}\n",
     {"/mnt/with \"quotes\" \\ "}},
    {"CutShort",
     "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/mnt/a\"\n\t}\n\t\"1\"\n\t{\n"
     "\t\t\"path\"\t\t\"/mnt/b",
     {"/mnt/a"}},
    {"RelativePathsLeftOut",
     "\"libraryfolders\" { \"0\" { \"path\" \"SteamLibrary\" } \"1\" { \"path\" \"/mnt/b\" } }",
     {"/mnt/b"}},
    {"Garbage",
     std::string("\x7f"
                 "ELF}}}{{{\"",
                 11),
     {}},
    {"Empty", "", {}},
};

class LibraryFolders : public testing::TestWithParam<VdfCase> {};

TEST_P(LibraryFolders, ListsEveryLibraryPath) {
    TempDir dir;
    writeText(dir.path("libraryfolders.vdf"), GetParam().text);
    std::vector<std::string> libraries;
    readLibraryFolders(dir.path("libraryfolders.vdf").c_str(), &libraries);
    EXPECT_EQ(libraries, GetParam().libraries);
}

TEST(LibraryFoldersFile, APipeInItsPlaceIsNotWaitedFor) {
    TempDir dir;
    const std::string path = dir.path("libraryfolders.vdf");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::vector<std::string> libraries;
    readLibraryFolders(path.c_str(), &libraries);
    EXPECT_TRUE(libraries.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, LibraryFolders, testing::ValuesIn(vdfCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A home with a prefix in every kind of place, and the environment that goes with it.
class PrefixPlaces : public testing::Test {
  protected:
    TempDir dir;
    std::string home = dir.path("home");
    std::string other = dir.path("other");
    static std::string winePrefix;

    static const char* environment(const char* name) {
        return std::string(name) == "WINEPREFIX" && !winePrefix.empty() ? winePrefix.c_str()
                                                                        : nullptr;
    }

    void SetUp() override {
        winePrefix = other + "/from-variable";
        makePrefix(winePrefix);
        makePrefix(home + "/.wine");
        const std::string steam = home + "/.local/share/Steam";
        makePrefix(steam + "/steamapps/compatdata/200/pfx");
        makePrefix(steam + "/steamapps/compatdata/100/pfx");
        fs::create_directories(steam + "/steamapps/compatdata/300"); // not started yet: no pfx
        fs::create_directories(home + "/.steam");
        fs::create_symlink(steam, home + "/.steam/steam");
        writeText(steam + "/steamapps/libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam +
                      "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + other +
                      "/SteamLibrary\"\n\t}\n}\n");
        makePrefix(other + "/SteamLibrary/steamapps/compatdata/400/pfx");
        makePrefix(home + "/Games/some-game");
        fs::create_directories(home + "/Games/native-game/bin");
        makePrefix(home + "/.local/share/bottles/bottles/Games");
        makePrefix(home + "/.var/app/com.usebottles.bottles/data/bottles/bottles/Flat");
    }

    std::vector<std::string> listed(const char* onlyPrefix = nullptr, bool withHome = true) {
        PrefixSearch search;
        search.onlyPrefix = onlyPrefix;
        search.home = withHome ? home.c_str() : nullptr;
        search.environment = environment;
        std::vector<std::string> prefixes;
        listPrefixes(search, &prefixes);
        return prefixes;
    }
};

std::string PrefixPlaces::winePrefix;

TEST_F(PrefixPlaces, AreSearchedInTheTablesOrderEachPrefixOnce) {
    const std::string steam = home + "/.steam/steam/steamapps/compatdata/";
    const std::vector<std::string> expected = {
        other + "/from-variable",
        home + "/.wine",
        // Reached again through ~/.local/share/Steam and the list's own first entry.
        steam + "100/pfx",
        steam + "200/pfx",
        other + "/SteamLibrary/steamapps/compatdata/400/pfx",
        home + "/Games/some-game",
        home + "/.local/share/bottles/bottles/Games",
        home + "/.var/app/com.usebottles.bottles/data/bottles/bottles/Flat",
    };
    EXPECT_EQ(listed(), expected);
}

TEST_F(PrefixPlaces, WithoutAHomeOnlyTheVariableIsLeft) {
    EXPECT_EQ(listed(nullptr, false), std::vector<std::string>{other + "/from-variable"});
    winePrefix.clear();
    EXPECT_TRUE(listed(nullptr, false).empty());
}

TEST_F(PrefixPlaces, AGivenPrefixIsTheOnlyOne) {
    const std::string only = home + "/Games/some-game";
    EXPECT_EQ(listed(only.c_str()), std::vector<std::string>{only});
    EXPECT_TRUE(listed((home + "/Games/native-game").c_str()).empty());
    EXPECT_TRUE(isWinePrefix(only.c_str()));
    EXPECT_FALSE(isWinePrefix((home + "/Games/native-game").c_str()));
    EXPECT_FALSE(isWinePrefix((home + "/nothing").c_str()));
}

TEST_F(PrefixPlaces, TheTableReadsAsTheHelpShowsIt) {
    std::vector<std::string> shown;
    char text[kTextBufferSize];
    for (size_t i = 0; i < prefixPlaceCount; ++i) {
        describePrefixPlace(prefixPlaces[i], text);
        shown.push_back(text);
    }
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[0], "$WINEPREFIX");
    EXPECT_EQ(shown[1], "~/.wine");
    EXPECT_EQ(shown[2], "~/.steam/steam/steamapps/compatdata/*/pfx (Proton)");
    EXPECT_EQ(shown[3], "~/.local/share/Steam/steamapps/compatdata/*/pfx (Proton)");
}

// The walk: the lookup in each prefix in turn, and what stopped a prefix from answering.
TEST_F(PrefixPlaces, TheWalkGivesEveryRecordedInstallationAndEveryUnusableRegistry) {
    makePrefix(home + "/.wine", "C:\\Games\\ZEVUREDE6DO\\");
    writeText(home + "/.wine/drive_c/games/zevurede6do/QV6.exe", "MZ");
    writeText(home + "/.local/share/Steam/steamapps/compatdata/100/pfx/system.reg",
              "\x7f"
              "ELF garbage\n");
    makePrefix(home + "/Games/some-game", "D:\\Gone\\");
    std::string bottle = home + "/.local/share/bottles/bottles/Games";
    writeText(bottle + "/system.reg",
              "WINE REGISTRY Version 2\n#arch=win32\n"
              "[Software\\\\ZEVUREDE6DO\\\\DE6ZE] 1\n\"installdir\"=\"C:\\\\");

    PrefixSearch search;
    search.home = home.c_str();
    search.environment = environment;
    PrefixWalk walk;
    startPrefixWalk(search, &walk);
    static PrefixFinding finding;
    std::vector<std::string> seen;
    while (nextPrefixFinding(&walk, &finding)) {
        seen.push_back(std::string(finding.prefix) + " " +
                       std::to_string(static_cast<int>(finding.registryState)) + " " +
                       finding.recordedPath + " " +
                       std::to_string(static_cast<int>(finding.mapping)) + " " + finding.exePath);
    }
    const auto state = [](SystemRegState s) { return std::to_string(static_cast<int>(s)); };
    const auto mapped = [](PrefixPathOutcome o) { return std::to_string(static_cast<int>(o)); };
    const std::vector<std::string> expected = {
        home + "/.wine " + state(SystemRegState::Readable) + " C:\\Games\\ZEVUREDE6DO\\QV6.exe " +
            mapped(PrefixPathOutcome::Mapped) + " " + home +
            "/.wine/drive_c/games/zevurede6do/QV6.exe",
        home + "/.steam/steam/steamapps/compatdata/100/pfx " + state(SystemRegState::NotARegistry) +
            "  0 ",
        home + "/Games/some-game " + state(SystemRegState::Readable) + " D:\\Gone\\QV6.exe " +
            mapped(PrefixPathOutcome::DriveMissing) + " " + home +
            "/Games/some-game/dosdevices/d:/Gone/QV6.exe",
        bottle + " " + state(SystemRegState::DamagedValue) + "  0 ",
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
