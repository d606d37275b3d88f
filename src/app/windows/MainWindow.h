#pragma once

// The main window: tool bar, menus, the conversion list, the output format and option areas,
// the output folder row and the preview pane, plus the start and exit sequences around them.
//
// Hooks that other parts of the window application fill (each in its own source file, so the
// work on one does not touch the others):
//   MainWindowFormat.cpp   FillFormatList()       show sequence: build the format picker in
//                                                 pnlFormat and load the parameter editor
//                          SaveCollapsedStates()  on a confirmed exit, before the settings dialog
//                          ShowProfileSettings()  File > "Se&ttings", toolbar btnSettings
//                          ApplicationLeftButtonPress(target), ApplicationDeactivated()
//                                                 hide the picker's list on outside clicks
//   MainWindowRun.cpp      StartConversion()      toolbar "&Start", File > "&Start", popup
//                                                 "Start", SpeedButton1
//                          ReleaseRun()           on a confirmed exit, after the engine stopped
//   MainWindowLater.cpp    CreatePreviewPane()    window creation: the preview pane at work
//                          ShowPreview(row)       double click on a list row
//                          StopPreview()          before the editors, Remove/Clear of the
//                                                 last row, the batch run
//                          ShowFileInfo()         popup "Video Information"
//                          ShowPreferences()      Tools > "&Preference"
//                          ShowTrimEditor(), ShowCropEditor(), ShowWatermarkEditor()
//                                                 Edit menu and popup
//                          RunNewsFeed()          show sequence, last step
// Menu entries whose window does not exist yet stay disabled until its hook is filled: return
// true for it from LaterWindowReady() when filling it. PlayAfterAdd is the preview's request to
// play once the add dialog has added files.
//
// What the hooks reach: Program() (the parts assembled once: settings, catalog, engine, the
// conversion list, the prompter), Settings() (the settings file, a fresh open per call),
// Global() (the global object), List() (the conversion list; every change made through it is
// announced, and the list view follows), Engine() (the engine component), Player() (the
// preview player), Desktop() (dialogs, opening folders and addresses, power-off),
// ApplyTheme(window) (gives any window the active theme; the application does it for every
// window when it is shown), OpenOutputFolder() (the "Open" button's action),
// EnableRunButtons() (tool bar "&Start", "&Clear", "&Remove" after a run). A window that follows
// the list or a run connects to their signals; none is called back through a slot of its own.
//
// Threads: main thread only. Engine and player events arrive through the application's
// EventLoopSynchronizer (installed by main), so their handlers may touch the window.

#include "app/Program.h"
#include "common/AdInfo.h"
#include "common/Settings.h"
#include "common/windows/DesktopServices.h"
#include "engine/service/ConvertEngine.h"
#include "profiles/ProfileCatalog.h"
#include "queue/windows/ConversionStarter.h"

#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QTreeView;

namespace kavel {

class ConversionList;
class ConversionListModel;
class DirectoryChooser;
class AboutDialog;
class FormatPicker;
class ParameterEditor;
class SettingsDialog;
class PreviewPane;
class PreferenceDialog;
class FileInfoDialog;
class TrimWindow;
class GlobalObject;
class MediaPlayer;
class NewsFeed;
class Prompter;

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

    // What the other parts of the window application use.
    kavel::Program& Program() { return *program_; }
    AppSettings Settings() const;
    kavel::Prompter& Prompter() { return *prompter_; }
    kavel::MediaPlayer& Player() { return *player_; }
    kavel::PreviewPane& Preview() { return *previewPane_; }
    ConversionList& List() { return program_->List(); }
    ConvertEngine& Engine() { return program_->Engine(); }
    const DesktopServices& Desktop() const { return services_; }
    // Gives window the active theme's palette and style sheet.
    void ApplyTheme(QWidget* window) const;
    int ActiveTheme() const { return activeTheme_; }
    // "Open": the stored output folder in the desktop's file browser, when the field holds
    // more than two characters.
    void OpenOutputFolder();
    // Adds files through the same operation as the dialog (command line, drops). Returns the
    // number of rows added; nothing happens when the libraries cannot be loaded.
    int AddFiles(const QStringList& paths);
    // Enables the tool bar's "&Start", "&Clear" and "&Remove" (after an add and after a run).
    void EnableRunButtons();

