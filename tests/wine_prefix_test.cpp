// Finding prefixes where Wine, Proton, Lutris, Bottles, Heroic, PlayOnLinux and CrossOver keep
// them or record them, and the file a Windows path recorded in a prefix names. Every tree is made
// by the test under a home of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "locate/wine/launcher_records.h"
#include "locate/wine/wine_paths.h"
#include "locate/wine/wine_prefixes.h"
#include "locate/wine/wine_text.h"
#include "prefix_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// One row of the path-mapping table: the entries to build under a fresh prefix, the Windows path
// handed to mapPrefixPath, and the outcome and two output strings the call must give; both strings
// are relative to the prefix, and "" means the output must be empty.
struct MapCase {
    const char* name;
    // Made with create_directories, so the case names only the deepest folder it needs.
    std::vector<std::string> folders; // under the prefix
    std::vector<std::string> files;
    // Each target is stored verbatim by create_symlink, so a relative target such as
    // "../elsewhere" resolves from the link's own folder, and "f:" inside dosdevices names the
    // link itself and makes a loop.
    std::map<std::string, std::string> links; // under the prefix: name -> target
    const char* windowsPath;
    PrefixPathOutcome outcome;
    // The full Unix path the call writes back, spelled as the folders on disk are spelled, even
    // when the outcome is not Mapped.
    const char* unixPath; // under the prefix
    // The deepest existing folder the lookup reached before it answered or gave up; for a mapped
    // file it is the file's folder.
    const char* stoppedAt;
};

// gtest prints a parameter with PrintTo in failure messages; printing the name alone keeps a
// failing case readable instead of a dump of every field.
void PrintTo(const MapCase& c, std::ostream* out) {
    *out << c.name;
}

// Spelled in mixed case so that the other-case rows can show the result keeps the spelling found
// on disk.
const char kGameFile[] = "drive_c/Games/ZEVUREDE6DO/QV6.exe";

// Where several folders match without regard to case, an exact match wins; otherwise the first in
// byte order does. In FirstInByteOrderAmongOthers the lookup asks for "Games" and only "games" and
// "GAMES" exist: 'G' (0x47) sorts before 'g' (0x67), so "GAMES" is taken. A ".." above the drive's
// root stays at the root, and rows that are not drive paths leave both outputs empty.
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

// Empty on purpose: each row reaches the test body through GetParam.
class MapPath : public testing::TestWithParam<MapCase> {};

// Builds the row's tree inside a prefix of its own, maps the path once, and compares the outcome
// and both strings, so each row is checked in isolation.
TEST_P(MapPath, FollowsTheDriveAndMatchesFoldersWithoutRegardToCase) {
    const MapCase& c = GetParam();
    TempDir dir;
    const std::string prefix = dir.path("pfx");
    // makePrefix is called before the row's own entries so that those entries are added into a
    // prefix that already exists.
    makePrefix(prefix);
    for (const std::string& folder : c.folders)
        fs::create_directories(prefix + "/" + folder);
    // The content is only there so the file exists; the lookup is checked by name alone.
    for (const std::string& file : c.files)
        writeText(prefix + "/" + file, "MZ");
    // The link's parent folder is made first because create_symlink throws when it is missing, as
    // it would be for dosdevices/e: in a bare tree.
    for (const auto& [name, target] : c.links) {
        fs::create_directories(fs::path(prefix + "/" + name).parent_path());
        fs::create_symlink(target, prefix + "/" + name);
    }
    // Both buffers are read after every call, so the expectations below also hold for the failing
    // outcomes, where the rows still name a path and a stopping folder.
    char unixPath[kTextBufferSize];
    char stoppedAt[kTextBufferSize];
    EXPECT_EQ(mapPrefixPath(prefix.c_str(), c.windowsPath, unixPath, stoppedAt), c.outcome);
    // An empty relative path stays empty instead of becoming prefix + "/", which is what the
    // NotADrivePath rows expect.
    const auto underPrefix = [&](const char* relative) {
        return relative[0] == '\0' ? std::string() : prefix + "/" + relative;
    };
    EXPECT_EQ(std::string(unixPath), underPrefix(c.unixPath));
    EXPECT_EQ(std::string(stoppedAt), underPrefix(c.stoppedAt));
}

