// The Win32 face of the installer: one fixed-size window with eight controls.
#pragma once

#include <windows.h>

#include "ui/installer_view.h"

// The installer's view on the controls that createControls makes.
extern const InstallerView windowView;

// The program's main routine; the exit code is 0 on every path.
int runInstaller(HINSTANCE instance, int showState);

bool registerMainClass(HINSTANCE instance);
HWND createMainWindow(int showState);
bool createControls(HWND mainWindow);
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
