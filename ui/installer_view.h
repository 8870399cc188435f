// What the installer's logic needs from a window: the path box, two text lines and a message box.
#pragma once

#include "patch/text_limits.h"

struct InstallerView {
    // Copies at most kTextBufferSize - 1 characters of the path box, NUL-terminated.
    void (*getPathText)(char* buffer);
    // Must call onPathChanged() exactly once before returning, even for unchanged text: the
    // controller's suppression of its own updates counts on that.
    void (*setPathText)(const char* text);
    void (*setStatusText)(const char* text);
    void (*setInfoText)(const char* text);
    // Modal, one OK button; returns once dismissed.
    void (*showMessage)(const char* text, const char* caption);
};

// Registered once at start by the front end; the logic calls through it from then on. Until
// then, or given nullptr, a view that shows nothing and holds an empty path box answers.
void useInstallerView(const InstallerView* view);
const InstallerView& installerView();
