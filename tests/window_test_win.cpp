// The window built in this process: what another process cannot ask Wine for, such as the
// controls' fonts, and the routing of notifications by sender.
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"
#include "ui/controller.h"
#include "ui/main_window_win.h"

namespace {

std::vector<HWND> controlsOf(HWND window) {
    std::vector<HWND> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    return controls;
}

class Window : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerMainClass(GetModuleHandleA(nullptr))); }
    void SetUp() override {
        window = createMainWindow(SW_HIDE);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(createControls(window));
        useInstallerView(&windowView);
        controls = controlsOf(window);
        ASSERT_EQ(controls.size(), 8u);
    }
    void TearDown() override { DestroyWindow(window); }

    HWND window = nullptr;
    std::vector<HWND> controls;
};

enum { Frame, Label, PathBox, Another, Status, Remove, Install, Info };

TEST_F(Window, EveryControlButTheFrameGetsTheDefaultGuiFont) {
    const LRESULT guiFont = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    for (int i = Label; i <= Info; ++i)
        EXPECT_EQ(SendMessageA(controls[i], WM_GETFONT, 0, 0), guiFont) << "control " << i;
    EXPECT_NE(SendMessageA(controls[Frame], WM_GETFONT, 0, 0), guiFont);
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
