// The installer's behaviour behind the window: start-up, the three buttons and path edits.
#pragma once

#include <cstdint>

#include "patch/write.h"

struct InstallerState {
    // Patch set found by the last detection; -1 also after every edit the flag let through,
    // so that a file is never written on the strength of an earlier path's detection.
    int32_t currentSetIndex = -1;
    // Whether that detection found the patch in: the write goes ahead only if the file still
    // holds what was reported.
    bool currentInstalled = false;
    // Swallows the next path-changed notification: the one raised by the installer's own
    // update of the path box. Armed from the start for start-up's update.
    bool suppressPathChange = true;
    // Next row of the candidate list to try.
    int32_t candidateCursor = 0;
};

extern InstallerState installerState;

extern const char kInfoText[];

void onStartup();
void onAnotherClicked();
// Both return what the write showed; the window has no use for it, the command line does.
WriteOutcome onInstallClicked();
WriteOutcome onRemoveClicked();
void onPathChanged();
