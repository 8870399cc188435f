// The window built in this process: what another process cannot ask Wine for, such as the
// controls' fonts, the routing of notifications by sender, and the layout at the display's
// scale. The test program carries the installer's manifest, so it is DPI-aware as the exe is;
// tests/window_dpi.sh runs it again in a prefix set to other scales and a thicker frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "ui/controller.h"
#include "ui/main_window_win.h"
#include "version.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

std::vector<HWND> controlsOf(HWND window) {
    std::vector<HWND> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    return controls;
}

int dpiOf(HWND window) {
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr)
        return static_cast<int>(getDpiForWindow(window));
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

// The rectangle of a control in its parent's client area.
RECT placeOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

enum { Frame, Label, PathBox, Another, Status, Remove, Install, Info, ControlCount };

struct Described {
    const char* name;
    int x, y, width, height;
};

// At 96 DPI, in creation order. The label takes the gap before the path box, so that
// "EXE-file:" fits it.
const Described kDescribed[ControlCount] = {
    {"groupFrame", 6, 6, 412, 58},      {"pathLabel", 12, 16, 46, 16},
    {"pathBox", 58, 12, 288, 20},       {"anotherButton", 352, 12, 60, 20},
    {"statusLine", 12, 42, 388, 16},    {"removeButton", 352, 72, 66, 20},
    {"installButton", 280, 72, 66, 20}, {"infoLine", 6, 78, 246, 16},
};

class Window : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerMainClass(GetModuleHandleA(nullptr))); }
    void SetUp() override {
        window = createMainWindow(SW_HIDE);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(createControls(window));
        useInstallerView(&windowView);
        controls = controlsOf(window);
        ASSERT_EQ(controls.size(), size_t{ControlCount});
        dpi = dpiOf(window);
        // Set by tests/window_dpi.sh: a run meant for another scale must not pass at 96.
        if (const char* expected = getenv("TIMEDISPLAY_EXPECTED_DPI")) {
            ASSERT_EQ(dpi, atoi(expected)) << "the prefix's LogPixels did not reach the window";
        }
    }
    void TearDown() override { DestroyWindow(window); }

    // Every control where the table puts it at this DPI, within a pixel.
    void expectLayoutAt(int atDpi) {
        for (int i = 0; i < ControlCount; ++i) {
            const Described& d = kDescribed[i];
            const RECT r = placeOf(controls[i]);
            EXPECT_NEAR(r.left, scaled(d.x, atDpi), 1) << d.name << " at " << atDpi;
            EXPECT_NEAR(r.top, scaled(d.y, atDpi), 1) << d.name << " at " << atDpi;
            EXPECT_NEAR(r.right - r.left, scaled(d.width, atDpi), 1) << d.name << " at " << atDpi;
            EXPECT_NEAR(r.bottom - r.top, scaled(d.height, atDpi), 1) << d.name << " at " << atDpi;
        }
    }

    HWND window = nullptr;
    std::vector<HWND> controls;
    int dpi = 96;
};

TEST_F(Window, EveryControlIsTheDescribedOneScaledToTheDisplay) {
    expectLayoutAt(dpi);
}

// The client area holds the layout whatever the frame: a thicker caption makes the window
// larger. With the classic frame at 96 DPI the window is 430 x 130.
TEST_F(Window, TheClientAreaHoldsTheLayoutWhateverTheFrame) {
    RECT client;
    GetClientRect(window, &client);
    EXPECT_NEAR(client.right, scaled(424, dpi), 1);
    EXPECT_NEAR(client.bottom, scaled(105, dpi), 1);
    RECT outer;
    GetWindowRect(window, &outer);
    printf("at %d DPI: window %ld x %ld, client area %ld x %ld (caption %d)\n", dpi,
           outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom,
           GetSystemMetrics(SM_CYCAPTION));
    if (dpi == 96 && GetSystemMetrics(SM_CYCAPTION) == 19 &&
        GetSystemMetrics(SM_CXFIXEDFRAME) == 3) {
        EXPECT_EQ(outer.right - outer.left, 430);
        EXPECT_EQ(outer.bottom - outer.top, 130);
    }

    for (int i = 0; i < ControlCount; ++i) {
        const RECT r = placeOf(controls[i]);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right &&
                    r.bottom <= client.bottom)
            << kDescribed[i].name << " lies outside the client area";
    }
}

// The frame holds the top rows; apart from that no control covers another.
TEST_F(Window, NoControlOverlapsAnother) {
    for (int i = Label; i < ControlCount; ++i) {
        for (int j = i + 1; j < ControlCount; ++j) {
            RECT a = placeOf(controls[i]), b = placeOf(controls[j]), both;
            EXPECT_FALSE(IntersectRect(&both, &a, &b))
                << kDescribed[i].name << " overlaps " << kDescribed[j].name;
        }
    }
}

struct Measured {
    int width;
    int height; // of a line: the font's ascent and descent
};

Measured measure(HWND control, const char* text) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {size.cx, metrics.tmHeight};
}

