// The console program's InstallerView: the path box and the status line are kept in memory,
// each message box's text is printed as it would be shown.
#pragma once

// Registers the view.
void useConsoleView();

// As if the user had typed path into the box after start-up.
void typePath(const char* path);

// What the status line shows now.
const char* consoleStatusLine();
