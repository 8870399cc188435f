// Drives the real installer through its real window from another process, the way a user's
// clicks, typing and keys arrive, and checks the texts on screen and the bytes of the file;
// and runs the console companion, timedisplay.exe, as a script on Windows runs it. The
// programs' paths come from the build (INSTALLER_PROGRAM, CONSOLE_PROGRAM).
#include <windows.h>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "version.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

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

// Paths past 260 characters need the \\?\ form in the wide calls; the driver reads and makes
// every file through them.
std::wstring widePath(const std::string& path) {
    std::wstring wide(path.size(), L'\0');
    for (size_t i = 0; i < path.size(); ++i)
        wide[i] = static_cast<unsigned char>(path[i]);
    if (wide.size() >= 2 && wide[1] == L':')
        return L"\\\\?\\" + wide;
    return wide;
}

HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(widePath(path).c_str(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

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
    HANDLE file = openFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot make " << path;
    const uint8_t marker = 0xCC;
    bool ok = writeAt(file, kBlock1 - 1, &marker, 1) && writeAt(file, kBlock1, block1, 8) &&
              writeAt(file, kBlock1 + 8, &marker, 1) && writeAt(file, kBlock2 - 1, &marker, 1) &&
              writeAt(file, kBlock2, block2, 52) && writeAt(file, kBlock2 + 52, &marker, 1);
    LARGE_INTEGER size;
    size.QuadPart = kFileSize;
    ok = ok && SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    ASSERT_TRUE(ok) << "cannot make " << path;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    std::vector<uint8_t> buffer(1 << 16);
    DWORD got = 0;
    while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0)
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    CloseHandle(file);
    return bytes;
}

std::vector<uint8_t> withBlocks(std::vector<uint8_t> file, const uint8_t* block1,
                                const uint8_t* block2) {
    if (file.size() < static_cast<size_t>(kFileSize))
        return {};
    memcpy(file.data() + kBlock1, block1, 8);
    memcpy(file.data() + kBlock2, block2, 52);
    return file;
}

bool exists(const std::string& path) {
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ---- the registry entry the game's setup leaves ----

const char kGameKey[] = "SOFTWARE\\ZEVUREDE6DO\\DE6ZE";

void recordInstallation(const std::string& directory) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGameKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS)
        << "cannot create the registry key";
    RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                   static_cast<DWORD>(directory.size() + 1));
    RegCloseKey(key);
}

void forgetInstallation() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kGameKey);
}

// ---- the programs ----

// ctest hands over Unix paths; Wine maps the Unix root to drive Z:.
std::string windowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
        for (char& c : path)
            if (c == '/')
                c = '\\';
    }
    return path;
}

const std::string installerPath = windowsPath(INSTALLER_PROGRAM);
const std::string consolePath = windowsPath(CONSOLE_PROGRAM);

const char kInfo[] = "v" TIME_DISPLAY_VERSION " - close the game before patching";
const char kPrompt[] = "(Custom) Enter filename in the box above";
const char kInstalled[] = "Time-Display patch: INSTALLED";
const char kNotInstalled[] = "Time-Display patch: NOT INSTALLED";
const char kUnreadable[] = "Unable to read";

// ---- the installer's window ----

struct Expected {
    const char* name;
    const char* className;
    const char* text;
    DWORD style;
    DWORD extendedStyle;
    int x, y, width, height;
};

// In creation order, at 96 DPI. The label takes the gap before the path box so that
// "EXE-file:" fits it; the path box and the buttons are tab stops.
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

std::string text(HWND window) {
    std::vector<char> buffer(8192);
    DWORD_PTR length = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, 5000, &length);
    return buffer.data();
}

std::string className(HWND window) {
    char buffer[256] = {};
    GetClassNameA(window, buffer, sizeof buffer);
    return buffer;
}

