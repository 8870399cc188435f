#include "ui/installer_view.h"

namespace {
const InstallerView* currentView = nullptr;
}

void useInstallerView(const InstallerView* view) {
    currentView = view;
}

const InstallerView& installerView() {
    return *currentView;
}