    const ProfileCatalog& Catalog() const { return program_->Catalog(); }
    // The current output profile of the format area.
    QString CurrentFormatCode;
    QString CurrentFormatName;
    // Set by the preview's play button on an empty list: play once files have been added.
    bool PlayAfterAdd = false;
    // The news feed's entries and version, shown by the progress window's news line.
    NewsList News;
    QString NewsVersion;

    // Hooks (see the top of this file).
    void FillFormatList();
    void SaveCollapsedStates();
    void ShowProfileSettings();
    void ApplicationLeftButtonPress(QObject* target);
    void ApplicationDeactivated();
    // The frame-size exit check of the parameter editor, run before a batch builds its jobs:
    // a size typed and not yet left is corrected and stored. False when it is no frame size.
    bool CommitFrameSize();
    void StartConversion();
    void ShowPreview(int row);
    void StopPreview();
    void ShowFileInfo();
    void ShowPreferences();
    void ShowTrimEditor();
    void ShowCropEditor();
    void ShowWatermarkEditor();
    void RunNewsFeed();
    // On a confirmed exit, after the engine stopped: forget the run's task table.
    void ReleaseRun();

    // Operations of the menus and buttons (also driven by tests).
    void AddFromDialog();
    void RemoveSelected();
    void ClearList();
    void ChooseSkin(int index);
    void ChooseOutputFolder();
    void ShowAbout();
    // The Edit menu's and the popup's enabling, as they are set when each opens.
    void UpdateEditMenu();
    void UpdatePopupMenu();
    // Whether the last close was allowed (the exit question answered Yes).
    bool ExitConfirmed() const { return exitConfirmed_; }
    // An accepted upgrade closes without the question.
    void CloseWithoutAsking();
    // A signal to end the program (SIGTERM, SIGINT, SIGHUP): a run stops as Cancel stops it,
    // then the window closes without the question, the settings kept.
    void Interrupt();

    // Controls, named as the rest of the application refers to them.
    QToolButton* btnAdd = nullptr;
    QToolButton* btnRemove = nullptr;
    QToolButton* btnClear = nullptr;
    QToolButton* BtnEdit = nullptr;
    QToolButton* btnStart = nullptr;
    QToolButton* btnExit = nullptr;
    QToolButton* btnSettings = nullptr;  // invisible
    QTreeView* lvFiles = nullptr;
    QLabel* lblOutputFormat = nullptr;
    QWidget* pnlFormat = nullptr;  // the format picker's controls go here
    QGroupBox* grpbxVideo = nullptr;
    QGroupBox* grpbxAudio = nullptr;
    QLabel* lblOutputDirectory = nullptr;
    QLineEdit* edDirectory = nullptr;
    QPushButton* btnBrows = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QGroupBox* grpPreview = nullptr;
    QWidget* pan1 = nullptr;
    QSlider* trcPreview = nullptr;
    QToolButton* imgbtnPlay = nullptr;
    QToolButton* imgbtnPAuse = nullptr;
    QToolButton* imgbtnStop = nullptr;
    QToolButton* imgbtnSnap = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblPTS = nullptr;
    QCheckBox* ckMute = nullptr;
    QSlider* trcVolume = nullptr;
    QPlainTextEdit* mmoLog = nullptr;  // invisible: library loading errors

    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuSkin = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* suiPopupMenu1 = nullptr;