// Polls until done() holds, for at most about ten seconds.
bool waitFor(const std::function<bool()>& done, int milliseconds = 10000) {
    for (int waited = 0; waited < milliseconds; waited += 25) {
        if (done())
            return true;
        Sleep(25);
    }
    return done();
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

    // The control with the keyboard focus in the installer's thread.
    HWND focus() const {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(process.dwThreadId, &info) ? info.hwndFocus : nullptr;
    }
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

HWND messageBoxOf(const Installer& installer) {
    FindBox find = {installer.main, nullptr};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// Waits for the message box owned by the installer, reads it and presses OK.
void answerMessage(const Installer& installer, Box* box) {
    HWND found = nullptr;
    ASSERT_TRUE(waitFor([&] { return (found = messageBoxOf(installer)) != nullptr; }))
        << "no message box owned by the installer appeared";
    box->caption = text(found);
    box->text = text(GetDlgItem(found, 0xFFFF));
    HWND ok = GetDlgItem(found, IDOK);
    ASSERT_NE(ok, nullptr);
    PostMessageA(ok, BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(found); })) << "the message box stayed";
    installer.settle();
}

// Clicks Install or Remove and answers the message box. The click is posted, not sent: the
// handler runs the box's modal loop.
Box clickForMessage(const Installer& installer, Control button) {
    PostMessageA(installer[button], BM_CLICK, 0, 0);
    Box box;
    answerMessage(installer, &box);
    return box;
}

// A key as the keyboard sends it, to the installer's window, brought to the foreground first
// (another test's window may have taken it).
void press(const Installer& installer, WORD key, bool withShift = false) {
    if (GetForegroundWindow() != installer.main)
        SetForegroundWindow(installer.main);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == installer.main; }))
        << "the installer's window is not in the foreground";
    std::vector<INPUT> inputs;
    auto add = [&](WORD code, DWORD flags) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    if (withShift)
        add(VK_SHIFT, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (withShift)
        add(VK_SHIFT, KEYEVENTF_KEYUP);
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}

// ---- the console companion ----

struct ConsoleRun {
    DWORD exitCode = 1234;
    std::string out; // line ends as a script reads them, without the carriage returns
};

ConsoleRun runConsole(const std::string& arguments) {
    ConsoleRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "cannot make a pipe";
        return run;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + consolePath + "\" " + arguments;
    if (!CreateProcessA(consolePath.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << consolePath << " (error " << GetLastError() << ")";
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return run;
    }
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            if (buffer[i] != '\r')
                run.out += buffer[i];
    CloseHandle(readEnd);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0) << arguments;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

std::string lastLine(const std::string& out) {
    const size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
    const size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
    return out.substr(start == std::string::npos || end == 0 ? 0 : start + 1,
                      end - (start == std::string::npos || end == 0 ? 0 : start + 1));
}

// ---- the fixture: a scratch folder of the test's own, the game's entry forgotten ----

// Every scenario shares the game's one registry entry: ctest runs them one at a time.
class Scenario : public testing::Test {
  protected:
    void SetUp() override {
        forgetInstallation();
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        scratchDir = std::string(temp) + "td-e2e-" + name + "-" +
                     std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(scratchDir.c_str(), nullptr);
    }

    void TearDown() override {
        // A scenario that failed half-way may leave its installer up, perhaps in a message box.
        for (PROCESS_INFORMATION& process : launched) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process.hProcess, 3);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        forgetInstallation();
    }

    std::string scratch(const std::string& name) const { return scratchDir + name; }

    void launch(Installer* installer) {
        *installer = Installer();
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string commandLine = "\"" + installerPath + "\"";
        ASSERT_TRUE(CreateProcessA(installerPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                                   0, nullptr, nullptr, &startup, &installer->process))
            << "cannot start " << installerPath << " (error " << GetLastError() << ")";
        launched.push_back(installer->process);
        WaitForInputIdle(installer->process.hProcess, 20000);
        ASSERT_TRUE(waitFor(
            [&] {
                FindMain find = {installer->process.dwProcessId, nullptr};
                EnumWindows(findMain, reinterpret_cast<LPARAM>(&find));
                installer->main = find.found;
                return installer->main != nullptr;
            },
            20000))
            << "the installer's window did not appear";
        installer->settle();
        // Sibling order is creation order.
        HWND child = GetWindow(installer->main, GW_CHILD);
        for (int i = 0; i < ControlCount && child != nullptr; ++i) {
            installer->controls[i] = child;
            child = GetWindow(child, GW_HWNDNEXT);
        }
        EXPECT_EQ(child, nullptr) << "more than eight controls";
        for (HWND control : installer->controls)
            ASSERT_NE(control, nullptr) << "fewer than eight controls";
    }

    // Closes the window as the caption's close button does and checks the exit code.
    void close(const Installer& installer) {
        PostMessageA(installer.main, WM_CLOSE, 0, 0);
        ASSERT_EQ(WaitForSingleObject(installer.process.hProcess, 20000), WAIT_OBJECT_0)
            << "the installer did not end";
        DWORD exitCode = 1234;
        GetExitCodeProcess(installer.process.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u);
    }

    std::string scratchDir;
    std::vector<PROCESS_INFORMATION> launched;
};

