// The registry read from a Wine prefix's system.reg, through the lookup the window uses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "locate/candidates.h"
#include "locate/wine/registry_wine.h"
#include "prefix_support.h"
#include "test_support.h"
#include "ui/installer_view.h"

namespace {

const std::string kTop = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
const std::string k64 = kTop + "#arch=win64\n\n";
const std::string k32 = kTop + "#arch=win32\n\n";
// Where a 32-bit program's key lies in a 64-bit prefix, and in a 32-bit one.
const std::string kKey64 =
    "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE] 1797095397\n#time=1dd8a5b9d350400\n";
const std::string kKey32 = "[Software\\\\ZEVUREDE6DO\\\\DE6ZE] 1797095397\n#time=1dd8a5b9d350400\n";
const std::string kOther = "\n[System\\\\Setup] 1797095386\n#time=1dd8a5b968cf55e\n"
                           "\"SystemSetupInProgress\"=dword:00000000\n";
const std::string kGames = "\"installdir\"=\"C:\\\\Games\\\\ZEVUREDE6DO\\\\\"\n";

struct RegCase {
    const char* name;
    std::string file;
    bool found;
    std::string path; // what the lookup makes of it
    SystemRegState state;
};

void PrintTo(const RegCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kFound = "C:\\Games\\ZEVUREDE6DO\\QV6.exe";

// Text with NUL bytes in it, taken whole.
template <size_t N> std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}
const SystemRegState kReadable = SystemRegState::Readable;
const SystemRegState kDamaged = SystemRegState::DamagedValue;

const RegCase regCases[] = {
    // The two places a 32-bit program reads, and each one in the wrong kind of prefix.
    {"Prefix64", k64 + kKey64 + kGames + kOther, true, kFound, kReadable},
    {"Prefix32", k32 + kKey32 + kGames + kOther, true, kFound, kReadable},
    {"Only64BitViewIn64BitPrefix", k64 + kKey32 + kGames, false, "", kReadable},
    {"Wow64NodeIn32BitPrefix", k32 + kKey64 + kGames, false, "", kReadable},
    // Before Wine wrote the architecture down, the 32-bit view's node tells a 64-bit prefix.
    {"NoArchLineWithWow64Node",
     kTop + "[Software\\\\Wow6432Node\\\\Microsoft] 1\n" + kKey64 + kGames, true, kFound,
     kReadable},
    {"NoArchLineWithoutWow64Node", kTop + kKey32 + kGames, true, kFound, kReadable},
    // Wrong keys and names.
    {"ParentKey", k64 + "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO] 1\n" + kGames, false, "",
     kReadable},
    {"LongerKey", k64 + "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE2] 1\n" + kGames, false,
     "", kReadable},
    {"ValueInTheNextKey", k64 + kKey64 + "\"other\"=\"x\"\n" + kOther + kGames, false, "",
     kReadable},
    {"OtherValueName", k64 + kKey64 + "\"installdir2\"=\"C:\\\\X\\\\\"\n", false, "", kReadable},
    {"DefaultValueOnly", k64 + kKey64 + "@=\"C:\\\\X\\\\\"\n", false, "", kReadable},
    {"KeyInOtherCase", k64 + "[software\\\\wow6432node\\\\zevurede6do\\\\de6ze] 1\n" + kGames, true,
     kFound, kReadable},
    {"ValueNameInOtherCase", k64 + kKey64 + "\"InstallDir\"=\"C:\\\\Games\\\\ZEVUREDE6DO\\\\\"\n",
     true, kFound, kReadable},
    {"EscapedValueName", k64 + kKey64 + "\"install\\x64ir\"=\"C:\\\\G\\\\\"\n", true,
     "C:\\G\\QV6.exe", kReadable},
    {"KeyWithoutTime", k64 + "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE]\n" + kGames, true,
     kFound, kReadable},
    {"WindowsLineEnds",
     "WINE REGISTRY Version 2\r\n#arch=win64\r\n\r\n"
     "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE] 1\r\n"
     "\"installdir\"=\"C:\\\\Games\\\\ZEVUREDE6DO\\\\\"\r\n",
     true, kFound, kReadable},
    {"SpacesAroundEquals", k64 + kKey64 + "\"installdir\" = \"C:\\\\G\\\\\"\n", true,
     "C:\\G\\QV6.exe", kReadable},
    // Escapes: quotes, backslashes, UTF-16 units in hex (Wine writes as few digits as it can
    // when no hex digit follows), a surrogate pair, a lone surrogate, octal and C escapes.
    {"QuoteAndBackslash", k64 + kKey64 + "\"installdir\"=\"C:\\\\A \\\"q\\\"\\\\\"\n", true,
     "C:\\A \"q\"\\QV6.exe", kReadable},
    {"HexUnits", k64 + kKey64 + "\"installdir\"=\"C:\\\\Zeit-\\x3b1\\x3b2-\\x65f6\\x95f4\\\\\"\n",
     true, "C:\\Zeit-\xCE\xB1\xCE\xB2-\xE6\x97\xB6\xE9\x97\xB4\\QV6.exe", kReadable},
    {"FourDigitsBeforeAHexLetter", k64 + kKey64 + "\"installdir\"=\"C:\\\\\\x00e9a\\\\\"\n", true,
     "C:\\\xC3\xA9"
     "a\\QV6.exe",
     kReadable},
    {"ShortHexUnit", k64 + kKey64 + "\"installdir\"=\"C:\\\\\\xe9\\\\\"\n", true,
     "C:\\\xC3\xA9\\QV6.exe", kReadable},
    {"SurrogatePair", k64 + kKey64 + "\"installdir\"=\"C:\\\\\\xd83d\\xde00\\\\\"\n", true,
     "C:\\\xF0\x9F\x98\x80\\QV6.exe", kReadable},
    {"LoneSurrogate", k64 + kKey64 + "\"installdir\"=\"C:\\\\\\xd83d\\\\\"\n", true,
     "C:\\\xEF\xBF\xBD\\QV6.exe", kReadable},
    {"OctalAndTab", k64 + kKey64 + "\"installdir\"=\"C:\\\\\\101\\tB\\\\\"\n", true,
     "C:\\A\tB\\QV6.exe", kReadable},
    {"XWithoutDigits", k64 + kKey64 + "\"installdir\"=\"C:\\\\\\xyz\\\\\"\n", true,
     "C:\\xyz\\QV6.exe", kReadable},
    {"RawUtf8", k64 + kKey64 + "\"installdir\"=\"C:\\\\\xCE\xB1\\\\\"\n", true,
     "C:\\\xCE\xB1\\QV6.exe", kReadable},
    // The other shapes a value takes.
    {"StrColon", k64 + kKey64 + "\"installdir\"=str:\"C:\\\\G\\\\\"\n", true, "C:\\G\\QV6.exe",
     kReadable},
    {"ExpandString", k64 + kKey64 + "\"installdir\"=str(2):\"C:\\\\G\\\\\"\n", true,
     "C:\\G\\QV6.exe", kReadable},
    {"MultiStringUsesTheFirst",
     k64 + kKey64 + "\"installdir\"=str(7):\"C:\\\\G\\\\\\0D:\\\\\\0\"\n", true, "C:\\G\\QV6.exe",
     kReadable},
    {"HexExpandString",
     k64 + kKey64 + "\"installdir\"=hex(2):43,00,3a,00,5c,00,47,00,5c,00,00,00\n", true,
     "C:\\G\\QV6.exe", kReadable},
    {"HexStringWithOddByte", k64 + kKey64 + "\"installdir\"=hex(1):43,00,3a,00,5c,00,41\n", true,
     "C:\\QV6.exe", kReadable},
    {"HexStringNonAscii",
     k64 + kKey64 + "\"installdir\"=hex(1):43,00,3a,00,5c,00,b1,03,5c,00,00,00\n", true,
     "C:\\\xCE\xB1\\QV6.exe", kReadable},
    {"BinaryIsRawBytes", k64 + kKey64 + "\"installdir\"=hex:43,3a,5c,ce,b1,5c,00\n", true,
     "C:\\\xCE\xB1\\QV6.exe", kReadable},
    {"BinaryWithoutNul", k64 + kKey64 + "\"installdir\"=hex:43,3a,5c\n", true, "C:\\QV6.exe",
     kReadable},
    {"Dword", k64 + kKey64 + "\"installdir\"=dword:00005c43\n", true, "C\\QV6.exe", kReadable},
    {"ContinuationLines",
     k64 + kKey64 + "\"installdir\"=hex(2):43,00,3a,00,\\\n  5c,00,47,00,\\\n  5c,00,00,00\n", true,
     "C:\\G\\QV6.exe", kReadable},
    {"EmptyString", k64 + kKey64 + "\"installdir\"=\"\"\n", true, "QV6.exe", kReadable},
    // Given twice: the last that reads counts, as when Wine loads the file.
    {"LastOfTwoValues", k64 + kKey64 + "\"installdir\"=\"C:\\\\A\\\\\"\n" + kGames, true, kFound,
     kReadable},
    {"KeyGivenTwice", k64 + kKey64 + "\"installdir\"=\"C:\\\\A\\\\\"\n" + kOther + kKey64 + kGames,
     true, kFound, kReadable},
    {"DamagedLastKeepsTheFirst", k64 + kKey64 + kGames + "\"installdir\"=\"C:\\\\B\n", true, kFound,
     kReadable},
    // Too long for the lookup's buffer: passed over, as the window passes it over.
    {"LongerThanTheBuffer",
     k64 + kKey64 + "\"installdir\"=\"" + std::string(kTextBufferSize, 'd') + "\"\n", false, "",
     kReadable},
    // Damage: cut short, unknown shapes, stray bytes.
    {"CutInsideTheString", k64 + kKey64 + "\"installdir\"=\"C:\\\\Gam", false, "", kDamaged},
    {"CutAfterTheKey", k64 + kKey64, false, "", kReadable},
    {"CutInsideTheKeyLine", k64 + "[Software\\\\Wow6432Node\\\\ZEVU", false, "", kReadable},
    {"CutAtAContinuation", k64 + kKey64 + "\"installdir\"=hex(2):43,00,3a,00,\\\n", false, "",
     kDamaged},
    {"CutAfterABackslash", k64 + kKey64 + "\"installdir\"=\"C:\\\\Games\\", false, "", kDamaged},
    {"JunkAfterHex", k64 + kKey64 + "\"installdir\"=hex:43,3a,zz\n", false, "", kDamaged},
    {"HexByteTooWide", k64 + kKey64 + "\"installdir\"=hex:433,3a\n", false, "", kDamaged},
    {"UnknownType", k64 + kKey64 + "\"installdir\"=foo:\"C:\\\\\"\n", false, "", kDamaged},
    {"NoEquals", k64 + kKey64 + "\"installdir\" \"C:\\\\\"\n", false, "", kDamaged},
    {"RawControlByte", k64 + kKey64 + "\"installdir\"=\"C:\\\\\x01\\\\\"\n", false, "", kDamaged},
    {"MalformedUtf8", k64 + kKey64 + "\"installdir\"=\"C:\\\\\xCE\\\\\"\n", false, "", kDamaged},
    {"NulByte", k64 + kKey64 + bytes("\"installdir\"=\"C:\\\\\0\\\\\"\n"), false, "", kDamaged},
    {"LineOver64KiB",
     k64 + kKey64 + "\"installdir\"=hex:" +
         [] {
             std::string bytes;
             for (int i = 0; i < 30000; ++i)
                 bytes += "41,";
             return bytes + "00\n";
         }(),
     false, "", kDamaged},
    {"Empty", "", false, "", SystemRegState::NotARegistry},
    {"Garbage",
     bytes("\x7f"
           "ELF\x02\x01\x01\0\0\0\0\xff\xfe[Software]\n"),
     false, "", SystemRegState::NotARegistry},
    {"UserRegistryExport", "Windows Registry Editor Version 5.00\n\n" + kKey32 + kGames, false, "",
     SystemRegState::NotARegistry},
    {"GarbageAfterTheHeader", k64 + bytes("\xff\xfe\0\x01[\\\\\x80\n\"\"=\n[\n") + kKey64 + kGames,
     true, kFound, kReadable},
    // Headers that spell the key with escapes are decoded, not told apart by their bytes.
    {"HexEscapeInTheKey",
     k64 + "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6Z\\x45] 1\n" + kGames, true, kFound,
     kReadable},
    {"OctalEscapeInTheKey",
     k64 + "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6Z\\105] 1\n" + kGames, true, kFound,
     kReadable},
    {"EscapedNodeWithoutArchLine",
     kTop + "[Software\\\\\\x57ow6432Node\\\\Microsoft] 1\n" + kKey64 + kGames, true, kFound,
     kReadable},
    {"AccentedKeyIsAnother",
     k64 + "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6Z\xC3\x89] 1\n" + kGames, false, "",
     kReadable},
    {"OverlongLetterInTheKey",
     k64 + "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6Z\xC1\x85] 1\n" + kGames, false, "",
     kReadable},
    {"OverlongDigitInTheValue", k64 + kKey64 + "\"installdir\"=\"C:\\\\QV\xE0\x80\xB6\\\\\"\n",
     false, "", kDamaged},
    {"SurrogateSpelledInUtf8", k64 + kKey64 + "\"installdir\"=\"C:\\\\\xED\xA0\x80\\\\\"\n", false,
     "", kDamaged},
    {"PastTheLastCodePoint", k64 + kKey64 + "\"installdir\"=\"C:\\\\\xF4\x90\x80\x80\\\\\"\n",
     false, "", kDamaged},
    // A key's section is kept small whatever the file gives it.
    {"ThousandsOfBlankLinesInTheKey", k64 + kKey64 + kGames + std::string(200000, '\n') + kOther,
     true, kFound, kReadable},
    {"KeyWithMoreThan256KiBOfValues",
     k64 + kKey64 + kGames +
         [] {
             std::string values;
             for (int i = 0; i < 3000; ++i)
                 values += "\"v" + std::to_string(i) + "\"=\"" + std::string(100, 'x') + "\"\n";
             return values;
         }(),
     false, "", kDamaged},
};

class WineRegistryFile : public testing::TestWithParam<RegCase> {
  protected:
    TempDir dir;
    std::string path = dir.path("system.reg");

