#include "ui/main_window_win.h"

#include <iterator>

#include "locate/registry.h"
#include "ui/controller.h"
#include "ui/installer_view.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

const char kClassName[] = "QV6TIMECLS";
const char kWindowTitle[] = "RA6V Time-Display Installer";

// The whole layout follows from these, in pixels of the client area at 96 DPI; at other
// scales every edge is multiplied by dpi / 96.
constexpr int kBaseDpi = 96;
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
// The client area the layout needs: what the outer size leaves inside the classic frame
// (3 px borders and a 19 px caption). Other frames get an outer size made to fit it.
constexpr int kClassicBorder = 3;
constexpr int kClassicCaption = 19;
constexpr int kClientWidth = kWindowWidth - 2 * kClassicBorder;
constexpr int kClientHeight = kWindowHeight - kClassicCaption - 2 * kClassicBorder;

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
// "EXE-file:" is wider than the label in the GUI font, and a static text wraps what does not
// fit: the label takes the gap before the path box.
constexpr int kPathLabelWidth = kLabelWidth + kMargin;

constexpr DWORD kMainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;
// The buttons are tab stops, so that the keyboard reaches them.
constexpr DWORD kButtonStyle = kChildStyle | WS_TABSTOP;

HWND mainWindow = nullptr;
HWND groupFrame = nullptr;
HWND pathLabel = nullptr;
HWND pathBox = nullptr;
HWND statusLine = nullptr;
HWND infoLine = nullptr;
HWND anotherButton = nullptr;
HWND installButton = nullptr;
HWND removeButton = nullptr;

struct ControlLayout {
    HWND* handle;
    const char* className;
    const char* text;
    DWORD style;
    DWORD extendedStyle;
    int x, y, width, height;
};

// In creation order. The path box's text is set apart: it starts from a cleared buffer.
const ControlLayout kControls[] = {
    {&groupFrame, "Static", "", kChildStyle | SS_ETCHEDFRAME, 0, kFrameX, kFrameY, kFrameWidth,
     kFrameHeight},
    {&pathLabel, "Static", "EXE-file:", kChildStyle, 0, kRowX, kTopRowY + kTextDrop,
     kPathLabelWidth, kTextHeight},
    {&pathBox, "Edit", nullptr, kChildStyle | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kEditX,
     kTopRowY, kEditWidth, kEditHeight},
    {&anotherButton, "Button", "Another", kButtonStyle, 0, kAnotherX, kTopRowY, kButtonWidth,
     kButtonHeight},
    {&statusLine, "Static", "Time-Display patch: ...", kChildStyle, 0, kRowX,
     kSecondRowY + kTextDrop, kStatusWidth, kTextHeight},
    {&removeButton, "Button", "Remove", kButtonStyle, 0, kRemoveX, kBottomRowY, kWriteButtonWidth,
     kButtonHeight},
    {&installButton, "Button", "Install", kButtonStyle, 0, kInstallX, kBottomRowY,
     kWriteButtonWidth, kButtonHeight},
    {&infoLine, "Static", "", kChildStyle, 0, kMargin, kInfoY, kInfoWidth, kTextHeight},
};

// Where Tab and Shift+Tab go: the path box, then the buttons as the eye reads them.
HWND* const kTabOrder[] = {&pathBox, &anotherButton, &installButton, &removeButton};

// The control that had the focus when the window was last deactivated.
HWND lastFocus = nullptr;
// The GUI font made for a DPI other than the system's, or null while the stock one serves.
HFONT scaledFont = nullptr;

// ---- DPI: the calls newer than Windows 7 are looked up, so that the exe starts there ----

using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

template <typename Call> Call user32Call(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    FARPROC found = user32 == nullptr ? nullptr : GetProcAddress(user32, name);
    return reinterpret_cast<Call>(reinterpret_cast<void*>(found));
}

// The DPI the stock GUI font was made for.
int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen == nullptr ? 0 : GetDeviceCaps(screen, LOGPIXELSY);
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

// Before Windows 10 every window has the system's DPI.
int windowDpi(HWND window) {
    const auto getDpiForWindow = user32Call<GetDpiForWindowCall>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow == nullptr ? 0 : getDpiForWindow(window);
    return dpi > 0 ? static_cast<int>(dpi) : systemDpi();
}

int scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, kBaseDpi);
}

