// Drives the real installer through its real window from another process, the way a user's
// clicks and typing arrive, and checks the texts on screen and the bytes of the file.
// Usage: e2e_driver PROGRAM.exe SCENARIO (the console scenario takes timedisplay.exe)
#include <windows.h>

#include "expected_texts.h"
#include "version.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

int failures = 0;
int checks = 0;

#define CHECK(condition) check((condition), #condition, __LINE__)
#define CHECK_EQ(actual, expected) checkEqual((actual), (expected), #actual, __LINE__)

void check(bool ok, const char* what, int line) {
    ++checks;
    if (!ok) {
        ++failures;
        printf("line %d: check failed: %s\n", line, what);
    }
}

template <typename A, typename B>
void checkEqual(const A& actual, const B& expected, const char* what, int line) {
    ++checks;
    if (!(actual == expected)) {
        ++failures;
        printf("line %d: %s\n  is: '%s'\n  expected: '%s'\n", line, what,
               std::string(actual).c_str(), std::string(expected).c_str());
    }
}

void checkNumber(long long actual, long long expected, const char* what) {
    ++checks;
    if (actual != expected) {
        ++failures;
        printf("%s is %lld (0x%llx), expected %lld (0x%llx)\n", what, actual, actual, expected,
               expected);
    }
}

// ---- the target file ----

const int64_t kBlock1 = 0xAEE60;
const int64_t kBlock2 = 0x5A5F00;
const int64_t kFileSize = 0x5A6000;
const uint8_t kUnpatched1[8] = {0x0F, 0xBF, 0x3C, 0xB5, 0x08, 0xED, 0x24, 0x02};
const uint8_t kUnpatched2[52] = {};
const uint8_t kPatched1[8] = {0xE9, 0x9B, 0x70, 0x4F, 0x00, 0x90, 0x90, 0x90};
const uint8_t kPatched2[52] = {0x0F, 0xBF, 0x3C, 0xB5, 0x08, 0xED, 0x24, 0x02, 0x83, 0xFE, 0x00,
                               0x75, 0x1A, 0x66, 0xA1, 0x10, 0xED, 0x24, 0x02, 0x66, 0x3D, 0x01,
                               0x00, 0x74, 0x0B, 0x66, 0x3D, 0x03, 0x00, 0x75, 0x08, 0x83, 0xC7,
                               0x0F, 0xEB, 0x03, 0x83, 0xC7, 0x2D, 0x0F, 0xBF, 0x04, 0xB5, 0x0A,
                               0xED, 0x24, 0x02, 0xE9, 0x3C, 0x8F, 0xB0, 0xFF};

bool writeAt(HANDLE file, int64_t offset, const void* data, DWORD length) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    DWORD written = 0;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
           WriteFile(file, data, length, &written, nullptr) && written == length;
}

// A sparse file of the target's size with the given blocks, and a marker byte on either side of
// each block so that a stray write shows.
void makeTarget(const std::string& path, const uint8_t* block1, const uint8_t* block2) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const uint8_t marker = 0xCC;
    bool ok = file != INVALID_HANDLE_VALUE && writeAt(file, kBlock1 - 1, &marker, 1) &&
              writeAt(file, kBlock1, block1, 8) && writeAt(file, kBlock1 + 8, &marker, 1) &&
              writeAt(file, kBlock2 - 1, &marker, 1) && writeAt(file, kBlock2, block2, 52) &&
              writeAt(file, kBlock2 + 52, &marker, 1);
    LARGE_INTEGER size;
    size.QuadPart = kFileSize;
    ok = ok && SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!ok) {
        printf("cannot make %s\n", path.c_str());
        ExitProcess(2);
    }
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    uint8_t buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

std::vector<uint8_t> withBlocks(std::vector<uint8_t> file, const uint8_t* block1,
                                const uint8_t* block2) {
    memcpy(file.data() + kBlock1, block1, 8);
    memcpy(file.data() + kBlock2, block2, 52);
    return file;
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string scratchDir;

std::string scratch(const std::string& name) {
    return scratchDir + name;
}

void makeScratchDir(const char* scenario) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    scratchDir = std::string(temp) + "td-e2e-" + scenario + "-" +
                 std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(scratchDir.c_str(), nullptr);
}

// ---- the registry entry the game's setup leaves ----

const char kGameKey[] = "SOFTWARE\\ZEVUREDE6DO\\DE6ZE";