// gtest builds each test's name from the row's name, so row names must stay unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, MapPath, testing::ValuesIn(mapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder whose rights are removed must yield FolderUnreadable rather than be reported as
// missing.
TEST(MapPath, AFolderThatCannotBeListedIsSaidSo) {
    // Permission checks do not apply to root, so the folder would be listed and the expected
    // outcome could not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "root lists any folder; scripts/test.sh runs this unprivileged";
    TempDir dir;
    const std::string prefix = dir.path("pfx");
    makePrefix(prefix);
    fs::create_directories(prefix + "/drive_c/Games/Locked");
    // Mode 0 takes away read and search rights from Games, so its entry Locked can neither be
    // listed nor reached.
    chmod((prefix + "/drive_c/Games").c_str(), 0);
    char unixPath[kTextBufferSize];
    char stoppedAt[kTextBufferSize];
    EXPECT_EQ(mapPrefixPath(prefix.c_str(), "C:\\Games\\Locked\\QV6.exe", unixPath, stoppedAt),
              PrefixPathOutcome::FolderUnreadable);
    // Gives the rights back so the tree can be walked and removed after the test; it runs even
    // when the expectation above fails, since EXPECT does not end the test.
    chmod((prefix + "/drive_c/Games").c_str(), 0755);
}

// The Z: drive names the Unix root, so a Windows path spelling the prefix's own absolute location
// in lower case must still map onto the file as spelled on disk.
TEST(MapPath, DriveZIsTheUnixRoot) {
    TempDir dir;
    const std::string prefix = dir.path("pfx");
    makePrefix(prefix);
    writeText(prefix + "/drive_c/Games/QV6.exe", "MZ");
    // The prefix part keeps its exact spelling and only the part inside the prefix is lower case,
    // so only that part needs the case-blind match.
    std::string windowsPath = "Z:" + prefix + "/drive_c/games/qv6.exe";
    // Turns every '/' into '\\': a prefix at /t/pfx gives "Z:\\t\\pfx\\drive_c\\games\\qv6.exe".
    for (char& c : windowsPath)
        c = c == '/' ? '\\' : c;
    char unixPath[kTextBufferSize];
    char stoppedAt[kTextBufferSize];
    EXPECT_EQ(mapPrefixPath(prefix.c_str(), windowsPath.c_str(), unixPath, stoppedAt),
              PrefixPathOutcome::Mapped);
    EXPECT_EQ(std::string(unixPath), prefix + "/drive_c/Games/QV6.exe");
}

// The Windows path alone is 3 + (kTextBufferSize - 8) + 8 = kTextBufferSize + 3 characters, so the
// Unix path built from it under the prefix cannot fit the output buffer and the call must refuse
// it with TooLong instead of cutting it short.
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

// Letters match their other case in any script, including final sigma, but never a different
// letter such as an accented one; bytes that spell no character match only identical bytes.
TEST(FileNames, MatchWithoutRegardToCaseOnlyLetterForLetter) {
    EXPECT_TRUE(sameFileName("QV6.exe", "qv6.EXE"));
    EXPECT_TRUE(sameFileName("ΣΟΦΊΑ", "σοφία"));
    EXPECT_TRUE(sameFileName("ς", "Σ"));
    EXPECT_FALSE(sameFileName("QV6.exe", "QV6.ex"));
    EXPECT_FALSE(sameFileName("a", "á"));
    // Single lead bytes that start no complete character, so each equals only itself.
    EXPECT_FALSE(sameFileName("\xCE", "\xCF")); // stray bytes equal only themselves
    // A stray byte does not stop the letters around it from matching without regard to case.
    EXPECT_TRUE(sameFileName("x\xCE", "X\xCE"));
    EXPECT_FALSE(sameFileName("\xC3\x97", "\xC3\xB7")); // × and ÷ are no pair
    // Overlong forms, surrogates and values past U+10FFFF are no characters: their bytes equal
    // only themselves, never the character they would spell.
    EXPECT_FALSE(sameFileName("QV\xE0\x80\xB6.exe", "QV6.exe"));
    // Per the existing note above, these bytes are an overlong form and must not match the letter
    // they would spell.
    EXPECT_FALSE(sameFileName("\xC1\x81", "a"));
    EXPECT_FALSE(sameFileName("\xF0\x80\x80\xB6", "6"));
    // A surrogate does not match the replacement character either: it is not turned into one
    // before the comparison.
    EXPECT_FALSE(sameFileName("\xED\xA0\x80", "\xEF\xBF\xBD"));
    // Identical invalid bytes on both sides still leave the valid letters free to match in either
    // case.
    EXPECT_TRUE(sameFileName("QV\xE0\x80\xB6.exe", "qv\xE0\x80\xB6.EXE"));
    // The left bytes lie past the last code point and the right ones decode to 0x10FFFF per the
    // table below, so they stay unequal.
    EXPECT_FALSE(sameFileName("\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF"));
}

