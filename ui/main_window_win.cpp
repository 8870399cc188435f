#include "ui/main_window_win.h"

#include <initializer_list>

#include "locate/registry.h"
#include "ui/controller.h"
#include "ui/installer_view.h"

namespace {

const char kClassName[] = "QV6TIMECLS";
const char kWindowTitle[] = "RA6V Time-Display Installer";

// The whole layout follows from these, in pixels of the client area.
constexpr int kMargin = 6;
constexpr int kWindowWidth = 430;
constexpr int kWindowHeight = 130;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 20;
constexpr int kEditHeight = 20;
constexpr int kLabelWidth = 40;
constexpr int kTextHeight = 16;
// Texts sit this far below the top of their row, so that they line up with the edit's text.
constexpr int kTextDrop = kEditHeight - kTextHeight;
// Room the info line leaves free at the right for the Install and Remove buttons.
constexpr int kInfoLineRightGap = 160;

constexpr int kFrameX = kMargin;
constexpr int kFrameY = kMargin;
constexpr int kFrameWidth = kWindowWidth - 3 * kMargin;
constexpr int kFrameHeight = 3 * kMargin + 2 * kButtonHeight;
constexpr int kRowX = kFrameX + kMargin;
constexpr int kTopRowY = kFrameY + kMargin;
constexpr int kEditX = kRowX + kLabelWidth + kMargin;
constexpr int kEditWidth = kFrameWidth - kLabelWidth - kButtonWidth - 4 * kMargin;
constexpr int kAnotherX = kEditX + kEditWidth + kMargin;
constexpr int kSecondRowY = kTopRowY + kEditHeight + kMargin;
constexpr int kStatusWidth = kFrameWidth - 4 * kMargin;
constexpr int kBottomRowY = kSecondRowY + kTextHeight + 3 * kMargin;
// Install and Remove are a margin wider than Another; Remove ends where the frame ends.
constexpr int kWriteButtonWidth = kButtonWidth + kMargin;
constexpr int kRemoveX = kFrameWidth - kButtonWidth;
constexpr int kInstallX = kRemoveX - kMargin - kWriteButtonWidth;
constexpr int kInfoY = kBottomRowY + kMargin;
constexpr int kInfoWidth = kWindowWidth - 4 * kMargin - kInfoLineRightGap;

constexpr DWORD kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;

HWND mainWindow = nullptr;
HWND pathBox = nullptr;
HWND statusLine = nullptr;
HWND infoLine = nullptr;
HWND anotherButton = nullptr;
HWND installButton = nullptr;
HWND removeButton = nullptr;

void getPathText(char* buffer) {
    SendMessageA(pathBox, WM_GETTEXT, kTextBufferSize, reinterpret_cast<LPARAM>(buffer));
}

// The edit control sends EN_CHANGE while it handles WM_SETTEXT, so onPathChanged runs
// before this returns.
void setPathText(const char* text) {
    SendMessageA(pathBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void setStatusText(const char* text) {
    SendMessageA(statusLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void setInfoText(const char* text) {
    SendMessageA(infoLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void showMessage(const char* text, const char* caption) {
    MessageBoxA(mainWindow, text, caption, MB_OK);
}

HWND createControl(HWND parent, const char* className, const char* text, DWORD style,
                   DWORD extendedStyle, int x, int y, int width, int height) {
    return CreateWindowExA(extendedStyle, className, text, style, x, y, width, height, parent,
                           nullptr, nullptr, nullptr);
}

void onCommand(WPARAM wParam, LPARAM lParam) {
    const HWND sender = reinterpret_cast<HWND>(lParam);
    switch (HIWORD(wParam)) {
    case BN_CLICKED:
        // Every control has identifier 0, so the sender's handle tells the buttons apart.
        if (sender == anotherButton)
            onAnotherClicked();
        else if (sender == installButton)
            onInstallClicked();
        else if (sender == removeButton)
            onRemoveClicked();
        break;
    case EN_CHANGE:
        onPathChanged();
        break;
    }
}

} // namespace

const InstallerView windowView = {getPathText, setPathText, setStatusText, setInfoText,
                                  showMessage};

bool registerMainClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExA(&windowClass) != 0;
}

HWND createMainWindow(int showState) {
    HWND window =
        CreateWindowExA(0, kClassName, kWindowTitle, kMainWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        kWindowWidth, kWindowHeight, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return nullptr;
    ShowWindow(window, showState);
    return window;
}

bool createControls(HWND parent) {
    char emptyPath[kTextBufferSize] = {};
    createControl(parent, "Static", "", kChildStyle | SS_ETCHEDFRAME, 0, kFrameX, kFrameY,
                  kFrameWidth, kFrameHeight);
    HWND pathLabel = createControl(parent, "Static", "EXE-file:", kChildStyle, 0, kRowX,
                                   kTopRowY + kTextDrop, kLabelWidth, kTextHeight);
    pathBox = createControl(parent, "Edit", emptyPath, kChildStyle | WS_TABSTOP | ES_AUTOHSCROLL,
                            WS_EX_CLIENTEDGE, kEditX, kTopRowY, kEditWidth, kEditHeight);
    anotherButton = createControl(parent, "Button", "Another", kChildStyle, 0, kAnotherX, kTopRowY,
                                  kButtonWidth, kButtonHeight);
    statusLine = createControl(parent, "Static", "Time-Display patch: ...", kChildStyle, 0, kRowX,
                               kSecondRowY + kTextDrop, kStatusWidth, kTextHeight);
    removeButton = createControl(parent, "Button", "Remove", kChildStyle, 0, kRemoveX, kBottomRowY,
                                 kWriteButtonWidth, kButtonHeight);
    installButton = createControl(parent, "Button", "Install", kChildStyle, 0, kInstallX,
                                  kBottomRowY, kWriteButtonWidth, kButtonHeight);
    infoLine = createControl(parent, "Static", "", kChildStyle, 0, kMargin, kInfoY, kInfoWidth,
                             kTextHeight);
    if (statusLine == nullptr || pathBox == nullptr || anotherButton == nullptr ||
        infoLine == nullptr || installButton == nullptr || removeButton == nullptr)
        return false;

    // The frame shows no text and keeps the system font.
    const WPARAM font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    for (HWND control :
         {pathLabel, statusLine, pathBox, anotherButton, infoLine, installButton, removeButton})
        SendMessageA(control, WM_SETFONT, font, TRUE);
    return true;
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(1);
        return 1;
    case WM_COMMAND:
        onCommand(wParam, lParam);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int runInstaller(HINSTANCE instance, int showState) {
    useInstallerView(&windowView);
    useRegistry(&windowsRegistry);
    if (!registerMainClass(instance))
        return 0;
    mainWindow = createMainWindow(showState);
    if (mainWindow == nullptr)
        return 0;
    if (!createControls(mainWindow))
        return 0;
    onStartup();

    MSG message;
    // GetMessageA returns -1 on error: that ends the loop as WM_QUIT does.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(mainWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // The quit code posted on WM_DESTROY is not the exit code.
    return 0;
}
