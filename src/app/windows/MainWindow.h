#pragma once

// The main window's shell: the layout of its areas, the tool bar, the menus and the list's
// popup, the themes, Start with the run, and the start, show and exit sequences. Each area is
// a class of its own that makes and owns its controls and announces what changed by signal;
// the shell lays them out and connects them:
//   FileListArea      the list view and the add, remove and clear operations, copied edits,
//                     and the kept list
//   FormatArea        the format picker, the parameter editor and the profile settings
//                     dialog; ProfileChanged renames the list's outputs
//   OutputFolderRow   the output folder field with "Browse" and "Open"
//   ToolWindows       the editors, the file information, the preferences and "About"
//   UpdateNotice      the news feed's check and the upgrade question
//   PreviewPane       the preview at work on the pane's controls, which the shell makes
// Tests find the controls by their object names ("btnStart", "actStart", "lvFiles", ...).
//
// Threads: main thread only. Engine and player events arrive through the application's
// EventLoopSynchronizer (installed by main), so their handlers may touch the window.

#include "app/MainWindowGrowth.h"
#include "app/Program.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace kavel {

class ConversionStarter;
class FileListArea;
class FormatArea;
class MediaPlayer;
class OutputFolderRow;
class PreviewPane;
class Prompter;
class ToolWindows;
class UpdateNotice;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // What the window needs from outside; tests hand in fakes. Empty members take the real
    // thing.
    struct Services : DesktopServices {
        QString SettingsFile;  // empty: the default settings file
        kavel::Prompter* Prompter = nullptr;
    };

    MainWindow();
    explicit MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The parts assembled once: settings, catalog, engine, the conversion list, the prompter.
    kavel::Program& Program() { return *program_; }
    // The settings file, a fresh open per call.
    AppSettings Settings() const;
    ConversionList& List() { return program_->List(); }
    ConvertEngine& Engine() { return program_->Engine(); }
    kavel::MediaPlayer& Player() { return *player_; }
    kavel::PreviewPane& Preview() { return *previewPane_; }
    // The list area: its view, the kept list, the copied edits.
    FileListArea& Files() { return *files_; }
    const UpdateNotice& Updates() const { return *updates_; }
    int ActiveTheme() const { return activeTheme_; }

    // Adds files through the same operation as the dialog (command line, drops). Returns the
    // number of rows added; nothing happens when the libraries cannot be loaded.
    int AddFiles(const QStringList& paths);
    // Operations of the tool bar and the menus (also driven by tests).
    void AddFromDialog();
    void RemoveSelected();
    void ClearList();
    void ChooseSkin(int index);
    // Whether the last close was allowed (the exit question answered Yes).
    bool ExitConfirmed() const { return exitConfirmed_; }
    // A signal to end the program (SIGTERM, SIGINT, SIGHUP): a run stops as Cancel stops it,
    // then the window closes without the question, the settings kept.
    void Interrupt();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    // The controls that move or grow with the window, at their places as drawn.
    void RecordGrowingControls();
    void PlaceAtFirstShow();
    void KeepPlace();
    void CreateToolbar(QWidget* area);
    void CreateStartButtons(QWidget* area);
    void CreateMenus();
    void CreatePopupMenu();
    void ConnectAreas();
    void ShowSkinMenu();
    void ApplyThemeNumber(int index);
    // Gives window the active theme's palette.
    void ApplyTheme(QWidget* window) const;
    void LoadLibraries();
    void ShowListPopup(const QPoint& globalPosition);
    // The Edit menu's and the popup's enabling, as they are set when each opens.
    void UpdateEditMenu();
    void UpdatePopupMenu();
    // Tab follows the reading order: list, format, option combos, folder row, Start.
    void SetTabOrder();
    // Enables the tool bar's "&Start", "&Clear" and "&Remove" (after an add).
    void EnableRunButtons();
    // The tool bar's "&Start", File > "&Start", the popup's "&Start" and the "&Start" button.
    void StartConversion();
    // A double click on a row, and the preview's request once the add dialog added files.
    void ShowPreview(int row);
    void StopPreview();
    // An accepted upgrade, and an interruption, close without the question.
    void CloseWithoutAsking();

    Services services_;
    std::unique_ptr<kavel::Prompter> ownPrompter_;
    kavel::Prompter* prompter_ = nullptr;
    std::unique_ptr<kavel::Program> program_;
    std::unique_ptr<kavel::MediaPlayer> player_;
    // The areas, made without a parent; their controls are children of the window.
    std::unique_ptr<FileListArea> files_;
    std::unique_ptr<FormatArea> format_;
    std::unique_ptr<OutputFolderRow> outputFolder_;
    std::unique_ptr<ToolWindows> tools_;
    std::unique_ptr<UpdateNotice> updates_;
    // The pane goes before the player it drives.
    std::unique_ptr<PreviewPane> previewPane_;
    // The batch run with its progress window, made at the first start.
    std::unique_ptr<ConversionStarter> starter_;

    // The shell's own controls, children of the window.
    QToolButton* btnAdd_ = nullptr;
    QToolButton* btnRemove_ = nullptr;
    QToolButton* btnClear_ = nullptr;
    QToolButton* btnEdit_ = nullptr;
    QToolButton* btnStart_ = nullptr;
    QPushButton* btnStartRow_ = nullptr;  // "SpeedButton1", beside the output folder row
    // The hidden "Stop", "Pause" and "Resume" run buttons.
    QPushButton* btnStopRun_ = nullptr;
    QPushButton* btnPauseRun_ = nullptr;
    QPushButton* btnResumeRun_ = nullptr;
    // The preview pane's controls that the show sequence sets.
    QSlider* trcPreview_ = nullptr;
    QSlider* trcVolume_ = nullptr;
    QCheckBox* ckMute_ = nullptr;
    QPlainTextEdit* mmoLog_ = nullptr;  // invisible: library loading errors
    QMenu* popupMenu_ = nullptr;        // "suiPopupMenu1"
    QList<QAction*> skinEntries_;
    // The entries enabled only while the list has a selected row; the watermark editor's
    // entries are hidden until their menu first opens.
    QList<QAction*> editRowEntries_;
    QList<QAction*> popupRowEntries_;
    QAction* actWatermark_ = nullptr;
    QAction* popWatermark_ = nullptr;
    QAction* popAdd_ = nullptr;
    // Enabled only with a selected row once edits were copied.
    QAction* actPasteEdits_ = nullptr;
    QAction* popPasteEdits_ = nullptr;

    int activeTheme_ = 0;
    bool exitConfirmed_ = false;
    bool skipExitQuestion_ = false;
    bool interrupted_ = false;
    bool closed_ = false;
    bool placed_ = false;  // put where the last exit left it at the first show
    struct GrowingControl {
        QPointer<QWidget> Control;
        QRect Design;  // as drawn for 786 x 522
        GrowthRule Rule;
    };
    std::vector<GrowingControl> growing_;
};

}  // namespace kavel