    void write(const std::string& text) {
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }

    // The lookup as the window runs it, reading this file.
    bool lookup(std::string* found) {
        useRegistry(&wineRegistry);
        char buffer[kTextBufferSize] = {};
        const bool result = lookupInstallPath("DE6ZE", "QV6.exe", buffer);
        *found = buffer;
        return result;
    }
};

// With and without telling headers apart by their raw bytes: the answer is the same.
TEST_P(WineRegistryFile, GivesWhatA32BitProgramInThePrefixReads) {
    const RegCase& c = GetParam();
    write(c.file);
    for (const bool rawFilter : {true, false}) {
        SCOPED_TRACE(rawFilter ? "raw header filter" : "every header decoded");
        useRawHeaderFilter(rawFilter);
        useSystemReg(path.c_str());
        std::string found;
        EXPECT_EQ(lookup(&found), c.found);
        if (c.found) {
            EXPECT_EQ(found, c.path);
        }
        EXPECT_EQ(systemRegState(), c.state);
    }
    useRawHeaderFilter(true);
}

INSTANTIATE_TEST_SUITE_P(Snippets, WineRegistryFile, testing::ValuesIn(regCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineRegistryFile, AMissingFileIsNoPrefix) {
    EXPECT_EQ(useSystemReg(path.c_str()), SystemRegState::Missing);
    std::string found;
    EXPECT_FALSE(lookup(&found));
}

TEST_F(WineRegistryFile, AFolderOrAPipeIsNoFile) {
    std::filesystem::create_directory(path);
    EXPECT_EQ(useSystemReg(path.c_str()), SystemRegState::NotAFile);
    std::filesystem::remove(path);
    // A pipe with no writer: opening it must not wait for one.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(useSystemReg(path.c_str()), SystemRegState::NotAFile);
}

TEST_F(WineRegistryFile, A100MiBFileIsRefusedUnread) {
    write(k64 + kKey64 + kGames);
    std::filesystem::resize_file(path, 100LL * 1024 * 1024);
    EXPECT_EQ(useSystemReg(path.c_str()), SystemRegState::TooLarge);
    std::string found;
    EXPECT_FALSE(lookup(&found));
}

TEST_F(WineRegistryFile, AFileOfExactlyTheLimitIsRead) {
    // One long filler value, and the game's key at the very end.
    const std::string head = k64 + "[Software\\\\Filler] 1\n\"x\"=\"";
    const std::string tail = "\"\n" + kKey64 + kGames;
    write(head + std::string(kMaxSystemRegBytes - head.size() - tail.size(), 'f') + tail);
    ASSERT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kMaxSystemRegBytes));
    EXPECT_EQ(useSystemReg(path.c_str()), SystemRegState::Readable);
    std::string found;
    EXPECT_TRUE(lookup(&found));
    EXPECT_EQ(found, kFound);
}

