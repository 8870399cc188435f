// What the installer's logic needs from a window: the path box, two text lines and a message box.
#pragma once

#include <cstddef>

// Every text buffer the installer composes or reads into has this size; texts are 8-bit and
// NUL-terminated, so the path box yields at most 4095 characters.
constexpr size_t kTextBufferSize = 4096;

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

// Registered once at start by the front end; the logic calls through it from then on.
void useInstallerView(const InstallerView* view);
const InstallerView& installerView();
