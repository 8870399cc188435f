// timedisplay.exe as a player sees it in a console window, whatever the console's code page,
// and as a script reads it through a pipe: the same bytes as ever. Each case runs under the
// locale whose code pages hold its path (ctest sets LANG, from which Wine takes them).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ctest hands over a Unix path; Wine maps the Unix root to drive Z:.
std::wstring programPath() {
    std::wstring path = L"Z:";
    for (const char* c = TIMEDISPLAY_PROGRAM; *c != '\0'; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}

struct ConsoleCase {
    const char* name;
    const wchar_t* path; // no such file: the message that says so names it
};

void PrintTo(const ConsoleCase& c, std::ostream* out) {
    *out << c.name;
}

const ConsoleCase consoleCases[] = {
    {"Cyrillic", L"C:\\Игры\\Время\\QV6.exe"},
    {"Japanese", L"C:\\ゲーム\\時間表示\\QV6.exe"},
};

// Runs `timedisplay remove PATH` with stdout and stderr on output; its exit code.
DWORD runRemove(const std::wstring& path, HANDLE output) {
    const std::wstring program = programPath();
    std::wstring commandLine = L"\"" + program + L"\" remove \"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start timedisplay.exe (error " << GetLastError() << ")";
        return 1234;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1234;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return exitCode;
}

// The lines of the console's screen buffer from the top to the cursor, as characters, without
// the blanks that fill each row.
std::vector<std::wstring> screenLines(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    EXPECT_TRUE(GetConsoleScreenBufferInfo(console, &info));
    std::vector<std::wstring> lines;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(info.dwSize.X, L' ');
        DWORD read = 0;
        EXPECT_TRUE(ReadConsoleOutputCharacterW(console, &line[0], info.dwSize.X, {0, row}, &read));
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

std::string narrow(const std::wstring& text, UINT codePage) {
    const int size =
        WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    return bytes;
}

class ConsoleText : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleText, ShowsThePathInAConsoleAsWritten) {
    const std::wstring path = GetParam().path;
    // The program's texts are in the ANSI code page, which must hold the path; the console's
    // own (the locale's OEM code page) is another.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, narrow(path, CP_ACP).c_str(), -1, nullptr, 0),
              static_cast<int>(path.size()) + 1);
    std::wstring roundTrip(path.size(), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow(path, CP_ACP).c_str(), -1, &roundTrip[0],
                        static_cast<int>(path.size()) + 1);
    ASSERT_EQ(roundTrip, path) << "the ANSI code page " << GetACP() << " cannot hold the path";

    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
    DWORD filled = 0;
    FillConsoleOutputCharacterW(console, L' ', info.dwSize.X * info.dwSize.Y, {0, 0}, &filled);
    SetConsoleCursorPosition(console, {0, 0});

    EXPECT_EQ(runRemove(path, console), 1u);
    const std::vector<std::wstring> lines = screenLines(console);
    const UINT consoleCodePage = GetConsoleOutputCP();
    CloseHandle(console);
    FreeConsole();

    std::wstring screen;
    for (const std::wstring& line : lines)
        screen += line + L"\n";
    bool shown = false;
    for (const std::wstring& line : lines)
        shown = shown || line == path + L".";
    EXPECT_TRUE(shown) << "console code page " << consoleCodePage << ", screen:\n"
                       << narrow(screen, CP_UTF8);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().empty() ? lines[lines.size() - 2] : lines.back(), L"Unable to read");
}

TEST_P(ConsoleText, WritesTheSameBytesAsEverToAPipe) {
    const std::wstring path = GetParam().path;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const DWORD exitCode = runRemove(path, writeEnd);
    CloseHandle(writeEnd);
    std::string out;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            if (buffer[i] != '\r') // msvcrt's text mode ends lines with CR LF
                out += buffer[i];
    CloseHandle(readEnd);

    EXPECT_EQ(exitCode, 1u);
    // The bytes the program was given: the path in the ANSI code page, untouched.
    EXPECT_NE(out.find("\n" + narrow(path, CP_ACP) + ".\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 15), "Unable to read\n");
}

INSTANTIATE_TEST_SUITE_P(Paths, ConsoleText, testing::ValuesIn(consoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