// ---- the window ----

using InstallerWindow = Scenario;

TEST_F(InstallerWindow, Layout) {
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    EXPECT_EQ(className(installer.main), "QV6TIMECLS");
    EXPECT_EQ(text(installer.main), "RA6V Time-Display Installer");
    RECT outer;
    GetWindowRect(installer.main, &outer);
    EXPECT_EQ(outer.right - outer.left, 430);
    EXPECT_EQ(outer.bottom - outer.top, 130);
    RECT client;
    GetClientRect(installer.main, &client);
    EXPECT_EQ(client.right, 424);
    EXPECT_EQ(client.bottom, 105);
    const LONG style = GetWindowLongA(installer.main, GWL_STYLE);
    const LONG frameBits = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                           WS_THICKFRAME | WS_CHILD | WS_POPUP;
    // No sizing border and no maximise box: the window can be neither resized nor maximised.
    EXPECT_EQ(style & frameBits, 0x00CA0000);
    EXPECT_EQ(GetWindowLongA(installer.main, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    EXPECT_EQ(GetClassLongA(installer.main, GCL_STYLE), DWORD{CS_HREDRAW | CS_VREDRAW});

    for (int i = 0; i < ControlCount; ++i) {
        const Expected& e = kControls[i];
        SCOPED_TRACE(e.name);
        HWND control = installer.controls[i];
        EXPECT_EQ(className(control), e.className);
        EXPECT_EQ(text(control), i == Info ? kInfo : i == Status ? kPrompt : e.text);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)), e.style);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE)), e.extendedStyle);
        EXPECT_EQ(GetWindowLongA(control, GWL_ID), 0);
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, installer.main, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, e.x);
        EXPECT_EQ(r.top, e.y);
        EXPECT_EQ(r.right - r.left, e.width);
        EXPECT_EQ(r.bottom - r.top, e.height);
    }

    // The manifest makes the window aware of its monitor's DPI (where the system knows that).
    using Context = HANDLE;
    using GetContext = Context(WINAPI*)(HWND);
    using AwarenessOf = int(WINAPI*)(Context);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    const auto getContext = reinterpret_cast<GetContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto awarenessOf = reinterpret_cast<AwarenessOf>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (getContext != nullptr && awarenessOf != nullptr) {
        EXPECT_EQ(awarenessOf(getContext(installer.main)), 2) << "not per-monitor DPI aware";
    }

    // It can be minimised and restored.
    SendMessageA(installer.main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(installer.main));
    SendMessageA(installer.main, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(installer.main));
    close(installer);
}

TEST_F(InstallerWindow, StartupWithTheGameRecorded) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kPatched1, kPatched2));
    ASSERT_NO_FATAL_FAILURE(recordInstallation(scratchDir));
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    EXPECT_EQ(text(installer[PathBox]), target);
    EXPECT_EQ(text(installer[Status]), kInstalled);
    EXPECT_EQ(text(installer[Info]), kInfo);
    close(installer);
}

TEST_F(InstallerWindow, StartupWithNothingRecorded) {
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    EXPECT_EQ(text(installer[PathBox]), "");
    EXPECT_EQ(text(installer[Status]), kPrompt);
    EXPECT_EQ(text(installer[Info]), kInfo);
    close(installer);
}

TEST_F(InstallerWindow, InstallThenRemove) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
    const std::vector<uint8_t> before = readAll(target);
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    installer.type(target);
    installer.settle();
    EXPECT_EQ(text(installer[Status]), "");

    Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.caption, "Installer Message");
    EXPECT_EQ(box.text, successMessage(target, "INSTALLED"));
    EXPECT_TRUE(readAll(target) == withBlocks(before, kPatched1, kPatched2));
    EXPECT_EQ(text(installer[Status]), kInstalled);
    EXPECT_EQ(text(installer[PathBox]), target);

    box = clickForMessage(installer, Remove);
    EXPECT_EQ(box.text, successMessage(target, "UNINSTALLED"));
    EXPECT_TRUE(readAll(target) == before);
    EXPECT_EQ(text(installer[Status]), kNotInstalled);

    // A keystroke blanks the verdict.
    installer.type(target + "x");
    installer.settle();
    EXPECT_EQ(text(installer[Status]), "");
    close(installer);
}