TEST_F(WineRegistryFile, AFileThatCannotBeOpenedIsUnreadable) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any file; scripts/test.sh runs this unprivileged";
    write(k64 + kKey64 + kGames);
    chmod(path.c_str(), 0);
    EXPECT_EQ(useSystemReg(path.c_str()), SystemRegState::Unreadable);
    std::string found;
    EXPECT_FALSE(lookup(&found));
}

// The reader passes over the lines between headers by looking for '[' alone, 256 KiB at a time:
// a header is found wherever it falls against those reads, and a '[' inside a value, even one
// that spells the game's key and starts a read, is no header.
TEST_F(WineRegistryFile, HeadersAreFoundWhereverTheyFallAgainstTheReads) {
    constexpr size_t kRead = 256 * 1024;
    const std::string fakeKey = "[Software\\\\Wow6432Node\\\\ZEVUREDE6DO\\\\DE6ZE] 1";
    for (const long shift : {-2L, -1L, 0L, 1L, 2L}) {
        SCOPED_TRACE(shift);
        // A filler value that ends where the game's key then starts: at the read's edge, shifted.
        const std::string head = k64 + "[Software\\\\Filler] 1\n\"x\"=\"";
        const size_t fill = kRead - head.size() - 2 + shift;
        write(head + std::string(fill, 'f') + "\"\n" + kKey64 + kGames);
        useSystemReg(path.c_str());
        std::string found;
        EXPECT_TRUE(lookup(&found));
        EXPECT_EQ(found, kFound);

        // The same spot taken by a '[' inside a value that spells the key: not a header.
        const std::string value = head + std::string(kRead - head.size() + shift, 'f');
        write(value + fakeKey + "\"\n" + kGames);
        useSystemReg(path.c_str());
        EXPECT_FALSE(lookup(&found));
        EXPECT_EQ(systemRegState(), SystemRegState::Readable);
    }
}