// The one decoder both readers use, byte by byte.
TEST(Utf8, TakesOnlyTheShortestFormOfACharacter) {
    // One sequence and what decodeUtf8 must give for its first character.
    struct Case {
        const char* bytes;
        uint32_t point; // of the first character, or kNotACharacter
        size_t used;    // bytes it took
    };
    // Where a literal is split, as in "\xE6" "A", the split is needed because a hex escape takes
    // every following hex digit, and 'A' is one.
    const Case cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE6\x99\x82", 0x6642, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\xB6", kNotACharacter, 1},         // overlong "6"
        {"\xE0\x80\xB6", kNotACharacter, 1},     // overlong "6"
        {"\xF0\x80\x80\xB6", kNotACharacter, 1}, // overlong "6"
        {"\xED\xA0\x80", kNotACharacter, 1},     // a surrogate
        {"\xF4\x90\x80\x80", kNotACharacter, 1}, // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", kNotACharacter, 1},
        {"\x80", kNotACharacter, 1},
        {"\xE6\x99", kNotACharacter, 1}, // cut short
        {"\xE6"
         "A",
         kNotACharacter, 1},
    };
    // pos starts at 0 and decodeUtf8 moves it past what it took; a refused sequence takes one byte
    // only, so "\xE6" "A" gives kNotACharacter with pos 1 and the caller reads 'A' next.
    for (const Case& c : cases) {
        size_t pos = 0;
        // strlen gives the length because none of the sequences contains a zero byte.
        EXPECT_EQ(decodeUtf8(c.bytes, strlen(c.bytes), &pos), c.point) << c.bytes;
        EXPECT_EQ(pos, c.used) << c.bytes;
    }
    // foldCase maps to the lower form: 'Q' gives 'q' and capital sigma (0x3A3) gives 0x3C3.
    EXPECT_EQ(foldCase('Q'), static_cast<uint32_t>('q'));
    EXPECT_EQ(foldCase(0x3A3), 0x3C3u);   // Σ
    // The Kelvin sign is left as it is rather than folded to an ASCII letter, so it never matches
    // 'k'.
    EXPECT_EQ(foldCase(0x212A), 0x212Au); // the Kelvin sign stays out of ASCII
}

// Steam's list of libraries, in the shapes it has had.
struct VdfCase {
    // A libraryfolders.vdf text and the library paths readLibraryFolders must list from it, in
    // file order.
    const char* name;
    std::string text;
    std::vector<std::string> libraries;
};

// Same reason as for MapCase: failure messages show only the row's name.
void PrintTo(const VdfCase& c, std::ostream* out) {
    *out << c.name;
}

// The older shape gives each numbered key its path directly and has other keys beside it that must
// be skipped; keys match without regard to case, a text cut off keeps the entries completed before
// the cut, and relative paths are dropped. The Garbage literal is split after "\x7f" because 'E'
// is a hex digit and would extend the escape.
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

// Empty fixture; each row arrives through GetParam.
class LibraryFolders : public testing::TestWithParam<VdfCase> {};

// The row's text is written to a real file because readLibraryFolders takes a path, not a string.
TEST_P(LibraryFolders, ListsEveryLibraryPath) {
    TempDir dir;
    writeText(dir.path("libraryfolders.vdf"), GetParam().text);
    std::vector<std::string> libraries;
    // Appends to the vector, which starts empty, so what is in it afterwards is exactly what this
    // file yielded.
    readLibraryFolders(dir.path("libraryfolders.vdf").c_str(), &libraries);
    EXPECT_EQ(libraries, GetParam().libraries);
}

// Opening a FIFO for reading normally blocks until a writer opens it, and nothing writes here; the
// reader must return with no libraries instead of hanging the test.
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

// A launcher's record as the launcher writes it, and what the finder takes from it.
struct RecordCase {
    // A launcher record, the format it is read as, and what readLauncherRecord must return:
    // whether it was read, the prefixes named, and the start of the note when it was refused.
    const char* name;
    LauncherRecord format;
    std::string text;
    bool read;
    // A leading '~' is replaced by the test's home before comparing, because the reader expands it
    // with the home it is given.
    std::vector<std::string> folders; // "~" for the home
    // Matched as a prefix of the note, so only its start needs to be spelled here.
    const char* why;                  // the start of the note, when it is not read
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

// Besides the game's object keyed by its name, the file holds top-level "version" and "explicit"
// entries that are not games; only winePrefix must be taken, and the row expects one folder.
const char kHeroicConfig[] = R"({
  "QV6": {
    "autoInstallDxvk": true,
    "winePrefix": "/mnt/games/Heroic/Prefixes/QV6",
    "wineVersion": { "bin": "/usr/bin/wine", "name": "Wine Default", "type": "wine" }
  },
  "version": "v0",
  "explicit": true
})";

