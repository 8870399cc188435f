// Inputs made to hurt the Linux finder, as a table: a system.reg of 64 MiB, a Steam library
// list that names one library thousands of times, a file named with an overlong UTF-8 form of
// the game's name, a recorded folder with a tab and a newline in it, launchers' records made
// to hurt a parser. Each runs the real program under an address-space limit and is held to its
// time and peak memory, to the right answer, and to writing nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Runs timedisplay with HOME set to home, through peak_run, which measures the program's own
// peak memory.
Measured measure(const std::vector<std::string>& args, const std::string& home,
                 const std::string& outPath) {
    const std::string errPath = outPath + ".err";
    std::vector<std::string> command = {PEAK_RUN_PROGRAM};
    if (!kSanitized) // the sanitizers reserve far more address space than they use
        command.insert(command.end(), {"prlimit", kAddressSpaceLimit, "--"});
    command.push_back(TIMEDISPLAY_PROGRAM);
    command.insert(command.end(), args.begin(), args.end());
    const auto started = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> environment = {"HOME=" + home};
    if (const char* path = getenv("PATH"))
        environment.push_back(std::string("PATH=") + path);
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return {};
    Measured run;
    int status = 0;
    waitpid(child, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::string err = slurp(errPath);
    const size_t peak = err.rfind("peak-kib ");
    run.peakKiB = peak == std::string::npos ? -1 : atol(err.c_str() + peak + 9);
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
    // At most, without sanitizers: bounds for a Debug build on a busy machine (ctest runs two
    // tests at once), well above what the release program takes.
    double seconds;
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kNotInstalled = "Time-Display patch: NOT INSTALLED\n";

// A field of a locate line as timedisplay writes it: tab, newline and backslash escaped.
std::string field(const std::string& text) {
    std::string escaped;
    for (const char c : text)
        escaped += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    return escaped;
}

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
     0, 5.0},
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
    // Launchers' records at their size limit made to hurt a parser: aliases that would grow
    // to billions of nodes if expanded, nesting 60,000 deep, and in between a sound record.
    {"LauncherRecordsMadeToHurt",
     [](const std::string& home, std::vector<std::string>* args, std::string* out) {
         const std::string lutris = home + "/.local/share/lutris/games/";
         std::string laughs = "a: &a [\"lol\", \"lol\", \"lol\", \"lol\", \"lol\", \"lol\"]\n";
         for (char name = 'b'; name <= 'z'; ++name)
             laughs += std::string(1, name) + ": &" + name + " [*" + static_cast<char>(name - 1) +
                       ", *" + static_cast<char>(name - 1) + ", *" + static_cast<char>(name - 1) +
                       ", *" + static_cast<char>(name - 1) + "]\n";
         writeText(lutris + "a-laughs.yml", laughs + "game:\n  prefix: *z\n");
         writeText(lutris + "b-deep.yml", std::string(60000, '[') + std::string(4000, ']'));
         writeText(lutris + "c-flow.yml", "game: {prefix: " + std::string(60000, '{'));
         const std::string prefix = home + "/mnt/disk2/QV6";
         makePrefix(prefix, "C:\\Games\\");
         makeGame(prefix + "/drive_c/Games/QV6.exe");
         writeText(lutris + "d-sound.yml", "game:\n  prefix: " + prefix + "\n");
         const std::string heroic = home + "/.config/heroic/GamesConfig/";
         writeText(heroic + "deep.json", std::string(65000, '['));
         writeText(
             heroic + "wide.json", "{\"QV6\": {\"winePrefix\": \"" + prefix + "\", \"x\": [" + [] {
                 std::string numbers;
                 for (int i = 0; i < 30000; ++i)
                     numbers += "0,";
                 return numbers;
             }() + "0]}}");
         *args = {"locate"};
         *out = prefix + "/drive_c/Games/QV6.exe\t" + prefix + "\tC:\\\\Games\\\\QV6.exe\t" +
                kNotInstalled;
     },
     0, 5.0},
    // A recorded folder with a tab and a newline in its name: still one line of four fields.
    {"TabAndNewlineInTheRecordedFolder",
     [](const std::string& home, std::vector<std::string>* args, std::string* out) {
         const std::string prefix = home + "/.wine";
         makePrefix(prefix);
         std::string systemReg = systemRegRecording("C:\\Games\\a\tb@c\\");
         systemReg.replace(systemReg.find('@'), 1, "\\n"); // Wine writes a newline escaped
         writeText(prefix + "/system.reg", systemReg);
         const std::string exe = prefix + "/drive_c/Games/a\tb\nc/QV6.exe";
         makeGame(exe);
         *args = {"locate"};
         *out = field(exe) + "\t" + field(prefix) + "\t" + field("C:\\Games\\a\tb\nc\\QV6.exe") +
                "\t" + kNotInstalled;
     },
     0, 5.0},
    // "QV\xE0\x80\xB6.exe" spells "QV6.exe" only to a lenient decoder: install must not take it.
    {"OverlongSpellingOfTheGamesName",
     [](const std::string& home, std::vector<std::string>* args, std::string* out) {
         const std::string prefix = home + "/.wine";
         makePrefix(prefix, "C:\\Games\\");
         makeGame(prefix + "/drive_c/Games/QV\xE0\x80\xB6.exe");
         *args = {"install"};
         *out = "";
     },
     1, 5.0},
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
        EXPECT_GT(run.peakKiB, 0);
        EXPECT_LT(run.peakKiB, kMaxPeakKiB);
    }
    std::cout << "[ measured ] " << c.name << ": " << run.seconds << " s, peak " << run.peakKiB
              << " KiB\n";
}

INSTANTIATE_TEST_SUITE_P(Homes, HostileInput, testing::ValuesIn(hostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
