#include "ui/controller.h"

#include "locate/candidates.h"
#include "patch/detect.h"
#include "patch/patch_table.h"
#include "patch/write.h"
#include "ui/installer_view.h"
#include "version.h"

InstallerState installerState;

const char kInfoText[] = "v" TIME_DISPLAY_VERSION " - close the game before patching";

namespace {

// Both buttons re-detect the file named now, write on the strength of that detection only,
// and detect again so that the status line shows what the file became.
WriteOutcome onWriteClicked(WriteOutcome (*writePatch)(int32_t setIndex, bool installed)) {
    char path[kTextBufferSize] = {};
    installerView().getPathText(path);
    probeTarget(path, &installerState.currentSetIndex, &installerState.currentInstalled);
    // The refresh probe below rewrites the path box with the same text; its notification
    // must not blank the fresh verdict.
    installerState.suppressPathChange = true;
    const WriteOutcome outcome =
        writePatch(installerState.currentSetIndex, installerState.currentInstalled);
    if (installerState.currentSetIndex != kNoPatchSet)
        probeTarget(path, &installerState.currentSetIndex, &installerState.currentInstalled);
    return outcome;
}

} // namespace

void onStartup() {
    locateNextCandidate(&installerState.candidateCursor, &installerState.currentSetIndex);
    installerView().setInfoText(kInfoText);
}

void onAnotherClicked() {
    installerState.suppressPathChange = true;
    locateNextCandidate(&installerState.candidateCursor, &installerState.currentSetIndex);
}

WriteOutcome onInstallClicked() {
    return onWriteClicked(installPatch);
}

WriteOutcome onRemoveClicked() {
    return onWriteClicked(removePatch);
}

void onPathChanged() {
    if (installerState.suppressPathChange) {
        installerState.suppressPathChange = false;
        return;
    }
    installerView().setStatusText("");
    installerState.currentSetIndex = kNoPatchSet;
}