// A Linux-runner game and an empty file are read but name no prefix. Sixty brackets deep is read,
// while sixty thousand are refused before any parsing goes that deep. In LutrisTooLarge the filler
// is a YAML comment, so its size alone is what refuses it. Heroic games keep their file order, "b"
// before "a", and entries with no winePrefix, like "c" and "version", add nothing.
const RecordCase recordCases[] = {
    {"LutrisPrefixOnAnotherDisk",
     LauncherRecord::LutrisGame,
     "game:\n  exe: /mnt/disk2/QV6/drive_c/Games/QV6.exe\n  prefix: /mnt/disk2/QV6\n"
     "game_slug: qv6\nname: QV6\nrunner: wine\nsystem: {}\nwine:\n  version: lutris-7.2\n",
     true,
     {"/mnt/disk2/QV6"},
     ""},
    {"LutrisPrefixUnderTheHome",
     LauncherRecord::LutrisGame,
     "game:\n  prefix: ~/Wine/QV6\n",
     true,
     {"~/Wine/QV6"},
     ""},
    {"LutrisQuotedPrefix",
     LauncherRecord::LutrisGame,
     "game: {prefix: \"/mnt/with space/QV6\"}\n",
     true,
     {"/mnt/with space/QV6"},
     ""},
    {"LutrisGameForLinux",
     LauncherRecord::LutrisGame,
     "game:\n  exe: /usr/games/qv6\nname: QV6\nrunner: linux\n",
     true,
     {},
     ""},
    {"LutrisEmpty", LauncherRecord::LutrisGame, "", true, {}, ""},
    {"LutrisDamaged",
     LauncherRecord::LutrisGame,
     "game:\n  prefix: [/mnt/disk2\n  exe: x\n",
     false,
     {},
     "is damaged YAML"},
    {"LutrisNestedPastReason",
     LauncherRecord::LutrisGame,
     std::string(60000, '['),
     false,
     {},
     "nests more than 64 levels deep"},
    {"LutrisNestedDeepButNotTooDeep",
     LauncherRecord::LutrisGame,
     "game: {prefix: /mnt/QV6, x: " + std::string(60, '[') + std::string(60, ']') + "}\n",
     true,
     {"/mnt/QV6"},
     ""},
    {"LutrisNotAMap",
     LauncherRecord::LutrisGame,
     "just some text\n",
     false,
     {},
     "is not a Lutris game file"},
    {"LutrisPrefixIsAList",
     LauncherRecord::LutrisGame,
     "game:\n  prefix: [/a, /b]\n",
     false,
     {},
     "has a prefix that is not a folder's name"},
    {"LutrisRelativePrefix",
     LauncherRecord::LutrisGame,
     "game:\n  prefix: Games/QV6\n",
     false,
     {},
     "names a prefix by a relative path"},
    {"LutrisTooLarge",
     LauncherRecord::LutrisGame,
     "game:\n  prefix: /mnt/QV6\n" + std::string(kMaxLauncherRecordBytes, '#'),
     false,
     {},
     "is over 64 KiB"},
    {"HeroicConfig",
     LauncherRecord::HeroicGameConfig,
     kHeroicConfig,
     true,
     {"/mnt/games/Heroic/Prefixes/QV6"},
     ""},
    {"HeroicTwoGamesInTheirOrder",
     LauncherRecord::HeroicGameConfig,
     R"({"b": {"winePrefix": "/z"}, "a": {"winePrefix": "~/Games/Heroic/Prefixes/default/a"},
         "c": {"wineVersion": {}}, "version": "v0"})",
     true,
     {"/z", "~/Games/Heroic/Prefixes/default/a"},
     ""},
    {"HeroicDamaged",
     LauncherRecord::HeroicGameConfig,
     R"({"QV6": {"winePrefix": "/mnt/x")",
     false,
     {},
     "is damaged JSON"},
    {"HeroicNestedPastReason",
     LauncherRecord::HeroicGameConfig,
     std::string(60000, '['),
     false,
     {},
     "nests more than 64 levels deep"},
    {"HeroicNotAnObject",
     LauncherRecord::HeroicGameConfig,
     R"(["/mnt/x"])",
     false,
     {},
     "is not a Heroic game's settings"},
    {"HeroicPrefixIsANumber",
     LauncherRecord::HeroicGameConfig,
     R"({"QV6": {"winePrefix": 7}})",
     false,
     {},
     "has a winePrefix that is not a folder's name"},
};

// Empty fixture; rows come through GetParam.
class LauncherRecords : public testing::TestWithParam<RecordCase> {};

// A separate home is passed so that "~" in a record can be seen to expand to it and to nothing
// else.
TEST_P(LauncherRecords, NameTheirPrefixesOrAreRefusedWithAReason) {
    const RecordCase& c = GetParam();
    TempDir dir;
    const std::string home = dir.path("home");
    const std::string path = dir.path("record");
    writeText(path, c.text);
    std::vector<std::string> folders;
    // Streamed with a failing expectation, so the note explains any unexpected refusal.
    char why[kTextBufferSize];
    EXPECT_EQ(readLauncherRecord(path.c_str(), c.format, home.c_str(), &folders, why), c.read)
        << why;
    std::vector<std::string> expected;
    for (const std::string& folder : c.folders)
        expected.push_back(folder[0] == '~' ? home + folder.substr(1) : folder);
    EXPECT_EQ(folders, expected);
    // rfind with start 0 succeeds only at position 0, so this checks that the note begins with
    // c.why; an empty c.why matches any note, so rows that read leave the note unchecked.
    EXPECT_EQ(std::string(why).rfind(c.why, 0), 0u) << why;
}