// Install or Remove stopped between the blocks leaves the routine in and the jump out: the
// game runs unpatched. Install completes such a file and Remove clears it.
TEST_F(InstallerWindow, AHalfWayFileIsCompletedOrCleared) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kPatched2));
    const std::vector<uint8_t> halfWay = readAll(target);
    ASSERT_NO_FATAL_FAILURE(recordInstallation(scratchDir));
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    EXPECT_EQ(text(installer[Status]), kNotInstalled);

    Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.text, successMessage(target, "INSTALLED"));
    EXPECT_TRUE(readAll(target) == withBlocks(halfWay, kPatched1, kPatched2));
    EXPECT_EQ(text(installer[Status]), kInstalled);

    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kPatched2));
    box = clickForMessage(installer, Remove);
    EXPECT_EQ(box.text, successMessage(target, "UNINSTALLED"));
    EXPECT_TRUE(readAll(target) == withBlocks(halfWay, kUnpatched1, kUnpatched2));
    EXPECT_EQ(text(installer[Status]), kNotInstalled);
    close(installer);
}

TEST_F(InstallerWindow, AnUnknownFileIsLeftAlone) {
    const uint8_t foreign[8] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x53, 0x56};
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, foreign, kUnpatched2));
    const std::vector<uint8_t> before = readAll(target);
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.text, unrecognizedMessage(target));
    EXPECT_EQ(text(installer[Status]), "Unknown EXE");
    EXPECT_TRUE(readAll(target) == before);
    close(installer);
}

TEST_F(InstallerWindow, AMissingFileIsNotMade) {
    const std::string target = scratch("QV6.exe");
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.text, unrecognizedMessage(target));
    EXPECT_EQ(text(installer[Status]), kUnreadable);
    EXPECT_FALSE(exists(target));
    // The first edit after a refused write keeps the status line; the second blanks it.
    installer.type(target + "a");
    installer.settle();
    EXPECT_EQ(text(installer[Status]), kUnreadable);
    installer.type(target + "ab");
    installer.settle();
    EXPECT_EQ(text(installer[Status]), "");
    close(installer);
}

// Marks target read-only; true when the system then refuses to open it for writing, as it
// does for anyone but root under Wine (which, like Linux, lets root write it).
bool makeReadOnly(const std::string& target) {
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE probe = openFile(target, GENERIC_WRITE, 0, OPEN_EXISTING);
    if (probe == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(probe);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return false;
}

const char kWritableSkip[] = "a read-only file opens for writing here (Wine run as root?): "
                             "scripts/test.sh runs this as an unprivileged user";

TEST_F(InstallerWindow, AReadOnlyFileIsLeftAlone) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
    const std::vector<uint8_t> before = readAll(target);
    if (!makeReadOnly(target))
        GTEST_SKIP() << kWritableSkip;
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.text, cannotModifyMessage(target));
    EXPECT_TRUE(readAll(target) == before);
    EXPECT_EQ(text(installer[Status]), kNotInstalled);
    close(installer);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A running game holds its executable open and lets nobody write to it.
TEST_F(InstallerWindow, AFileHeldOpenByTheGameIsLeftAlone) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
    const std::vector<uint8_t> before = readAll(target);
    HANDLE game = openFile(target, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    installer.type(target);
    const Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.text, cannotModifyMessage(target));
    EXPECT_EQ(text(installer[Status]), kNotInstalled);
    CloseHandle(game);
    EXPECT_TRUE(readAll(target) == before);
    close(installer);
}

TEST_F(InstallerWindow, AnotherAlternatesBetweenTheRecordedPathAndThePrompt) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
    ASSERT_NO_FATAL_FAILURE(recordInstallation(scratchDir));
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    EXPECT_EQ(text(installer[Status]), kNotInstalled);
    for (int round = 0; round < 2; ++round) {
        installer.clickAnother();
        EXPECT_EQ(text(installer[PathBox]), "");
        EXPECT_EQ(text(installer[Status]), kPrompt);
        installer.clickAnother();
        EXPECT_EQ(text(installer[PathBox]), target);
        EXPECT_EQ(text(installer[Status]), kNotInstalled);
    }
    close(installer);

    forgetInstallation();
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    for (int round = 0; round < 2; ++round) {
        installer.clickAnother();
        EXPECT_EQ(text(installer[PathBox]), "");
        EXPECT_EQ(text(installer[Status]), kPrompt);
    }
    close(installer);
}