// Every text a control shows, measured in the control's own font, fits the room the control
// gives it: a static text its whole rectangle, a button its face inside the 3-D edge and the
// focus rectangle, the path box its client area.
TEST_F(Window, EveryTextFitsItsControl) {
    struct Shown {
        int control;
        const char* text;
    };
    const std::string info = "v" TIME_DISPLAY_VERSION " - close the game before patching";
    const Shown shown[] = {
        {Label, "EXE-file:"},
        {Status, "Time-Display patch: ..."},
        {Status, "Time-Display patch: INSTALLED"},
        {Status, "Time-Display patch: NOT INSTALLED"},
        {Status, "(Custom) Enter filename in the box above"},
        {Status, "Unknown EXE"},
        {Status, "Unable to read"},
        {Info, info.c_str()},
        {Another, "Another"},
        {Install, "Install"},
        {Remove, "Remove"},
        {PathBox, "C:\\Games\\QV6.exe"},
    };
    double widest = 0;
    const char* widestText = "";
    for (const Shown& s : shown) {
        HWND control = controls[s.control];
        RECT room;
        GetClientRect(control, &room);
        if (s.control == Another || s.control == Install || s.control == Remove)
            InflateRect(&room, -(GetSystemMetrics(SM_CXEDGE) + 1),
                        -(GetSystemMetrics(SM_CYEDGE) + 1));
        const Measured m = measure(control, s.text);
        if (s.control != PathBox) {
            EXPECT_LE(m.width, room.right - room.left)
                << "\"" << s.text << "\" in " << kDescribed[s.control].name;
        }
        EXPECT_LE(m.height, room.bottom - room.top)
            << "\"" << s.text << "\" in " << kDescribed[s.control].name;
        const double ratio = double(m.width) / (room.right - room.left);
        if (s.control != PathBox && ratio > widest) {
            widest = ratio;
            widestText = s.text;
        }
    }
    printf("at %d DPI the widest text is \"%s\": %.2f of its control\n", dpi, widestText, widest);
}

// The stock GUI font is made for the system's DPI: a window there uses it; a window on a
// monitor of another DPI gets the same font at that DPI, and its layout follows.
TEST_F(Window, AChangeOfDpiScalesTheLayoutAndTheFont) {
    const LRESULT stock = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    ASSERT_EQ(dpi, systemDpi());
    for (int i = Label; i <= Info; ++i)
        EXPECT_EQ(SendMessageA(controls[i], WM_GETFONT, 0, 0), stock) << kDescribed[i].name;
    EXPECT_NE(SendMessageA(controls[Frame], WM_GETFONT, 0, 0), stock);

    LOGFONTA stockFont;
    ASSERT_EQ(GetObjectA(reinterpret_cast<HGDIOBJ>(stock), sizeof stockFont, &stockFont),
              int{sizeof stockFont});
    for (int newDpi : {dpi * 2, dpi * 3 / 2, dpi}) {
        // Any rectangle the system suggests is taken as it is; this one fits every screen.
        RECT suggested = {10, 10, 10 + 400 + newDpi, 10 + 100 + newDpi / 2};
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT outer;
        GetWindowRect(window, &outer);
        EXPECT_EQ(outer.right - outer.left, suggested.right - suggested.left);
        EXPECT_EQ(outer.bottom - outer.top, suggested.bottom - suggested.top);
        expectLayoutAt(newDpi);
        const HGDIOBJ font =
            reinterpret_cast<HGDIOBJ>(SendMessageA(controls[Label], WM_GETFONT, 0, 0));
        for (int i = Label; i <= Info; ++i)
            EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(controls[i], WM_GETFONT, 0, 0)), font);
        LOGFONTA given;
        ASSERT_EQ(GetObjectA(font, sizeof given, &given), int{sizeof given}) << "at " << newDpi;
        EXPECT_EQ(given.lfHeight, MulDiv(stockFont.lfHeight, newDpi, dpi)) << "at " << newDpi;
        EXPECT_STREQ(given.lfFaceName, stockFont.lfFaceName);
    }
    EXPECT_EQ(SendMessageA(controls[Label], WM_GETFONT, 0, 0), stock);
}

// The path box and the buttons are tab stops; the texts and the frame are not.
TEST_F(Window, TheKeyboardReachesThePathBoxAndTheButtons) {
    for (int i = 0; i < ControlCount; ++i) {
        const bool stop = i == PathBox || i == Another || i == Install || i == Remove;
        EXPECT_EQ((GetWindowLongA(controls[i], GWL_STYLE) & WS_TABSTOP) != 0, stop)
            << kDescribed[i].name;
    }
}

// The installer's own windows only: nothing is recorded, so these stay off the disk.
TEST_F(Window, ClicksAreToldApartByTheSendersHandle) {
    recordRegistry();
    installerState = InstallerState();
    installerState.suppressPathChange = false;
    installerState.candidateCursor = 1; // the next Another shows the prompt

    SendMessageA(window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(controls[Label]));
    EXPECT_EQ(installerState.candidateCursor, 1);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(controls[Another]));
    EXPECT_EQ(installerState.candidateCursor, 0);
    char status[4096] = {};
    GetWindowTextA(controls[Status], status, sizeof status);
    EXPECT_STREQ(status, "(Custom) Enter filename in the box above");
}

// Setting the path box's text notifies once, even when the text does not change: the
// controller's suppression of its own updates counts on it.
TEST_F(Window, EverySetTextOfThePathBoxNotifiesOnce) {
    installerState = InstallerState();
    installerState.suppressPathChange = false;
    installerState.currentSetIndex = 0;
    SetWindowTextA(controls[Status], "verdict");
    SendMessageA(controls[PathBox], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\x"));
    EXPECT_EQ(installerState.currentSetIndex, -1);
    char status[16] = {};
    GetWindowTextA(controls[Status], status, sizeof status);
    EXPECT_STREQ(status, "");

    installerState.suppressPathChange = true;
    SendMessageA(controls[PathBox], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\x"));
    EXPECT_FALSE(installerState.suppressPathChange);
}

} // namespace