INSTANTIATE_TEST_SUITE_P(Files, LauncherRecords, testing::ValuesIn(recordCases),
                         [](const auto& info) { return info.param.name; });

// A pipe, a folder and a missing path in a record's place must all be refused without blocking,
// and none of them may add folders.
TEST(LauncherRecordFile, APipeOrAFolderInItsPlaceIsNotWaitedFor) {
    TempDir dir;
    const std::string pipe = dir.path("pipe.yml");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(dir.path("folder.json"));
    std::vector<std::string> folders;
    char why[kTextBufferSize];
    // "/h" is never used, since nothing is read from a record that is refused.
    EXPECT_FALSE(readLauncherRecord(pipe.c_str(), LauncherRecord::LutrisGame, "/h", &folders, why));
    EXPECT_STREQ(why, "is not a file");
    // Only the refusal is checked for the folder; its note is not.
    EXPECT_FALSE(readLauncherRecord(dir.path("folder.json").c_str(),
                                    LauncherRecord::HeroicGameConfig, "/h", &folders, why));
    EXPECT_FALSE(readLauncherRecord(dir.path("gone.json").c_str(), LauncherRecord::HeroicGameConfig,
                                    "/h", &folders, why));
    EXPECT_STREQ(why, "cannot be read");
    // The one vector collected across all three calls, so no call added anything.
    EXPECT_TRUE(folders.empty());
}

// A home with a prefix in every kind of place, and the environment that goes with it.
class PrefixPlaces : public testing::Test {
  protected:
    // A new tree per test, since gtest builds a fresh fixture object for each test.
    TempDir dir;
    std::string home = dir.path("home");
    std::string other = dir.path("other");
    // A prefix outside the home that three launcher records name, each in a different spelling.
    std::string otherDisk = other + "/disk2/QV6";
    // Static because environment and note are passed as plain function pointers, which carry no
    // fixture object; they can reach test state only through statics.
    static std::string winePrefix;
    // Each entry is the record's path, a space and the refusal note, in the order the search
    // reported them.
    static std::vector<std::string> notes;

    static void note(const char* record, const char* why) {
        notes.push_back(std::string(record) + " " + why);
    }

    // Answers only WINEPREFIX, and only while winePrefix is not empty; every other name reads as
    // unset.
    static const char* environment(const char* name) {
        return std::string(name) == "WINEPREFIX" && !winePrefix.empty() ? winePrefix.c_str()
                                                                        : nullptr;
    }