// A path outside the legacy code pages: the manifest's UTF-8 code page lets the ANSI calls take it.
TEST_F(InstallerWindow, APathOutsideTheLegacyCodePages) {
    const std::wstring dir = [] {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        return std::wstring(temp) + L"\u0393\u03ac\u03bc\u03bf\u03c2-\u6e38\u620f\\";
    }();
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring target = dir + L"QV6.exe";
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const uint8_t zero = 0;
    EXPECT_TRUE(writeAt(file, kBlock1, kUnpatched1, 8) && writeAt(file, kFileSize - 1, &zero, 1));
    CloseHandle(file);

    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    SendMessageW(installer[PathBox], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
    const Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.text.rfind("========== SUCCCESS", 0), 0u) << box.text;
    EXPECT_EQ(text(installer[Status]), kInstalled);
    close(installer);
    DeleteFileW(target.c_str());
    RemoveDirectoryW(dir.c_str());
}

// Real keys, as a player without a mouse presses them: typing goes to the path box from the
// start, Enter there does nothing, Tab and Shift+Tab go path box, Another, Install, Remove and
// round, Space presses the focused button and so does Enter.
TEST_F(InstallerWindow, TheKeyboardAlone) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
    const std::vector<uint8_t> before = readAll(target);
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    ASSERT_TRUE(waitFor([&] { return installer.focus() == installer[PathBox]; }))
        << "the focus does not start in the path box";

    // The path less its last letter, then the last letter typed.
    installer.type(target.substr(0, target.size() - 1));
    ASSERT_NO_FATAL_FAILURE(press(installer, VK_END));
    ASSERT_NO_FATAL_FAILURE(press(installer, 'E'));
    EXPECT_TRUE(waitFor([&] { return text(installer[PathBox]) == target; }))
        << text(installer[PathBox]);

    ASSERT_NO_FATAL_FAILURE(press(installer, VK_RETURN));
    installer.settle();
    Sleep(500);
    EXPECT_EQ(messageBoxOf(installer), nullptr) << "Enter in the path box did something";
    EXPECT_TRUE(readAll(target) == before);

    struct Step {
        bool withShift;
        Control reaches;
    };
    const Step toInstall[] = {{false, Another}, {false, Install}};
    for (const Step& step : toInstall) {
        ASSERT_NO_FATAL_FAILURE(press(installer, VK_TAB, step.withShift));
        EXPECT_TRUE(waitFor([&] { return installer.focus() == installer[step.reaches]; }))
            << kControls[step.reaches].name << " does not have the focus";
    }

    ASSERT_NO_FATAL_FAILURE(press(installer, VK_SPACE));
    Box box;
    ASSERT_NO_FATAL_FAILURE(answerMessage(installer, &box));
    EXPECT_EQ(box.text, successMessage(target, "INSTALLED"));
    EXPECT_TRUE(readAll(target) == withBlocks(before, kPatched1, kPatched2));
    EXPECT_TRUE(waitFor([&] { return installer.focus() == installer[Install]; }))
        << "the focus did not come back to Install";

    const Step toRemove[] = {{true, Another}, {false, Install}, {false, Remove}};
    for (const Step& step : toRemove) {
        ASSERT_NO_FATAL_FAILURE(press(installer, VK_TAB, step.withShift));
        EXPECT_TRUE(waitFor([&] { return installer.focus() == installer[step.reaches]; }))
            << kControls[step.reaches].name << " does not have the focus";
    }
    ASSERT_NO_FATAL_FAILURE(press(installer, VK_RETURN));
    ASSERT_NO_FATAL_FAILURE(answerMessage(installer, &box));
    EXPECT_EQ(box.text, successMessage(target, "UNINSTALLED"));
    EXPECT_TRUE(readAll(target) == before);

    ASSERT_NO_FATAL_FAILURE(press(installer, VK_TAB));
    EXPECT_TRUE(waitFor([&] { return installer.focus() == installer[PathBox]; }))
        << "Tab from Remove does not come round to the path box";
    close(installer);
}

