// Hooks of the main window for the windows that come later: the preview pane, the file
// information dialog, the preferences, the three editors and the news feed. An entry of the
// menus stays disabled while LaterWindowReady says its window does not exist yet.
#include "app/windows/MainWindow.h"

#include <QAction>

#include <vector>

namespace kavel {

bool MainWindow::LaterWindowReady(LaterWindow window) const {
    switch (window) {
        case LaterWindow::Crop:
            return false;
        case LaterWindow::Trim:
            return false;
        case LaterWindow::Watermark:
            return false;
        case LaterWindow::FileInfo:
            return false;
        case LaterWindow::Preferences:
            return false;
    }
    return false;
}

void MainWindow::EnableLaterEntries() {
    laterEntries_.clear();
    const std::pair<LaterWindow, std::vector<QAction*>> entries[] = {
        {LaterWindow::Crop, {actCrop, popCrop}},
        {LaterWindow::Trim, {actTrim, popTrim}},
        {LaterWindow::Watermark, {actWatermark, popWatermark}},
        {LaterWindow::FileInfo, {popFileInfo}},
        {LaterWindow::Preferences, {actPreference}},
    };
    for (const auto& [window, actions] : entries) {
        if (LaterWindowReady(window))
            for (QAction* action : actions) laterEntries_.insert(action);
    }
    actPreference->setEnabled(laterEntries_.contains(actPreference));
}

void MainWindow::ShowPreview(int row) {
    Q_UNUSED(row);
}

void MainWindow::StopPreview() {}

void MainWindow::ShowFileInfo() {}

void MainWindow::ShowPreferences() {}

void MainWindow::ShowTrimEditor() {
    StopPreview();
}

void MainWindow::ShowCropEditor() {
    StopPreview();
}

void MainWindow::ShowWatermarkEditor() {
    StopPreview();
}

void MainWindow::RunNewsFeed() {}

}  // namespace kavel