    // Builds one tree with a prefix in each place the search looks, plus decoys: a Steam game with
    // no pfx yet, a folder without a prefix, a record with the wrong extension, and records that
    // are damaged or name no prefix.
    void SetUp() override {
        // Set again for every test because the static outlives each fixture and
        // WithoutAHomeOnlyTheVariableIsLeft clears it.
        winePrefix = other + "/from-variable";
        makePrefix(winePrefix);
        makePrefix(home + "/.wine");
        const std::string steam = home + "/.local/share/Steam";
        makePrefix(steam + "/steamapps/compatdata/200/pfx");
        makePrefix(steam + "/steamapps/compatdata/100/pfx");
        // A compatdata folder without pfx must not be listed.
        fs::create_directories(steam + "/steamapps/compatdata/300"); // not started yet: no pfx
        fs::create_directories(home + "/.steam");
        // ~/.steam/steam leads to ~/.local/share/Steam, so both Steam places in the table reach
        // the same prefixes; each must appear once, spelled by the place searched first.
        fs::create_symlink(steam, home + "/.steam/steam");
        // The list names the Steam folder itself again besides the second library, so its prefixes
        // are reached a third time.
        writeText(steam + "/steamapps/libraryfolders.vdf",
                  libraryFoldersVdf({steam, other + "/SteamLibrary"}));
        makePrefix(other + "/SteamLibrary/steamapps/compatdata/400/pfx");
        makePrefix(home + "/Games/some-game");
        // Holds a folder but no prefix, so it must not be listed.
        fs::create_directories(home + "/Games/native-game/bin");
        makePrefix(home + "/.local/share/bottles/bottles/Games");
        makePrefix(home + "/.var/app/com.usebottles.bottles/data/bottles/bottles/Flat");

        // Launchers' records: a prefix on another disk named by three of them, folders outside
        // ~/Games, Proton-type prefixes with their registry in pfx/, and damaged records.
        const std::string lutris = home + "/.local/share/lutris/games/";
        makePrefix(otherDisk);
        // Names otherDisk by its plain absolute path.
        writeText(lutris + "qv6-1700000000.yml", "game:\n  prefix: " + otherDisk + "\nname: QV6\n");
        // An unclosed '[' makes this record damaged YAML, which must be noted and skipped.
        writeText(lutris + "damaged.yml", "game:\n  prefix: [" + otherDisk + "\n");
        // A Linux game names no prefix; it is read and adds nothing.
        writeText(lutris + "linux-game.yml", "game:\n  exe: /usr/games/x\nrunner: linux\n");
        // Not a .yml file, so its prefix, which does exist, must not be listed.
        writeText(lutris + "notes.txt", "game:\n  prefix: " + home + "/not-a-record\n");
        makePrefix(home + "/not-a-record");
        makePrefix(home + "/wine-prefixes/old-lutris");
        // Names its prefix through "~", which must expand to this home.
        writeText(home + "/.config/lutris/games/old.yml",
                  "game:\n  prefix: ~/wine-prefixes/old-lutris\n");
        const std::string flatLutris = home + "/.var/app/net.lutris.Lutris/data/lutris/games/";
        makePrefix(home + "/wine-prefixes/flat-lutris");
        writeText(flatLutris + "a.yml",
                  "game:\n  prefix: " + home + "/wine-prefixes/flat-lutris\n");
        // The trailing slash still names otherDisk, which is already listed and must not appear
        // twice.
        writeText(flatLutris + "b.yml", "game:\n  prefix: " + otherDisk + "/\n");
        const std::string heroic = home + "/.config/heroic/GamesConfig/";
        // The record names other + "/Heroic/QV6", while the prefix sits in its pfx folder; the
        // expected list shows the pfx path.
        makePrefix(other + "/Heroic/QV6/pfx");
        writeText(heroic + "QV6.json", "{\"QV6\": {\"winePrefix\": \"" + other +
                                           "/Heroic/QV6\", \"wineVersion\": {\"type\": "
                                           "\"proton\"}}, \"version\": \"v0\"}");
        // Cut off after the key, so this is damaged JSON and must be noted.
        writeText(heroic + "broken.json", "{\"QV6\": {\"winePrefix\": ");
        // other + "/disk2/QV6/../QV6" comes back to otherDisk, so this record names it a third
        // time.
        writeText(heroic + "same.json",
                  "{\"Same\": {\"winePrefix\": \"" + otherDisk + "/../QV6\"}}");
        const std::string heroicDefault = home + "/Games/Heroic/Prefixes/default/";
        makePrefix(heroicDefault + "Flat");
        // The Flatpak's record names the Flat prefix before the default folder is searched, so the
        // prefix is listed at the record's turn and not again by the folder.
        writeText(home + "/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/f.json",
                  "{\"Flat\": {\"winePrefix\": \"~/Games/Heroic/Prefixes/default/Flat\"}}");
        // Found only by searching the default folder, in its Proton-style pfx.
        makePrefix(heroicDefault + "Other/pfx");
        makePrefix(home + "/.PlayOnLinux/wineprefix/QV6");
        makePrefix(home + "/.cxoffice/QV6");
    }

    // Runs one full search; notes are cleared first so they hold only what this search reported.
    std::vector<std::string> listed(const char* onlyPrefix = nullptr, bool withHome = true) {
        PrefixSearch search;
        search.onlyPrefix = onlyPrefix;
        search.home = withHome ? home.c_str() : nullptr;
        search.environment = environment;
        search.noteDamagedRecord = note;
        notes.clear();
        std::vector<std::string> prefixes;
        listPrefixes(search, &prefixes);
        return prefixes;
    }
};

// The statics need a definition outside the class, since they are declared without inline.
std::string PrefixPlaces::winePrefix;
std::vector<std::string> PrefixPlaces::notes;

TEST_F(PrefixPlaces, AreSearchedInTheTablesOrderEachPrefixOnce) {
    // Steam's prefixes are expected under the ~/.steam/steam spelling, the Steam place searched
    // first.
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
        // Named again by the Flatpak's b.yml and by Heroic's same.json.
        otherDisk,
        home + "/wine-prefixes/old-lutris",
        home + "/wine-prefixes/flat-lutris",
        other + "/Heroic/QV6/pfx",
        // Named by the Flatpak's record before its folder is searched.
        home + "/Games/Heroic/Prefixes/default/Flat",
        home + "/Games/Heroic/Prefixes/default/Other/pfx",
        home + "/.PlayOnLinux/wineprefix/QV6",
        home + "/.cxoffice/QV6",
    };
    // Order follows the table of places, and each prefix appears once however many places or
    // records reach it.
    EXPECT_EQ(listed(), expected);
    // Only the two damaged records are noted, in search order; the Linux game and notes.txt are
    // not.
    const std::vector<std::string> damaged = {
        home + "/.local/share/lutris/games/damaged.yml is damaged YAML",
        home + "/.config/heroic/GamesConfig/broken.json is damaged JSON",
    };
    // Stops before the loop if the counts differ, so damaged[i] is never read past its end.
    ASSERT_EQ(notes.size(), damaged.size());
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].rfind(damaged[i], 0), 0u) << notes[i];
}