// ---- the console companion, timedisplay.exe ----

using ConsoleProgram = Scenario;

// Install and Remove with the path taken from the registry, as a script on Windows runs them.
TEST_F(ConsoleProgram, RoundTrip) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
    const std::vector<uint8_t> before = readAll(target);
    ASSERT_NO_FATAL_FAILURE(recordInstallation(scratchDir));

    ConsoleRun run = runConsole("install");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, successMessage(target, "INSTALLED") + "\n" + kInstalled + "\n");
    EXPECT_TRUE(readAll(target) == withBlocks(before, kPatched1, kPatched2));

    run = runConsole("status");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, std::string(kInstalled) + "\n");

    run = runConsole("remove");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, successMessage(target, "UNINSTALLED") + "\n" + kNotInstalled + "\n");
    EXPECT_TRUE(readAll(target) == before);

    forgetInstallation();
    run = runConsole("status");
    EXPECT_EQ(run.exitCode, 64u) << "with nothing recorded";
}

// A file that cannot be written: exit 2 and the file as it was.
TEST_F(ConsoleProgram, AReadOnlyFileIsLeftAlone) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
    const std::vector<uint8_t> before = readAll(target);
    if (!makeReadOnly(target))
        GTEST_SKIP() << kWritableSkip;
    const ConsoleRun run = runConsole("install \"" + target + "\"");
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    EXPECT_TRUE(readAll(target) == before);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ConsoleProgram, AHalfWayFileIsCompletedOrCleared) {
    const std::string target = scratch("QV6.exe");
    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kPatched2));
    const std::vector<uint8_t> halfWay = readAll(target);
    const std::string quoted = "\"" + target + "\"";

    ConsoleRun run = runConsole("status " + quoted);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, std::string(kNotInstalled) + "\n");

    run = runConsole("install " + quoted);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(lastLine(run.out), kInstalled);
    EXPECT_TRUE(readAll(target) == withBlocks(halfWay, kPatched1, kPatched2));

    ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kPatched2));
    run = runConsole("remove " + quoted);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(lastLine(run.out), kNotInstalled);
    EXPECT_TRUE(readAll(target) == withBlocks(halfWay, kUnpatched1, kUnpatched2));
}

// ---- long paths, devices and folders, in both programs ----

// Under Wine a short Unix folder behind drive Z: keeps a 4095-character path within what
// Linux takes in one call; elsewhere the temporary folder serves.
std::string shortBase() {
    const DWORD tmp = GetFileAttributesA("Z:\\tmp");
    if (tmp != INVALID_FILE_ATTRIBUTES && (tmp & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return "Z:\\tmp\\";
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    return temp;
}

// A folder whose "QV6.exe" has exactly length characters: folders of up to 200 characters
// under base, made through the \\?\ form.
std::string longFolder(const std::string& base, size_t length) {
    const size_t fileName = strlen("QV6.exe");
    std::string folder = base;
    for (int level = 0; folder.size() + fileName < length; ++level) {
        const size_t left = length - fileName - folder.size(); // room for "name\"
        // Never leave a remainder too short for a folder of its own.
        size_t name = left - 1 <= 200 ? left - 1 : (left - 1 - 200 < 2 ? 150 : 200);
        std::string part(name, static_cast<char>('a' + level % 26));
        folder += part + "\\";
        CreateDirectoryW(widePath(folder).c_str(), nullptr);
    }
    return folder;
}

class LongPath : public Scenario, public testing::WithParamInterface<size_t> {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        base = shortBase() + "td-long-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(base.c_str(), nullptr);
        folder = longFolder(base, GetParam());
        target = folder + "QV6.exe";
        ASSERT_EQ(target.size(), GetParam());
        ASSERT_NO_FATAL_FAILURE(makeTarget(target, kUnpatched1, kUnpatched2));
        before = readAll(target);
    }
    void TearDown() override {
        DeleteFileW(widePath(target).c_str());
        for (std::string at = folder; at.size() > base.size();) {
            RemoveDirectoryW(widePath(at).c_str());
            at.erase(at.rfind('\\', at.size() - 2) + 1);
        }
        RemoveDirectoryA(base.c_str());
        Scenario::TearDown();
    }

    std::string base, folder, target;
    std::vector<uint8_t> before;
};

// The message boxes hold at most 4095 characters, as every text of the installer does.
std::string asShown(const std::string& message) {
    return message.substr(0, 4095);
}

TEST_P(LongPath, InTheWindow) {
    ASSERT_NO_FATAL_FAILURE(recordInstallation(folder));
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    EXPECT_EQ(text(installer[PathBox]), target);
    EXPECT_EQ(text(installer[Status]), kNotInstalled);

    Box box = clickForMessage(installer, Install);
    EXPECT_EQ(box.text, asShown(successMessage(target, "INSTALLED")));
    EXPECT_TRUE(readAll(target) == withBlocks(before, kPatched1, kPatched2));
    EXPECT_EQ(text(installer[Status]), kInstalled);

    box = clickForMessage(installer, Remove);
    EXPECT_EQ(box.text, asShown(successMessage(target, "UNINSTALLED")));
    EXPECT_TRUE(readAll(target) == before);
    EXPECT_EQ(text(installer[Status]), kNotInstalled);
    close(installer);
}

TEST_P(LongPath, InTheConsole) {
    const std::string quoted = "\"" + target + "\"";
    ConsoleRun run = runConsole("status " + quoted);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out, std::string(kNotInstalled) + "\n");

    run = runConsole("install " + quoted);
    EXPECT_EQ(run.exitCode, 0u) << run.out.substr(0, 200);
    EXPECT_EQ(lastLine(run.out), kInstalled);
    EXPECT_TRUE(readAll(target) == withBlocks(before, kPatched1, kPatched2));

    run = runConsole("remove " + quoted);
    EXPECT_EQ(run.exitCode, 0u) << run.out.substr(0, 200);
    EXPECT_EQ(lastLine(run.out), kNotInstalled);
    EXPECT_TRUE(readAll(target) == before);
}