void recordInstallation(const std::string& directory) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGameKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        printf("cannot create the registry key\n");
        ExitProcess(2);
    }
    RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                   static_cast<DWORD>(directory.size() + 1));
    RegCloseKey(key);
}

void forgetInstallation() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kGameKey);
}

// ---- the installer's window ----

struct Expected {
    const char* name;
    const char* className;
    const char* text;
    DWORD style;
    DWORD extendedStyle;
    int x, y, width, height;
};

// In creation order.
const Expected kControls[] = {
    {"groupFrame", "Static", "", 0x50000012, 0, 6, 6, 412, 58},
    {"pathLabel", "Static", "EXE-file:", 0x50000000, 0, 12, 16, 46, 16},
    {"pathBox", "Edit", "", 0x50010080, 0x200, 58, 12, 288, 20},
    {"anotherButton", "Button", "Another", 0x50010000, 0, 352, 12, 60, 20},
    {"statusLine", "Static", "Time-Display patch: ...", 0x50000000, 0, 12, 42, 388, 16},
    {"removeButton", "Button", "Remove", 0x50010000, 0, 352, 72, 66, 20},
    {"installButton", "Button", "Install", 0x50010000, 0, 280, 72, 66, 20},
    {"infoLine", "Static", "", 0x50000000, 0, 6, 78, 246, 16},
};
enum Control { Frame, Label, PathBox, Another, Status, Remove, Install, Info, ControlCount };

const char kInfo[] = "v" TIME_DISPLAY_VERSION " - close the game before patching";
const char kPrompt[] = "(Custom) Enter filename in the box above";
const char kInstalled[] = "Time-Display patch: INSTALLED";
const char kNotInstalled[] = "Time-Display patch: NOT INSTALLED";

std::string text(HWND window) {
    char buffer[4096] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, &length);
    return buffer;
}

std::string className(HWND window) {
    char buffer[256] = {};
    GetClassNameA(window, buffer, sizeof buffer);
    return buffer;
}

struct Installer {
    PROCESS_INFORMATION process = {};
    HWND main = nullptr;
    HWND controls[ControlCount] = {};

    HWND operator[](Control control) const { return controls[control]; }

    // Waits until the installer has handled everything sent or posted before this call.
    void settle() const {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
    }

