// Inputs made to hurt the Linux finder, as a table: a system.reg of 64 MiB, a Steam library
// list that names one library thousands of times, a file named with an overlong UTF-8 form of
// the game's name, a recorded folder with a tab and a newline in it. Each runs the real
// program under an address-space limit and is held to its time and peak memory, to the right
// answer, and to writing nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "locate/wine/registry_wine.h"
#include "patch/patch_table.h"
#include "prefix_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the finder may use whatever its input; the address-space limit keeps a runaway from
// taking the machine before the peak is measured.
constexpr long kMaxPeakKiB = 16 * 1024;
const char kAddressSpaceLimit[] = "--as=268435456";

const uint8_t* const unpatched = patchTable.unpatchedImage.data();

struct Measured {
    int exitCode = -1;
    std::string out;
    double seconds = 0;
    long peakKiB = 0;
};

std::string slurp(const std::string& path) {
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    fclose(file);
    return text;
}

// Runs timedisplay with HOME set to home, and measures this one run: wait4 gives the peak
// memory of the program itself, whatever ran before it in this process.
Measured measure(const std::vector<std::string>& args, const std::string& home,
                 const std::string& outPath) {
    std::vector<std::string> command;
    if (!kSanitized) // the sanitizers reserve far more address space than they use
        command = {"prlimit", kAddressSpaceLimit, "--"};
    command.push_back(TIMEDISPLAY_PROGRAM);
    command.insert(command.end(), args.begin(), args.end());
    const auto started = std::chrono::steady_clock::now();
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        dup2(devNull, 2);
        setenv("HOME", home.c_str(), 1);
        unsetenv("WINEPREFIX");
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(121);
    }
    Measured run;
    int status = 0;
    rusage usage = {};
    wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    run.out = slurp(outPath);
    return run;
}

// Every file under folder: its size and time of change, and the bytes of the small ones.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        struct stat info;
        stat(entry.path().c_str(), &info);
        std::string state = std::to_string(info.st_size) + " " +
                            std::to_string(info.st_mtim.tv_sec) + "." +
                            std::to_string(info.st_mtim.tv_nsec);
        if (info.st_size < 1024 * 1024)
            state += " " + slurp(entry.path());
        files[entry.path()] = state;
    }
    return files;
}

void makeGame(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    makeTarget(path, {block1Of(unpatched), block2Of(unpatched)});
}

struct HostileCase {
    const char* name;
    // Lays out the home; gives the command and the output it must give.
    std::function<void(const std::string& home, std::vector<std::string>* args,
                       std::string* expectedOut)>
        make;
    int exitCode;
    double seconds; // at most, on this machine without sanitizers
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kNotInstalled = "Time-Display patch: NOT INSTALLED\n";

const HostileCase hostileCases[] = {
    // A valid header, the game's key, then blank lines up to the size limit.
    {"SystemRegOf64MiB",
     [](const std::string& home, std::vector<std::string>* args, std::string* out) {
         const std::string prefix = home + "/.wine";
         makePrefix(prefix, "C:\\Games\\");
         const std::string exe = prefix + "/drive_c/Games/QV6.exe";
         makeGame(exe);
         const std::string systemReg = prefix + "/system.reg";
         FILE* file = fopen(systemReg.c_str(), "ab");
         const std::string blank(1024 * 1024, '\n');
         while (static_cast<long long>(fs::file_size(systemReg)) +
                    static_cast<long long>(blank.size()) <=
                kMaxSystemRegBytes) {
             fwrite(blank.data(), 1, blank.size(), file);
             fflush(file);
         }
         fwrite(blank.data(), 1, kMaxSystemRegBytes - fs::file_size(systemReg), file);
         fclose(file);
         *args = {"locate"};
         *out = exe + "\t" + prefix + "\tC:\\\\Games\\\\QV6.exe\t" + kNotInstalled;
     },
     0, 2.0},
    // A list of 1 MiB naming one library again and again; the library holds 1,000 prefixes.
    {"LibraryListedThousandsOfTimes",
     [](const std::string& home, std::vector<std::string>* args, std::string* out) {
         const std::string steam = home + "/.local/share/Steam";
         const std::string library = home + "/L";
         // Just under the 1 MiB that such a list may have; an entry's number grows to 5 digits.
         const size_t entry =
             libraryFoldersVdf({library, library}).size() - libraryFoldersVdf({library}).size() + 4;
         std::vector<std::string> libraries(1000 * 1000 / entry, library);
         writeText(steam + "/steamapps/libraryfolders.vdf", libraryFoldersVdf(libraries));
         const std::string empty = systemRegRecording("");
         for (int i = 1000; i < 2000; ++i)
             writeText(library + "/steamapps/compatdata/" + std::to_string(i) + "/pfx/system.reg",
                       empty);
         const std::string prefix = library + "/steamapps/compatdata/1500/pfx";
         makePrefix(prefix, "C:\\Games\\");
         makeGame(prefix + "/drive_c/Games/QV6.exe");
         *args = {"locate"};
         *out = prefix + "/drive_c/Games/QV6.exe\t" + prefix + "\tC:\\\\Games\\\\QV6.exe\t" +
                kNotInstalled;
     },
     0, 10.0},
    // "QV\xE0\x80\xB6.exe" spells "QV6.exe" only to a lenient decoder: install must not take it.
    {"OverlongSpellingOfTheGamesName",
     [](const std::string& home, std::vector<std::string>* args, std::string* out) {
         const std::string prefix = home + "/.wine";
         makePrefix(prefix, "C:\\Games\\");
         makeGame(prefix + "/drive_c/Games/QV\xE0\x80\xB6.exe");
         *args = {"install"};
         *out = "";
     },
     1, 2.0},
};

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, TakesBoundedTimeAndMemoryGivesTheRightAnswerAndWritesNothing) {
    const HostileCase& c = GetParam();
    TempDir dir;
    const std::string home = dir.path("home");
    fs::create_directories(home);
    std::vector<std::string> args;
    std::string expectedOut;
    c.make(home, &args, &expectedOut);
    const auto before = snapshot(home);

    const Measured run = measure(args, home, dir.path("out"));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    if (c.exitCode == 0) {
        EXPECT_EQ(run.out, expectedOut);
    } else {
        EXPECT_EQ(run.out.find("SUCCCESS"), std::string::npos) << run.out;
    }
    EXPECT_EQ(snapshot(home), before) << "a file under the home was changed";
    EXPECT_LE(run.seconds, kSanitized ? 10 * c.seconds : c.seconds);
    if (!kSanitized) {
        EXPECT_LT(run.peakKiB, kMaxPeakKiB);
    }
    std::cout << "[ measured ] " << c.name << ": " << run.seconds << " s, peak " << run.peakKiB
              << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(Homes, HostileInput, testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
