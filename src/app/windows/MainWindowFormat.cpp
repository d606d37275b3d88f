// The format area's hooks of the main window: the format picker in pnlFormat, the parameter
// editor in grpbxVideo and grpbxAudio, and the profile settings dialog.
#include "app/windows/MainWindow.h"

namespace kavel {

void MainWindow::FillFormatList() {}

void MainWindow::SaveCollapsedStates() {}

void MainWindow::ShowProfileSettings() {}

void MainWindow::ApplicationLeftButtonPress(QObject* target) {
    Q_UNUSED(target);
}

void MainWindow::ApplicationDeactivated() {}

}  // namespace kavel