    // As if the user typed: the edit's text changes and it notifies its parent.
    void type(const std::string& path) const {
        SendMessageA(controls[PathBox], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }

    void clickAnother() const { SendMessageA(controls[Another], BM_CLICK, 0, 0); }
};

struct FindMain {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findMain(HWND window, LPARAM param) {
    auto* find = reinterpret_cast<FindMain*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == find->processId && className(window) == "QV6TIMECLS") {
        find->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string installerPath;

Installer launch() {
    Installer installer;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + installerPath + "\"";
    if (!CreateProcessA(installerPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &installer.process)) {
        printf("cannot start %s (error %lu)\n", installerPath.c_str(), GetLastError());
        ExitProcess(2);
    }
    WaitForInputIdle(installer.process.hProcess, 20000);
    for (int tries = 0; tries < 400 && installer.main == nullptr; ++tries) {
        FindMain find = {installer.process.dwProcessId, nullptr};
        EnumWindows(findMain, reinterpret_cast<LPARAM>(&find));
        installer.main = find.found;
        if (installer.main == nullptr)
            Sleep(50);
    }
    if (installer.main == nullptr) {
        printf("the installer's window did not appear\n");
        TerminateProcess(installer.process.hProcess, 3);
        ExitProcess(2);
    }
    installer.settle();
    // Sibling order is creation order.
    HWND child = GetWindow(installer.main, GW_CHILD);
    for (int i = 0; i < ControlCount && child != nullptr; ++i) {
        installer.controls[i] = child;
        child = GetWindow(child, GW_HWNDNEXT);
    }
    CHECK(child == nullptr);
    for (HWND control : installer.controls)
        CHECK(control != nullptr);
    return installer;
}

// Closes the window as the caption's close button does and checks the exit code.
void close(Installer& installer) {
    PostMessageA(installer.main, WM_CLOSE, 0, 0);
    const DWORD waited = WaitForSingleObject(installer.process.hProcess, 20000);
    CHECK(waited == WAIT_OBJECT_0);
    DWORD exitCode = 1234;
    GetExitCodeProcess(installer.process.hProcess, &exitCode);
    checkNumber(exitCode, 0, "exit code");
    CloseHandle(installer.process.hProcess);
    CloseHandle(installer.process.hThread);
}

struct Box {
    std::string caption;
    std::string text;
};

struct FindBox {
    HWND owner;
    HWND found;
};

BOOL CALLBACK findBox(HWND window, LPARAM param) {
    auto* find = reinterpret_cast<FindBox*>(param);
    if (className(window) == "#32770" && GetWindow(window, GW_OWNER) == find->owner &&
        IsWindowVisible(window)) {
        find->found = window;
        return FALSE;
    }
    return TRUE;
}

// Clicks Install or Remove, waits for the message box owned by the installer, reads it and
// presses OK. The click is posted, not sent: the handler runs the box's modal loop.
Box clickForMessage(const Installer& installer, Control button) {
    PostMessageA(installer[button], BM_CLICK, 0, 0);
    Box box;
    FindBox find = {installer.main, nullptr};
    for (int tries = 0; tries < 200 && find.found == nullptr; ++tries) {
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&find));
        if (find.found == nullptr)
            Sleep(50);
    }
    if (find.found == nullptr) {
        CHECK(!"a message box owned by the installer appeared");
        return box;
    }
    box.caption = text(find.found);
    box.text = text(GetDlgItem(find.found, 0xFFFF));
    HWND ok = GetDlgItem(find.found, IDOK);
    CHECK(ok != nullptr);
    PostMessageA(ok, BM_CLICK, 0, 0);
    for (int tries = 0; tries < 200 && IsWindow(find.found); ++tries)
        Sleep(25);
    CHECK(!IsWindow(find.found));
    installer.settle();
    return box;
}

// ---- scenarios ----

void layout() {
    forgetInstallation();
    Installer installer = launch();
    CHECK_EQ(className(installer.main), std::string("QV6TIMECLS"));
    CHECK_EQ(text(installer.main), std::string("RA6V Time-Display Installer"));
    RECT outer;
    GetWindowRect(installer.main, &outer);
    checkNumber(outer.right - outer.left, 430, "window width");
    checkNumber(outer.bottom - outer.top, 130, "window height");
    const LONG style = GetWindowLongA(installer.main, GWL_STYLE);
    const LONG frameBits = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                           WS_THICKFRAME | WS_CHILD | WS_POPUP;
    // No sizing border and no maximise box: the window can be neither resized nor maximised.
    checkNumber(style & frameBits, 0x00CA0000, "main window style");
    checkNumber(GetWindowLongA(installer.main, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0,
                "main window extended style");
    checkNumber(GetClassLongA(installer.main, GCL_STYLE), CS_HREDRAW | CS_VREDRAW, "class style");

    for (int i = 0; i < ControlCount; ++i) {
        const Expected& e = kControls[i];
        HWND control = installer.controls[i];
        printf("checking %s\n", e.name);
        CHECK_EQ(className(control), std::string(e.className));
        CHECK_EQ(text(control), std::string(i == Info ? kInfo : i == Status ? kPrompt : e.text));
        checkNumber(GetWindowLongA(control, GWL_STYLE), e.style, "style");
        checkNumber(GetWindowLongA(control, GWL_EXSTYLE), e.extendedStyle, "extended style");
        checkNumber(GetWindowLongA(control, GWL_ID), 0, "control id");
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, installer.main, reinterpret_cast<POINT*>(&r), 2);
        checkNumber(r.left, e.x, "x");
        checkNumber(r.top, e.y, "y");
        checkNumber(r.right - r.left, e.width, "width");
        checkNumber(r.bottom - r.top, e.height, "height");
    }

    // It can be minimised and restored.
    SendMessageA(installer.main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    CHECK(IsIconic(installer.main));
    SendMessageA(installer.main, WM_SYSCOMMAND, SC_RESTORE, 0);
    CHECK(!IsIconic(installer.main));
    close(installer);
}

void startupRecorded() {
    const std::string target = scratch("QV6.exe");
    makeTarget(target, kPatched1, kPatched2);
    recordInstallation(scratchDir);
    Installer installer = launch();
    CHECK_EQ(text(installer[PathBox]), target);
    CHECK_EQ(text(installer[Status]), std::string(kInstalled));
    CHECK_EQ(text(installer[Info]), std::string(kInfo));
    close(installer);
}

void startupNothingRecorded() {
    forgetInstallation();
    Installer installer = launch();
    CHECK_EQ(text(installer[PathBox]), std::string());
    CHECK_EQ(text(installer[Status]), std::string(kPrompt));
    CHECK_EQ(text(installer[Info]), std::string(kInfo));
    close(installer);
}

void installThenRemove() {
    forgetInstallation();
    const std::string target = scratch("QV6.exe");
    makeTarget(target, kUnpatched1, kUnpatched2);
    const std::vector<uint8_t> before = readAll(target);
    Installer installer = launch();
    installer.type(target);
    installer.settle();
    CHECK_EQ(text(installer[Status]), std::string());

    Box box = clickForMessage(installer, Install);
    CHECK_EQ(box.caption, std::string("Installer Message"));
    CHECK_EQ(box.text, successMessage(target, "INSTALLED"));
    CHECK(readAll(target) == withBlocks(before, kPatched1, kPatched2));
    CHECK_EQ(text(installer[Status]), std::string(kInstalled));
    CHECK_EQ(text(installer[PathBox]), target);

    box = clickForMessage(installer, Remove);
    CHECK_EQ(box.text, successMessage(target, "UNINSTALLED"));
    CHECK(readAll(target) == before);
    CHECK_EQ(text(installer[Status]), std::string(kNotInstalled));

    // A keystroke blanks the verdict.
    installer.type(target + "x");
    installer.settle();
    CHECK_EQ(text(installer[Status]), std::string());
    close(installer);
}

void unknownFile() {
    forgetInstallation();
    const uint8_t foreign[8] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x53, 0x56};
    const std::string target = scratch("QV6.exe");
    makeTarget(target, foreign, kUnpatched2);
    const std::vector<uint8_t> before = readAll(target);
    Installer installer = launch();
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    CHECK_EQ(box.text, unrecognizedMessage(target));
    CHECK_EQ(text(installer[Status]), std::string("Unknown EXE"));
    CHECK(readAll(target) == before);
    close(installer);
}

void missingFile() {
    forgetInstallation();
    const std::string target = scratch("QV6.exe");
    Installer installer = launch();
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    CHECK_EQ(box.text, unrecognizedMessage(target));
    CHECK_EQ(text(installer[Status]), std::string("Unable to read"));
    CHECK(!exists(target));
    // The first edit after a refused write keeps the status line; the second blanks it.
    installer.type(target + "a");
    installer.settle();
    CHECK_EQ(text(installer[Status]), std::string("Unable to read"));
    installer.type(target + "ab");
    installer.settle();
    CHECK_EQ(text(installer[Status]), std::string());
    close(installer);
}

void readOnlyFile() {
    forgetInstallation();
    const std::string target = scratch("QV6.exe");
    makeTarget(target, kUnpatched1, kUnpatched2);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::vector<uint8_t> before = readAll(target);
    HANDLE probe =
        CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        // Wine run by root opens a read-only file for writing, as Linux lets root do.
        printf("a read-only file opens for writing here (run as root?)\n");
        CHECK(GetEnvironmentVariableA("TD_ALLOW_ROOT_SKIP", nullptr, 0) > 0);
        return;
    }
    Installer installer = launch();
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    CHECK_EQ(box.text, cannotModifyMessage(target));
    CHECK(readAll(target) == before);
    CHECK_EQ(text(installer[Status]), std::string(kNotInstalled));
    close(installer);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A running game holds its executable open and lets nobody write to it.
void heldOpen() {
    forgetInstallation();
    const std::string target = scratch("QV6.exe");
    makeTarget(target, kUnpatched1, kUnpatched2);
    const std::vector<uint8_t> before = readAll(target);
    HANDLE game = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    CHECK(game != INVALID_HANDLE_VALUE);
    Installer installer = launch();
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    CHECK_EQ(box.text, cannotModifyMessage(target));
    CHECK_EQ(text(installer[Status]), std::string(kNotInstalled));
    CloseHandle(game);
    CHECK(readAll(target) == before);
    close(installer);
}

void anotherAlternates() {
    const std::string target = scratch("QV6.exe");
    makeTarget(target, kUnpatched1, kUnpatched2);
    recordInstallation(scratchDir);
    Installer installer = launch();
    CHECK_EQ(text(installer[Status]), std::string(kNotInstalled));
    for (int round = 0; round < 2; ++round) {
        installer.clickAnother();
        CHECK_EQ(text(installer[PathBox]), std::string());
        CHECK_EQ(text(installer[Status]), std::string(kPrompt));
        installer.clickAnother();
        CHECK_EQ(text(installer[PathBox]), target);
        CHECK_EQ(text(installer[Status]), std::string(kNotInstalled));
    }
    close(installer);

    forgetInstallation();
    installer = launch();
    for (int round = 0; round < 2; ++round) {
        installer.clickAnother();
        CHECK_EQ(text(installer[PathBox]), std::string());
        CHECK_EQ(text(installer[Status]), std::string(kPrompt));
    }
    close(installer);
}

// A path outside the legacy code pages: the manifest's UTF-8 code page lets the ANSI calls take it.
void nonAsciiPath() {
    forgetInstallation();
    const std::wstring dir = [] {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        return std::wstring(temp) + L"\u0393\u03ac\u03bc\u03bf\u03c2-\u6e38\u620f\\";
    }();
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring target = dir + L"QV6.exe";
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const uint8_t zero = 0;
    CHECK(writeAt(file, kBlock1, kUnpatched1, 8) && writeAt(file, kFileSize - 1, &zero, 1));
    CloseHandle(file);

    Installer installer = launch();
    SendMessageW(installer[PathBox], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    const Box box = clickForMessage(installer, Install);
    CHECK(box.text.rfind("========== SUCCCESS", 0) == 0);
    CHECK_EQ(text(installer[Status]), std::string(kInstalled));
    close(installer);
    DeleteFileW(target.c_str());
    RemoveDirectoryW(dir.c_str());
}

// ---- the console companion, timedisplay.exe ----

struct ConsoleRun {
    DWORD exitCode = 1234;
    std::string out; // line ends as a script reads them, without the carriage returns
};

ConsoleRun runConsole(const std::string& arguments) {
    ConsoleRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + installerPath + "\" " + arguments;
    if (!CreateProcessA(installerPath.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        printf("cannot start %s (error %lu)\n", installerPath.c_str(), GetLastError());
        ExitProcess(2);
    }
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            if (buffer[i] != '\r')
                run.out += buffer[i];
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, 30000);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

// Install and Remove with the path taken from the registry, as a script on Windows runs them.
void consoleRoundTrip() {
    const std::string target = scratch("QV6.exe");
    makeTarget(target, kUnpatched1, kUnpatched2);
    const std::vector<uint8_t> before = readAll(target);
    recordInstallation(scratchDir);

    ConsoleRun run = runConsole("install");
    checkNumber(run.exitCode, 0, "install exit code");
    CHECK_EQ(run.out, successMessage(target, "INSTALLED") + "\n" + kInstalled + "\n");
    CHECK(readAll(target) == withBlocks(before, kPatched1, kPatched2));

    run = runConsole("status");
    checkNumber(run.exitCode, 0, "status exit code");
    CHECK_EQ(run.out, std::string(kInstalled) + "\n");

    run = runConsole("remove");
    checkNumber(run.exitCode, 0, "remove exit code");
    CHECK_EQ(run.out, successMessage(target, "UNINSTALLED") + "\n" + kNotInstalled + "\n");
    CHECK(readAll(target) == before);

    // A file that cannot be written: exit 2 and the file as it was.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE probe =
        CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        run = runConsole("install \"" + target + "\"");
        checkNumber(run.exitCode, 2, "read-only install exit code");
        CHECK(readAll(target) == before);
    } else {
        CloseHandle(probe);
    }
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);

    forgetInstallation();
    run = runConsole("status");
    checkNumber(run.exitCode, 64, "status exit code with nothing recorded");
}

const std::map<std::string, void (*)()> scenarios = {
    {"layout", layout},
    {"startup_recorded", startupRecorded},
    {"startup_nothing_recorded", startupNothingRecorded},
    {"install_then_remove", installThenRemove},
    {"unknown_file", unknownFile},
    {"missing_file", missingFile},
    {"read_only_file", readOnlyFile},
    {"held_open", heldOpen},
    {"another_alternates", anotherAlternates},
    {"non_ascii_path", nonAsciiPath},
    {"console_round_trip", consoleRoundTrip},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || scenarios.count(argv[2]) == 0) {
        printf("usage: e2e_driver PROGRAM.exe SCENARIO\nscenarios:");
        for (const auto& scenario : scenarios)
            printf(" %s", scenario.first.c_str());
        printf("\n");
        return 64;
    }
    installerPath = argv[1];
    // ctest hands over Unix paths; Wine maps the Unix root to drive Z:.
    if (installerPath[0] == '/') {
        installerPath = "Z:" + installerPath;
        for (char& c : installerPath)
            if (c == '/')
                c = '\\';
    }
    makeScratchDir(argv[2]);
    scenarios.at(argv[2])();
    forgetInstallation();
    printf("%s: %d checks, %d failed\n", argv[2], checks, failures);
    return failures == 0 ? 0 : 1;
}