// Around the old 260-character limit, and near the longest path the path box yields (4095):
// Wine reaches drive Z: through the prefix's own dosdevices folder, and Linux takes at most
// 4095 bytes of path in one call, so what fits depends on where the prefix lies. 4000 leaves
// room for a prefix path of 80 characters.
INSTANTIATE_TEST_SUITE_P(Lengths, LongPath, testing::Values(259, 260, 261, 300, 4000),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::to_string(info.param);
                         });

// Names that are no regular file: refused at once, without waiting on the device. The console
// tells a folder from a file that cannot be read: it asks for the path of the file itself.
struct Refused {
    const char* name;
    const char* path; // nullptr: the scenario's own folder
    DWORD consoleExit;
    const char* consoleSays;
};

const Refused kRefused[] = {
    {"Con", "CON", 1, "Unable to read"},
    {"Nul", "NUL", 1, "Unable to read"},
    {"Com1", "COM1", 1, "Unable to read"},
    {"DeviceNul", "\\\\.\\NUL", 1, "Unable to read"},
    {"DeviceCom1", "\\\\.\\COM1", 1, "Unable to read"},
    {"Folder", nullptr, 64, "timedisplay: PATH is a folder: give the path of QV6.exe"},
};

std::string refusedPath(const Refused& refused, const std::string& scratchDir) {
    if (refused.path != nullptr)
        return refused.path;
    return scratchDir.substr(0, scratchDir.size() - 1);
}

// One window for the whole table: each message box takes a while to go under Wine.
TEST_F(InstallerWindow, DevicesAndFoldersAreRefused) {
    Installer installer;
    ASSERT_NO_FATAL_FAILURE(launch(&installer));
    for (const Refused& refused : kRefused) {
        const std::string path = refusedPath(refused, scratchDir);
        SCOPED_TRACE(path);
        installer.type(path);
        const Box box = clickForMessage(installer, Install);
        EXPECT_EQ(box.text, unrecognizedMessage(path));
        EXPECT_EQ(text(installer[Status]), kUnreadable);
    }
    close(installer);
}

class RefusedPath : public Scenario, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedPath, InTheConsole) {
    const std::string path = refusedPath(GetParam(), scratchDir);
    for (const char* command : {"status", "install", "remove"}) {
        const ConsoleRun run = runConsole(std::string(command) + " \"" + path + "\"");
        EXPECT_EQ(run.exitCode, GetParam().consoleExit) << command;
        EXPECT_NE(run.out.find(GetParam().consoleSays), std::string::npos)
            << command << ": " << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(DevicesAndFolders, RefusedPath, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