// The outer size whose client area holds the layout, with the frame this system draws.
SIZE outerSizeFor(int dpi) {
    const auto adjustForDpi = user32Call<AdjustWindowRectExForDpiCall>("AdjustWindowRectExForDpi");
    RECT rect = {0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
    const BOOL adjusted =
        adjustForDpi != nullptr
            ? adjustForDpi(&rect, kMainWindowStyle, FALSE, 0, static_cast<UINT>(dpi))
            : AdjustWindowRectEx(&rect, kMainWindowStyle, FALSE, 0);
    if (!adjusted)
        return {scaled(kWindowWidth, dpi), scaled(kWindowHeight, dpi)};
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The stock GUI font, or at another DPI than the system's the same font at that DPI.
HFONT guiFontFor(int dpi) {
    HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const int fontDpi = systemDpi();
    LOGFONTA font;
    if (dpi == fontDpi || GetObjectA(stock, sizeof font, &font) != sizeof font)
        return stock;
    font.lfHeight = MulDiv(font.lfHeight, dpi, fontDpi);
    HFONT made = CreateFontIndirectA(&font);
    return made != nullptr ? made : stock;
}

// A control's rectangle at dpi. Edges rather than widths are scaled, so that controls apart
// at 96 DPI stay apart.
RECT placeAt(const ControlLayout& control, int dpi) {
    return {scaled(control.x, dpi), scaled(control.y, dpi), scaled(control.x + control.width, dpi),
            scaled(control.y + control.height, dpi)};
}

// Places every control at its scaled rectangle and gives the texts the font for that DPI.
void layOutControls(int dpi) {
    for (const ControlLayout& control : kControls) {
        const RECT place = placeAt(control, dpi);
        SetWindowPos(*control.handle, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    HFONT font = guiFontFor(dpi);
    // The frame shows no text and keeps the system font.
    for (HWND control :
         {pathLabel, statusLine, pathBox, anotherButton, infoLine, installButton, removeButton})
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (scaledFont != nullptr)
        DeleteObject(scaledFont);
    scaledFont = font == GetStockObject(DEFAULT_GUI_FONT) ? nullptr : font;
}

// ---- the view ----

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

// ---- messages ----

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

void onDpiChanged(HWND window, int dpi, const RECT& suggested) {
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layOutControls(dpi);
}

bool isButton(HWND control) {
    return control != nullptr &&
           (control == anotherButton || control == installButton || control == removeButton);
}

void moveFocus(int step) {
    constexpr int count = static_cast<int>(std::size(kTabOrder));
    const HWND focus = GetFocus();
    int at = step > 0 ? -1 : 0;
    for (int i = 0; i < count; ++i)
        if (*kTabOrder[i] == focus)
            at = i;
    HWND next = *kTabOrder[(at + step + count) % count];
    SetFocus(next);
    if (next == pathBox)
        SendMessageA(pathBox, EM_SETSEL, 0, -1);
    // The keyboard is in use: buttons show which one has the focus.
    SendMessageA(mainWindow, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

// Keys the loop takes before the dialog manager: Tab and Shift+Tab in the order above, and
// Enter, which presses a focused button and in the path box does nothing (it must never
// install or remove). Space is the button's own. A held Enter presses once.
bool handleKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || mainWindow == nullptr ||
        (message.hwnd != mainWindow && !IsChild(mainWindow, message.hwnd)))
        return false;
    const bool repeated = (message.lParam & (1 << 30)) != 0;
    switch (message.wParam) {
    case VK_TAB:
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
            return false;
        moveFocus(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
        return true;
    case VK_RETURN:
        if (!repeated && isButton(message.hwnd))
            SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                         reinterpret_cast<LPARAM>(message.hwnd));
        return true;
    }
    return false;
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
    // A thicker frame or a higher DPI needs a larger window for the same client area.
    const SIZE outer = outerSizeFor(windowDpi(window));
    if (outer.cx != kWindowWidth || outer.cy != kWindowHeight)
        SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, showState);
    return window;
}

bool createControls(HWND parent) {
    char emptyPath[kTextBufferSize] = {};
    const int dpi = windowDpi(parent);
    for (const ControlLayout& control : kControls) {
        const RECT place = placeAt(control, dpi);
        *control.handle =
            CreateWindowExA(control.extendedStyle, control.className,
                            control.text != nullptr ? control.text : emptyPath, control.style,
                            place.left, place.top, place.right - place.left,
                            place.bottom - place.top, parent, nullptr, nullptr, nullptr);
    }
    if (statusLine == nullptr || pathBox == nullptr || anotherButton == nullptr ||
        infoLine == nullptr || installButton == nullptr || removeButton == nullptr)
        return false;
    layOutControls(dpi);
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
    case WM_DPICHANGED:
        onDpiChanged(window, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_ACTIVATE:
        // Back from a message box or another program, the focus returns where it was.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(window, focus))
                lastFocus = focus;
        }
        break;
    case WM_SETFOCUS: {
        const HWND target =
            lastFocus != nullptr && IsChild(window, lastFocus) ? lastFocus : pathBox;
        if (target != nullptr && IsChild(window, target))
            SetFocus(target);
        return 0;
    }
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
    // Typing goes to the path box from the start.
    SetFocus(pathBox);
    onStartup();

    MSG message;
    // GetMessageA returns -1 on error: that ends the loop as WM_QUIT does.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (handleKey(message))
            continue;
        if (!IsDialogMessageA(mainWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // The quit code posted on WM_DESTROY is not the exit code.
    return 0;
}
