#pragma once

#include <QObject>

class QWidget;

namespace kavel {

class AboutDialog;
class FileInfoDialog;
class PreferenceDialog;
class Program;
class Prompter;
class TrimWindow;
struct DesktopServices;

// The windows the main window opens from its menus, the list's popup and the tool bar: the
// three editors of the selected row (crop, trim, watermark and effects), the file information,
// the preferences and "About". Each is modal over the window. Before an editor opens,
// EditorOpening lets the preview pane give up the file.
//
// The dialogs kept between uses are children of the window, made on first use; the crop and
// watermark editors are made for each use. The window holds this object (made without a
// parent); the window, program, prompter and desktop outlive it. Main thread only.
class ToolWindows : public QObject {
    Q_OBJECT

public:
    ToolWindows(QWidget* window, Program& program, Prompter& prompter,
                const DesktopServices& desktop);

    void ShowCropEditor();
    void ShowTrimEditor();
    void ShowWatermarkEditor();
    // The popup's "Video &Information": the selected row's file.
    void ShowFileInfo();
    // "Trac&ks": the selected row's audio tracks and subtitles.
    void ShowTracks();
    void ShowPreferences();
    void ShowAbout();

signals:
    // An editor is about to open on the selected row.
    void EditorOpening();

private:
    QWidget* window_;
    Program& program_;
    Prompter& prompter_;
    const DesktopServices& desktop_;
    // Children of the window, made on first use.
    PreferenceDialog* preferenceDialog_ = nullptr;
    FileInfoDialog* fileInfoDialog_ = nullptr;
    TrimWindow* trimWindow_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
};

}  // namespace kavel
