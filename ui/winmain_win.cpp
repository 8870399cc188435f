// The Windows start-up hands the module instance and show state to the installer.
#include "ui/main_window_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showState) {
    return runInstaller(instance, showState);
}