// The lookup reads on from the check of the first line: the file checked is the file read,
// once, even when another takes its name in between.
TEST_F(WineRegistryFile, TheFirstLookupReadsTheFileThatWasChecked) {
    write(k64 + kKey64 + kGames);
    ASSERT_EQ(useSystemReg(path.c_str()), SystemRegState::Readable);
    const std::string other = dir.path("other.reg");
    writeText(other, k64 + kKey64 + "\"installdir\"=\"D:\\\\\"\n");
    std::filesystem::rename(other, path);
    std::string found;
    EXPECT_TRUE(lookup(&found));
    EXPECT_EQ(found, kFound);
    // A second lookup opens the file again, and finds what it holds now.
    EXPECT_TRUE(lookup(&found));
    EXPECT_EQ(found, "D:\\QV6.exe");
}

TEST_F(WineRegistryFile, TheFileIsReadAfreshForEachLookupAndNeverWritten) {
    write(k64 + kKey64 + kGames);
    useSystemReg(path.c_str());
    std::string found;
    EXPECT_TRUE(lookup(&found));
    const std::string changed = k64 + kKey64 + "\"installdir\"=\"D:\\\\\"\n";
    write(changed);
    EXPECT_TRUE(lookup(&found));
    EXPECT_EQ(found, "D:\\QV6.exe");
    EXPECT_EQ(readFile(path), textData(changed, false));
}

} // namespace