// Every launcher's place with the game recorded in its prefix: the walk finds each, in order.
TEST_F(PrefixPlaces, TheWalkFindsTheGameInEveryLaunchersPrefix) {
    // The launchers' prefixes in the order listPrefixes gives them; only these are given the game,
    // so only they must produce findings.
    const std::vector<std::string> launchers = {
        otherDisk,
        home + "/wine-prefixes/old-lutris",
        home + "/wine-prefixes/flat-lutris",
        other + "/Heroic/QV6/pfx",
        home + "/Games/Heroic/Prefixes/default/Flat",
        home + "/Games/Heroic/Prefixes/default/Other/pfx",
        home + "/.PlayOnLinux/wineprefix/QV6",
        home + "/.cxoffice/QV6",
    };
    // Gives each launcher prefix a registry that records C:\\Games\\QV6\\; the expectations below
    // show the finding carries that folder with QV6.exe appended.
    for (const std::string& prefix : launchers)
        makePrefix(prefix, "C:\\Games\\QV6\\");
    // No environment is set here, so WINEPREFIX is not consulted.
    PrefixSearch search;
    search.home = home.c_str();
    search.noteDamagedRecord = note;
    PrefixWalk walk;
    startPrefixWalk(search, &walk);
    static PrefixFinding finding;
    std::vector<std::string> found;
    // Each call fills the one finding and returns false once no prefix is left; prefixes that
    // record nothing, such as ~/.wine here, give no finding.
    while (nextPrefixFinding(&walk, &finding)) {
        EXPECT_EQ(finding.registryState, SystemRegState::Readable) << finding.prefix;
        EXPECT_STREQ(finding.recordedPath, "C:\\Games\\QV6\\QV6.exe");
        // The mapped path is the recorded one under the prefix's drive_c, spelled as on disk.
        EXPECT_EQ(std::string(finding.exePath),
                  std::string(finding.prefix) + "/drive_c/Games/QV6/QV6.exe");
        found.push_back(finding.prefix);
    }
    EXPECT_EQ(found, launchers);
}

// A library that the list names thousands of times is searched once.
TEST_F(PrefixPlaces, ALibraryListedManyTimesIsSearchedOnce) {
    // Five thousand copies of one library, the Steam folder again, and a spelling with a doubled
    // and a trailing slash must all collapse to one search of each folder.
    const std::string steam = home + "/.local/share/Steam";
    std::vector<std::string> libraries(5000, other + "/SteamLibrary");
    libraries.push_back(steam);
    libraries.push_back(other + "//SteamLibrary/");
    writeText(steam + "/steamapps/libraryfolders.vdf", libraryFoldersVdf(libraries));
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> prefixes = listed();
    // A bound of two seconds catches a search that goes over the same library once per listing.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // The one prefix in that library must appear exactly once.
    EXPECT_EQ(std::count(prefixes.begin(), prefixes.end(),
                         other + "/SteamLibrary/steamapps/compatdata/400/pfx"),
              1);
}

// Every other place lies under the home; with no home only $WINEPREFIX is left, and with that
// empty too nothing is.
TEST_F(PrefixPlaces, WithoutAHomeOnlyTheVariableIsLeft) {
    EXPECT_EQ(listed(nullptr, false), std::vector<std::string>{other + "/from-variable"});
    winePrefix.clear();
    EXPECT_TRUE(listed(nullptr, false).empty());
}

// With onlyPrefix set, the search checks that folder alone: a prefix gives just itself and a
// folder that is no prefix gives nothing.
TEST_F(PrefixPlaces, AGivenPrefixIsTheOnlyOne) {
    const std::string only = home + "/Games/some-game";
    EXPECT_EQ(listed(only.c_str()), std::vector<std::string>{only});
    EXPECT_TRUE(listed((home + "/Games/native-game").c_str()).empty());
    EXPECT_TRUE(isWinePrefix(only.c_str()));
    EXPECT_FALSE(isWinePrefix((home + "/Games/native-game").c_str()));
    // A path that does not exist is not a prefix either.
    EXPECT_FALSE(isWinePrefix((home + "/nothing").c_str()));
}