    QAction* actAdd = nullptr;
    QAction* actRemove = nullptr;
    QAction* actClear = nullptr;
    QAction* actStart = nullptr;
    QAction* actSettings = nullptr;
    QAction* actExit = nullptr;
    QAction* actCrop = nullptr;
    QAction* actTrim = nullptr;
    QAction* actWatermark = nullptr;
    QAction* actCheckAll = nullptr;
    QAction* actUncheckAll = nullptr;
    QAction* actReverseCheck = nullptr;
    QAction* actCheck = nullptr;
    QAction* actUncheck = nullptr;
    QAction* actPreference = nullptr;
    QAction* actHelp = nullptr;
    QAction* actWebSite = nullptr;
    QAction* actSupport = nullptr;
    QAction* actAbout = nullptr;
    QAction* actSkin[7] = {};
    QAction* popCrop = nullptr;
    QAction* popTrim = nullptr;
    QAction* popWatermark = nullptr;
    QAction* popAdd = nullptr;
    QAction* popRemove = nullptr;
    QAction* popClear = nullptr;
    QAction* popStart = nullptr;
    // The hidden "Stop", "Pause" and "Resume" run buttons.
    QPushButton* btnStopRun = nullptr;
    QPushButton* btnPauseRun = nullptr;
    QPushButton* btnResumeRun = nullptr;
    QAction* popFileInfo = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void CreateToolbar(QWidget* area);
    void CreateList(QWidget* area);
    void CreateFormatArea(QWidget* area);
    void CreateOutputRow(QWidget* area);
    void CreatePreview(QWidget* area);
    void CreateMenus();
    void CreatePopupMenu();
    // The windows that come later: whether each exists yet (MainWindowLater.cpp).
    // CreatePreviewPane puts the preview pane to work on the pane's controls.
    void CreatePreviewPane();
    enum class LaterWindow { Crop, Trim, Watermark, FileInfo, Preferences };
    bool LaterWindowReady(LaterWindow window) const;
    void EnableLaterEntries();
    void ShowSkinMenu();
    void ApplyThemeNumber(int index);
    void LoadLibraries();
    void ShowListPopup(const QPoint& globalPosition);
    static bool IsPopupKey(const QKeyEvent& key);
    // Tab follows the reading order: list, format, option combos, folder row, Start.
    void SetTabOrder();
    void SizeColumns();
    void SetOutputFolderText(const QString& folder);

    void SelectRow(int row);

    Services services_;
    std::unique_ptr<kavel::Prompter> ownPrompter_;
    kavel::Prompter* prompter_ = nullptr;
    std::unique_ptr<kavel::Program> program_;
    std::unique_ptr<ConversionListModel> filesModel_;  // the list view's model over List()
    QSet<QAction*> laterEntries_;
    std::unique_ptr<kavel::MediaPlayer> player_;
    // The windows of MainWindowLater.cpp. The pane goes before the player it drives.
    std::unique_ptr<PreviewPane> previewPane_;
    PreferenceDialog* preferenceDialog_ = nullptr;  // children of the window, made on first use
    FileInfoDialog* fileInfoDialog_ = nullptr;
    TrimWindow* trimWindow_ = nullptr;
    // Children of the window, made on first use.
    DirectoryChooser* directoryChooser_ = nullptr;
    AboutDialog* aboutDialog_ = nullptr;
    // The format area (MainWindowFormat.cpp).
    FormatPicker* formatPicker_ = nullptr;
    ParameterEditor* parameterEditor_ = nullptr;
    SettingsDialog* settingsDialog_ = nullptr;  // a child of the window, made on first use
    // The batch run with its progress window, made at the first start (MainWindowRun.cpp).
    std::unique_ptr<ConversionStarter> starter_;
    // The news feed check, a child made at the first show (MainWindowLater.cpp).
    NewsFeed* newsFeed_ = nullptr;
    int activeTheme_ = 0;
    bool exitConfirmed_ = false;
    bool skipExitQuestion_ = false;
    bool interrupted_ = false;
    bool closed_ = false;
    bool placed_ = false;  // centred on the screen at the first show
};

}  // namespace kavel
