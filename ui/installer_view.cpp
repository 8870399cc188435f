#include "ui/installer_view.h"

#include "ui/controller.h"

namespace {

void getNoPath(char* buffer) {
    buffer[0] = '\0';
}
// Keeps the view's promise of one change notification, so that the controller's state stays
// as it would be with a window.
void setNoPath(const char*) {
    onPathChanged();
}
void showNoText(const char*) {}
void showNoMessage(const char*, const char*) {}

const InstallerView noView = {getNoPath, setNoPath, showNoText, showNoText, showNoMessage};
const InstallerView* currentView = &noView;

} // namespace

void useInstallerView(const InstallerView* view) {
    currentView = view != nullptr ? view : &noView;
}

const InstallerView& installerView() {
    return *currentView;
}