// Each entry of prefixPlaces is described in the same text the help shows, first the fixed places
// and, at the end, the launchers' eight.
TEST_F(PrefixPlaces, TheTableReadsAsTheHelpShowsIt) {
    std::vector<std::string> shown;
    char text[kTextBufferSize];
    for (size_t i = 0; i < prefixPlaceCount; ++i) {
        describePrefixPlace(prefixPlaces[i], text);
        shown.push_back(text);
    }
    // Guards the four fixed indexes read below.
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(shown[0], "$WINEPREFIX");
    EXPECT_EQ(shown[1], "~/.wine");
    EXPECT_EQ(shown[2], "~/.steam/steam/steamapps/compatdata/*/pfx (Proton)");
    EXPECT_EQ(shown[3], "~/.local/share/Steam/steamapps/compatdata/*/pfx (Proton)");
    // The launchers' records and folders come after the places searched before them.
    const std::vector<std::string> launchers(shown.end() - 8, shown.end());
    const std::vector<std::string> expected = {
        "~/.local/share/lutris/games/*.yml (prefixes Lutris names)",
        "~/.config/lutris/games/*.yml (prefixes older Lutris names)",
        "~/.var/app/net.lutris.Lutris/data/lutris/games/*.yml (prefixes Lutris names, "
        "Flatpak)",
        "~/.config/heroic/GamesConfig/*.json (prefixes Heroic names)",
        "~/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/*.json (prefixes "
        "Heroic names, Flatpak)",
        "~/Games/Heroic/Prefixes/default/* (Heroic)",
        "~/.PlayOnLinux/wineprefix/* (PlayOnLinux)",
        "~/.cxoffice/* (CrossOver)",
    };
    EXPECT_EQ(launchers, expected);
}

// The walk: the lookup in each prefix in turn, and what stopped a prefix from answering.
TEST_F(PrefixPlaces, TheWalkGivesEveryRecordedInstallationAndEveryUnusableRegistry) {
    // ~/.wine records the game's folder in capitals while the file is written in lower case, so
    // the finding must give the lowercase path found on disk.
    makePrefix(home + "/.wine", "C:\\Games\\ZEVUREDE6DO\\");
    writeText(home + "/.wine/drive_c/games/zevurede6do/QV6.exe", "MZ");
    // Steam's prefix 100 gets a system.reg that is no registry at all, so its finding reports that
    // state with an empty recorded path and no drive. The literal is split after "\x7f" so 'E'
    // does not extend the escape.
    writeText(home + "/.local/share/Steam/steamapps/compatdata/100/pfx/system.reg",
              "\x7f"
              "ELF garbage\n");
    // The recorded drive D has no dosdevices entry, so the mapping stops at dosdevices/d: with
    // DriveMissing and still reports drive D.
    makePrefix(home + "/Games/some-game", "D:\\Gone\\");
    std::string bottle = home + "/.local/share/bottles/bottles/Games";
    // The registry is cut off inside the installdir value, so this bottle reports DamagedValue
    // rather than a path.
    writeText(bottle + "/system.reg",
              "WINE REGISTRY Version 2\n#arch=win32\n"
              "[Software\\\\ZEVUREDE6DO\\\\DE6ZE] 1\n\"installdir\"=\"C:\\\\");

    PrefixSearch search;
    search.home = home.c_str();
    search.environment = environment;
    search.noteDamagedRecord = note;
    PrefixWalk walk;
    startPrefixWalk(search, &walk);
    static PrefixFinding finding;
    std::vector<std::string> seen;
    while (nextPrefixFinding(&walk, &finding)) {
        // One line per finding: prefix, registry state and mapping as numbers, recorded path,
        // mapped path and drive letter; the unanswered findings print empty strings and a mapping
        // of 0.
        seen.push_back(
            std::string(finding.prefix) + " " +
            std::to_string(static_cast<int>(finding.registryState)) + " " + finding.recordedPath +
            " " + std::to_string(static_cast<int>(finding.mapping)) + " " + finding.exePath +
            " drive " + (finding.driveLetter != 0 ? std::string(1, finding.driveLetter) : "none"));
    }
    // The states are compared as numbers because that is how the seen lines print them.
    const auto state = [](SystemRegState s) { return std::to_string(static_cast<int>(s)); };
    const auto mapped = [](PrefixPathOutcome o) { return std::to_string(static_cast<int>(o)); };
    // Findings arrive in the table's order, and only for prefixes that record the game or whose
    // registry could not be used; the WINEPREFIX prefix, Steam's prefix 200 and the rest record
    // nothing and are absent.
    const std::vector<std::string> expected = {
        home + "/.wine " + state(SystemRegState::Readable) + " C:\\Games\\ZEVUREDE6DO\\QV6.exe " +
            mapped(PrefixPathOutcome::Mapped) + " " + home +
            "/.wine/drive_c/games/zevurede6do/QV6.exe drive C",
        home + "/.steam/steam/steamapps/compatdata/100/pfx " + state(SystemRegState::NotARegistry) +
            "  0  drive none",
        home + "/Games/some-game " + state(SystemRegState::Readable) + " D:\\Gone\\QV6.exe " +
            mapped(PrefixPathOutcome::DriveMissing) + " " + home +
            "/Games/some-game/dosdevices/d:/Gone/QV6.exe drive D",
        bottle + " " + state(SystemRegState::DamagedValue) + "  0  drive none",
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
