// The batch run's hooks of the main window: Start, and forgetting the run on exit.
#include "app/windows/MainWindow.h"

namespace kavel {

void MainWindow::StartConversion() {}

void MainWindow::ReleaseRun() {}

}  // namespace kavel
