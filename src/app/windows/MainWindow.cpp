#include "app/windows/MainWindow.h"

#include "app/WindowPlacement.h"
#include "app/windows/FileListArea.h"
#include "app/windows/FormatArea.h"
#include "app/windows/MessageBoxPrompter.h"
#include "app/windows/OutputFolderRow.h"
#include "app/windows/Pictures.h"
#include "app/windows/PreviewPane.h"
#include "app/windows/ToolWindows.h"
#include "app/windows/UpdateNotice.h"
#include "common/GlobalObject.h"
#include "common/Theme.h"
#include "player/MediaPlayer.h"
#include "queue/AddFilters.h"
#include "queue/ConversionList.h"
#include "queue/KeptList.h"
#include "queue/windows/ConversionStarter.h"
#include "queue/windows/ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <vector>

namespace kavel {

namespace {

constexpr int WindowWidth = 786;
constexpr int WindowHeight = 522;
// The preview picture ("pan1") as drawn for that size.
constexpr QSize PreviewPictureSize(243, 171);

// How each control drawn for 786 x 522 moves and grows in a larger window: the list's column
// (list, format row, folder field) and the preview take the room, the option groups and the
// preview's buttons keep their size, the row under them moves down. By object name; the tool
// bar's buttons stay where they are.
struct GrowingName {
    const char* Name;
    GrowthRule Rule;
};
constexpr GrowthShare kStay = GrowthShare::None;
constexpr GrowthShare kList = GrowthShare::List;
constexpr GrowthShare kPreview = GrowthShare::Preview;
constexpr GrowthShare kBoth = GrowthShare::Both;
const GrowingName kGrowingControls[] = {
    {"lnToolbar", {kStay, kBoth, false, false}},
    {"lvFiles", {kStay, kList, false, true}},
    {"lblOutputFormat", {kStay, kStay, true, false}},
    {"pnlFormat", {kStay, kList, true, false}},
    {"grpbxVideo", {kStay, kStay, true, false}},
    {"grpbxAudio", {kStay, kStay, true, false}},
    {"lblOutputDirectory", {kStay, kStay, true, false}},
    {"edDirectory", {kStay, kList, true, false}},
    {"btnBrows", {kList, kStay, true, false}},
    {"btnOpen", {kList, kStay, true, false}},
    {"SpeedButton1", {kBoth, kStay, true, false}},
    {"grpPreview", {kList, kPreview, false, true}},
    {"pan1", {kStay, kPreview, false, true}},
    {"trcPreview", {kStay, kPreview, true, false}},
    {"imgbtnPlay", {kStay, kStay, true, false}},
    {"imgbtnPAuse", {kStay, kStay, true, false}},
    {"imgbtnStop", {kStay, kStay, true, false}},
    {"imgbtnSnap", {kStay, kStay, true, false}},
    {"lblTime", {kStay, kStay, true, false}},
    {"lblTimeSeparator", {kStay, kStay, true, false}},
    {"lblPTS", {kStay, kStay, true, false}},
    {"ckMute", {kStay, kStay, true, false}},
    {"trcVolume", {kStay, kStay, true, false}},
};

// text with "&" before its first letter that is not yet in used (compared without case), which
// takes that letter; text as it stands when every letter is taken.
QString WithMnemonic(const QString& text, QString& used) {
    for (int i = 0; i < text.size(); ++i) {
        const QChar letter = text[i].toLower();
        if (letter.isLetter() && !used.contains(letter)) {
            used += letter;
            return text.left(i) + QLatin1Char('&') + text.mid(i);
        }
    }
    return text;
}

// A menu entry with the object name tests find it by.
template <typename Receiver, typename Slot>
QAction* AddEntry(QMenu* menu, const char* name, const QString& text, Receiver* receiver,
                  Slot slot) {
    QAction* action = menu->addAction(text, receiver, std::move(slot));
    action->setObjectName(QLatin1String(name));
    return action;
}

QToolButton* ToolbarButton(QWidget* parent, const char* name, const QString& caption,
                           Picture picture, int x) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setIcon(PictureIcon(picture, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(x, 2, 62, 48);
    return button;
}

QToolButton* PreviewButton(QWidget* parent, const char* name, const QString& hint, Picture picture,
                           int x, int y) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(PictureIcon(picture, 20));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setGeometry(x, y, 28, 26);
    return button;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

// The preview pane's controls, which the pane puts to work once the window's parts are made.
PreviewPane::Controls MakePreviewControls(QWidget* area) {
    auto* grpPreview = new QGroupBox(MainWindow::tr("Preview"), area);
    grpPreview->setObjectName(QStringLiteral("grpPreview"));
    grpPreview->setGeometry(528, 54, 252, 396);
    auto* pan1 = new QFrame(grpPreview);
    pan1->setObjectName(QStringLiteral("pan1"));
    pan1->setGeometry(4, 20, 243, 171);
    pan1->setAutoFillBackground(true);
    QPalette grey = pan1->palette();
    grey.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    pan1->setPalette(grey);

    auto* trcPreview = new QSlider(Qt::Horizontal, grpPreview);
    trcPreview->setObjectName(QStringLiteral("trcPreview"));
    trcPreview->setGeometry(4, 198, 243, 22);
    trcPreview->setTickPosition(QSlider::NoTicks);

    QToolButton* buttons[] = {
        PreviewButton(grpPreview, "imgbtnPlay", MainWindow::tr("play"), Picture::Play, 4, 226),
        PreviewButton(grpPreview, "imgbtnPAuse", MainWindow::tr("pause"), Picture::Pause, 34, 226),
        PreviewButton(grpPreview, "imgbtnStop", MainWindow::tr("stop"), Picture::Stop, 64, 226),
        PreviewButton(grpPreview, "imgbtnSnap", MainWindow::tr("capture image"), Picture::Snapshot,
                      94, 226)};
    // The position has milliseconds ("00:01:02.345"): the times get a row of their own.
    QLabel* lblTime =
        Label(grpPreview, "lblTime", QStringLiteral("00:00:00.000"), QRect(6, 254, 84, 24));
    Label(grpPreview, "lblTimeSeparator", QStringLiteral("/"), QRect(92, 254, 8, 24));
    QLabel* lblPTS =
        Label(grpPreview, "lblPTS", QStringLiteral("00:00:00.000"), QRect(102, 254, 96, 24));

    auto* ckMute = new QCheckBox(MainWindow::tr("Mute"), grpPreview);
    ckMute->setObjectName(QStringLiteral("ckMute"));
    ckMute->setGeometry(6, 284, 64, 24);
    auto* trcVolume = new QSlider(Qt::Horizontal, grpPreview);
    trcVolume->setObjectName(QStringLiteral("trcVolume"));
    trcVolume->setGeometry(74, 284, 172, 24);
    trcVolume->setRange(0, 128);

    // Until the pane is at work it only shows its parts.
    for (QWidget* control : {static_cast<QWidget*>(pan1), static_cast<QWidget*>(trcPreview),
                             static_cast<QWidget*>(buttons[0]), static_cast<QWidget*>(buttons[1]),
                             static_cast<QWidget*>(buttons[2]), static_cast<QWidget*>(buttons[3]),
                             static_cast<QWidget*>(ckMute), static_cast<QWidget*>(trcVolume)})
        control->setEnabled(false);

    PreviewPane::Controls controls;
    controls.pan1 = pan1;
    controls.trcPreview = trcPreview;
    controls.imgbtnPlay = buttons[0];
    controls.imgbtnPAuse = buttons[1];
    controls.imgbtnStop = buttons[2];
    controls.imgbtnSnap = buttons[3];
    controls.lblTime = lblTime;
    controls.lblPTS = lblPTS;
    controls.ckMute = ckMute;
    controls.trcVolume = trcVolume;
    return controls;
}

QString LibraryFolder() {
    return ProgramFolder() + QStringLiteral("LibAV");
}

}  // namespace

MainWindow::MainWindow() : MainWindow(Services()) {}

MainWindow::MainWindow(Services services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("frmMain"));
    FormCreate();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The view lets go of the list's model first; the view goes with the window's children.
    files_.reset();
    // The run goes next: it stops its tasks while the engine is still there.
    starter_.reset();
    // No engine event may reach a window that is going away.
    ConvertEngine& engine = Engine();
    engine.OnCustomHook = nullptr;
    engine.OnDrawFrame = nullptr;
    engine.OnPreviewBitmap = nullptr;
    engine.OnProgress = nullptr;
    engine.OnTerminate = nullptr;
}

void MainWindow::FormCreate() {
    if (services_.Prompter) {
        prompter_ = services_.Prompter;
    } else {
        ownPrompter_ = std::make_unique<MessageBoxPrompter>();
        prompter_ = ownPrompter_.get();
    }
    // The list is kept beside a settings file given by name, so separate setups stay apart.
    const QString keptList = KeptListPath(services_.SettingsFile);
    program_ = std::make_unique<kavel::Program>(*prompter_, services_.SettingsFile);
    // The window keeps its own copy: the global object is freed on exit, settings still count.
    services_.SettingsFile = program_->SettingsFile();
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(program_->Global().ProductName());
    player_ = std::make_unique<kavel::MediaPlayer>();

    setWindowIcon(PictureIcon(Picture::Application, 32));
    // Drawn for this size, which is also its smallest; it grows from there.
    setMinimumSize(WindowWidth, WindowHeight);
    resize(WindowWidth, WindowHeight);
    setAcceptDrops(true);

    // The areas from top to bottom, each making its controls on the one central widget; the
    // order in which they are made is Qt's first focus chain.
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("pnlMain"));
    setCentralWidget(area);
    CreateToolbar(area);
    files_ = std::make_unique<FileListArea>(area, Program(), *prompter_, services_);
    format_ =
        std::make_unique<FormatArea>(area, services_.SettingsFile, program_->Catalog(), *prompter_);
    outputFolder_ =
        std::make_unique<OutputFolderRow>(area, services_.SettingsFile, *prompter_, services_);
    CreateStartButtons(area);
    PreviewPane::Controls preview = MakePreviewControls(area);
    trcPreview_ = preview.trcPreview;
    trcVolume_ = preview.trcVolume;
    ckMute_ = preview.ckMute;
    tools_ = std::make_unique<ToolWindows>(this, Program(), *prompter_, services_);
    updates_ = std::make_unique<UpdateNotice>(this, services_.SettingsFile, *prompter_, services_);
    CreateMenus();
    CreatePopupMenu();

    mmoLog_ = new QPlainTextEdit(area);
    mmoLog_->setObjectName(QStringLiteral("mmoLog"));
    mmoLog_->setReadOnly(true);
    mmoLog_->setVisible(false);
    preview.mmoLog = mmoLog_;
    previewPane_ = std::make_unique<PreviewPane>(preview, Player(), List(), Program().Settings(),
                                                 *prompter_, services_);
    ConnectAreas();
    files_->KeepList(keptList);

    const int stored = Settings().SkinIndex();
    ApplyThemeNumber(SkinEntryToCheck(stored));

    RecordGrowingControls();
    qApp->installEventFilter(this);
    LoadLibraries();
}

void MainWindow::RecordGrowingControls() {
    for (const GrowingName& entry : kGrowingControls) {
        auto* control = centralWidget()->findChild<QWidget*>(QLatin1String(entry.Name));
        if (control)
            growing_.push_back({control, control->geometry(), entry.Rule});
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const WindowGrowth growth =
        ShareGrowth(size() - QSize(WindowWidth, WindowHeight), PreviewPictureSize);
    for (const GrowingControl& entry : growing_) {
        if (entry.Control)
            entry.Control->setGeometry(Grown(entry.Design, entry.Rule, growth));
    }
    // The picker's open list was placed for the old size.
    if (format_)
        format_->HideList();
}

// Where the last exit left the window, on a screen that is there now (the one the window is
// on first, as the place for a window that was never stored).
void MainWindow::PlaceAtFirstShow() {
    const StoredWindow stored = Settings().MainWindow();
    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* here = screen()) {
        screens.removeAll(here);
        screens.prepend(here);
    }
    QList<ScreenArea> areas;
    for (QScreen* each : screens) areas.push_back({each->name(), each->availableGeometry()});
    const WindowPlacement placement =
        PlaceWindow(stored, areas, QSize(WindowWidth, WindowHeight), minimumSize(), QMargins());
    files_->SetColumnWidths(stored.ColumnWidths);
    if (placement.Screen < screens.size() && windowHandle())
        windowHandle()->setScreen(screens[placement.Screen]);
    setGeometry(placement.Normal);
    if (placement.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The window's place for the next start; a settings file that cannot be written at exit
// costs only that.
void MainWindow::KeepPlace() {
    StoredWindow place;
    place.Rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    place.Maximized = isMaximized();
    place.Screen = screen() ? screen()->name() : QString();
    place.ColumnWidths = files_->ColumnWidths();
    try {
        Settings().SetMainWindow(place);
    } catch (const IniWriteError&) {
    }
}

void MainWindow::CreateToolbar(QWidget* area) {
    btnAdd_ = ToolbarButton(area, "btnAdd", tr("&Add", "tool bar"), Picture::Add, 4);
    btnRemove_ = ToolbarButton(area, "btnRemove", tr("&Remove", "tool bar"), Picture::Remove, 68);
    btnClear_ = ToolbarButton(area, "btnClear", tr("&Clear"), Picture::Clear, 132);
    btnEdit_ = ToolbarButton(area, "BtnEdit", tr("&Edit", "tool bar"), Picture::Edit, 196);
    btnStart_ = ToolbarButton(area, "btnStart", tr("&Start"), Picture::Start, 260);
    QToolButton* btnExit =
        ToolbarButton(area, "btnExit", tr("&Exit", "tool bar"), Picture::Exit, 324);
    QToolButton* btnSettings =
        ToolbarButton(area, "btnSettings", tr("&Settings"), Picture::Settings, 388);
    btnSettings->setVisible(false);
    // Alt+E belongs to the Edit menu, and Alt+S to the "Start" button beside the output row
    // (always enabled): the same letters on these tool bar buttons would make both ambiguous,
    // and Qt then runs neither. Their captions keep the underline.
    for (QToolButton* button : {btnEdit_, btnExit, btnStart_}) button->setShortcut(QKeySequence());
    // Enabled by the first successful add, and again at the end of every run.
    btnRemove_->setEnabled(false);
    btnClear_->setEnabled(false);
    btnStart_->setEnabled(false);

    auto* line = new QFrame(area);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setObjectName(QStringLiteral("lnToolbar"));
    line->setGeometry(0, 51, WindowWidth, 2);

    connect(btnAdd_, &QToolButton::clicked, this, &MainWindow::AddFromDialog);
    connect(btnRemove_, &QToolButton::clicked, this, &MainWindow::RemoveSelected);
    connect(btnClear_, &QToolButton::clicked, this, &MainWindow::ClearList);
    connect(btnEdit_, &QToolButton::clicked, this,
            [this] { ShowListPopup(btnEdit_->mapToGlobal(QPoint(0, btnEdit_->height()))); });
    connect(btnStart_, &QToolButton::clicked, this, &MainWindow::StartConversion);
    connect(btnExit, &QToolButton::clicked, this, &MainWindow::close);
    connect(btnSettings, &QToolButton::clicked, this, [this] { format_->ShowProfileSettings(); });
}

void MainWindow::CreateStartButtons(QWidget* area) {
    btnStartRow_ = new QPushButton(PictureIcon(Picture::Start, 20), tr("&Start"), area);
    btnStartRow_->setObjectName(QStringLiteral("SpeedButton1"));
    btnStartRow_->setIconSize(QSize(20, 20));
    btnStartRow_->setGeometry(674, 454, 106, 38);
    connect(btnStartRow_, &QPushButton::clicked, this, &MainWindow::StartConversion);

    // Never shown: their enabled states mirror the progress window's run buttons.
    btnStopRun_ = new QPushButton(tr("Stop"), area);
    btnStopRun_->setObjectName(QStringLiteral("btnStop"));
    btnPauseRun_ = new QPushButton(tr("Pause"), area);
    btnPauseRun_->setObjectName(QStringLiteral("btnPause"));
    btnResumeRun_ = new QPushButton(tr("Resume"), area);
    btnResumeRun_->setObjectName(QStringLiteral("btnResume"));
    for (QPushButton* button : {btnStopRun_, btnPauseRun_, btnResumeRun_}) {
        button->hide();
        button->setEnabled(false);
    }
}

void MainWindow::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("suiMainMenu1"));

    QMenu* mnuFile = bar->addMenu(tr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    AddEntry(mnuFile, "actAdd", tr("&Add"), this, &MainWindow::AddFromDialog);
    AddEntry(mnuFile, "actRemove", tr("&Remove"), this, &MainWindow::RemoveSelected);
    AddEntry(mnuFile, "actClear", tr("&Clear"), this, &MainWindow::ClearList);
    AddEntry(mnuFile, "actStart", tr("&Start"), this, &MainWindow::StartConversion);
    mnuFile->addSeparator();
    AddEntry(mnuFile, "actExit", tr("&Exit"), this, &MainWindow::close);

    QMenu* mnuEdit = bar->addMenu(tr("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    ToolWindows* tools = tools_.get();
    ConversionList* list = &List();
    editRowEntries_ << AddEntry(mnuEdit, "actCrop", tr("&Crop"), tools,
                                &ToolWindows::ShowCropEditor);
    editRowEntries_ << AddEntry(mnuEdit, "actTrim", tr("&Trim"), tools,
                                &ToolWindows::ShowTrimEditor);
    editRowEntries_ << AddEntry(mnuEdit, "actTracks", tr("Trac&ks"), tools,
                                &ToolWindows::ShowTracks);
    actWatermark_ = AddEntry(mnuEdit, "actWatermark", tr("&Video Effect && Water Mark"), tools,
                             &ToolWindows::ShowWatermarkEditor);
    actWatermark_->setVisible(false);
    editRowEntries_ << actWatermark_;
    mnuEdit->addSeparator();
    editRowEntries_ << AddEntry(mnuEdit, "actCheckAll", tr("Check &All"), this,
                                [list] { list->CheckAll(); });
    editRowEntries_ << AddEntry(mnuEdit, "actUncheckAll", tr("&Uncheck All"), this,
                                [list] { list->UncheckAll(); });
    editRowEntries_ << AddEntry(mnuEdit, "actReverseCheck", tr("&Reverse Check"), this,
                                [list] { list->ReverseCheck(); });
    mnuEdit->addSeparator();
    editRowEntries_ << AddEntry(mnuEdit, "actCheck", tr("C&heck"), this,
                                [list] { list->CheckSelected(); });
    editRowEntries_ << AddEntry(mnuEdit, "actUncheck", tr("U&ncheck"), this,
                                [list] { list->UncheckSelected(); });
    mnuEdit->addSeparator();
    editRowEntries_ << AddEntry(mnuEdit, "actCopyEdits", tr("Cop&y edits"), this,
                                [this] { files_->CopyEditsFromDialog(); });
    actPasteEdits_ = AddEntry(mnuEdit, "actPasteEdits", tr("&Paste edits"), this,
                              [this] { files_->PasteEdits(); });
    connect(mnuEdit, &QMenu::aboutToShow, this, &MainWindow::UpdateEditMenu);

    QMenu* mnuTools = bar->addMenu(tr("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    AddEntry(mnuTools, "actPreference", tr("&Preference"), tools, &ToolWindows::ShowPreferences);
    // Shown, so that the profile settings dialog can be reached at all.
    AddEntry(mnuTools, "actSettings", tr("Se&ttings"), this, [this] {
        format_->SaveCollapsedStates();
        format_->ShowProfileSettings();
    });
    QMenu* mnuSkin = mnuTools->addMenu(tr("&Skin"));
    mnuSkin->setObjectName(QStringLiteral("mnuSkin"));
    QString skinLetters;
    for (int i = 0; i < ThemeCount; ++i) {
        const QByteArray name = "actSkin" + QByteArray::number(i);
        QAction* entry = AddEntry(mnuSkin, name.constData(),
                                  WithMnemonic(ThemeDisplayName(*BuiltInTheme(i)), skinLetters),
                                  this, [this, i] { ChooseSkin(i); });
        entry->setCheckable(true);
        skinEntries_ << entry;
    }
    connect(mnuSkin, &QMenu::aboutToShow, this, &MainWindow::ShowSkinMenu);

    QMenu* mnuHelp = bar->addMenu(tr("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    // The guide installed with the program; the project's page for the other two.
    AddEntry(mnuHelp, "actHelp", tr("&Help"), this, [this] {
        const QString guide = Global().HelpUrl();
        if (!services_.OpenFile(guide))
            ReportUnopened(*prompter_, guide);
    });
    mnuHelp->addSeparator();
    const auto openProjectPage = [this] {
        const QString page = Global().WebSiteUrl();
        if (!services_.OpenAddress(page))
            ReportUnopened(*prompter_, page);
    };
    AddEntry(mnuHelp, "actWebSite", tr("&Web Site"), this, openProjectPage);
    AddEntry(mnuHelp, "actSupport", tr("&Support and Contact"), this, openProjectPage);
    AddEntry(mnuHelp, "actAbout", tr("&About"), tools, &ToolWindows::ShowAbout);
}

void MainWindow::CreatePopupMenu() {
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("suiPopupMenu1"));
    ToolWindows* tools = tools_.get();
    popupRowEntries_ << AddEntry(popupMenu_, "popCrop", tr("&Crop"), tools,
                                 &ToolWindows::ShowCropEditor);
    popupRowEntries_ << AddEntry(popupMenu_, "popTrim", tr("&Trim"), tools,
                                 &ToolWindows::ShowTrimEditor);
    popupRowEntries_ << AddEntry(popupMenu_, "popTracks", tr("Trac&ks"), tools,
                                 &ToolWindows::ShowTracks);
    popWatermark_ = AddEntry(popupMenu_, "popWatermark", tr("&Video Effect && Water Mark"), tools,
                             &ToolWindows::ShowWatermarkEditor);
    popWatermark_->setVisible(false);
    popupRowEntries_ << popWatermark_;
    popupMenu_->addSeparator();
    // Each entry has a letter of its own, so the keyboard reaches every one.
    popAdd_ = AddEntry(popupMenu_, "popAdd", tr("&Add"), this, &MainWindow::AddFromDialog);
    popupRowEntries_ << AddEntry(popupMenu_, "popRemove", tr("&Remove"), this,
                                 &MainWindow::RemoveSelected);
    popupRowEntries_ << AddEntry(popupMenu_, "popClear", tr("C&lear"), this,
                                 &MainWindow::ClearList);
    popupRowEntries_ << AddEntry(popupMenu_, "popStart", tr("&Start"), this,
                                 &MainWindow::StartConversion);
    popupMenu_->addSeparator();
    popupRowEntries_ << AddEntry(popupMenu_, "popFileInfo", tr("Video &Information"), tools,
                                 &ToolWindows::ShowFileInfo);
    popupMenu_->addSeparator();
    popupRowEntries_ << AddEntry(popupMenu_, "popCopyEdits", tr("Cop&y edits"), this,
                                 [this] { files_->CopyEditsFromDialog(); });
    popPasteEdits_ = AddEntry(popupMenu_, "popPasteEdits", tr("&Paste edits"), this,
                              [this] { files_->PasteEdits(); });
    connect(popupMenu_, &QMenu::aboutToShow, this, &MainWindow::UpdatePopupMenu);
}

// What the areas and the preview pane announce.
void MainWindow::ConnectAreas() {
    connect(files_.get(), &FileListArea::FilesAdded, this, &MainWindow::EnableRunButtons);
    connect(files_.get(), &FileListArea::PopupRequested, this, &MainWindow::ShowListPopup);
    connect(files_.get(), &FileListArea::PreviewRequested, this, &MainWindow::ShowPreview);
    connect(&List(), &ConversionList::Emptied, this, &MainWindow::StopPreview);
    // The list names what a run writes with the profile now current.
    connect(format_.get(), &FormatArea::ProfileChanged, &List(),
            &ConversionList::UpdateDestinations);
    connect(format_.get(), &FormatArea::ControlsFilled, this, &MainWindow::SetTabOrder);
    connect(tools_.get(), &ToolWindows::EditorOpening, this, &MainWindow::StopPreview);
    connect(updates_.get(), &UpdateNotice::NewsReady, this, [this] {
        // A run that is on show picks the news up at its next rotation.
        if (starter_)
            starter_->Window().SetNews(updates_->News(), updates_->Version(),
                                       Global().ProductName());
    });
    connect(updates_.get(), &UpdateNotice::UpgradeAccepted, this, &MainWindow::CloseWithoutAsking);
    // Play on an empty list: the add dialog, and the row plays once files came in. A cancelled
    // dialog leaves nothing pending.
    connect(previewPane_.get(), &PreviewPane::AddRequested, this, [this] {
        if (!files_->AddFromDialog()) {
            previewPane_->FilesAdded(0);
            return;
        }
        if (List().Selected() >= 0)
            ShowPreview(List().Selected());
    });
}

void MainWindow::LoadLibraries() {
    if (player_->LibrariesLoaded())
        return;
    // Only the hidden log hears of a failure now; adding files and the preview try again.
    if (!player_->LoadLibraries(LibraryFolder().toStdString()))
        mmoLog_->appendPlainText(QString::fromStdString(player_->LastErrorMessage()));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    closed_ = false;
    // Where the last exit left it the first time; later shows (a theme change) keep where it
    // is now.
    if (!placed_) {
        placed_ = true;
        PlaceAtFirstShow();
    }
    if (!event->spontaneous())
        FormShow();
}

void MainWindow::FormShow() {
    StopPreview();
    trcPreview_->setEnabled(false);

    outputFolder_->ShowStoredFolder();
    AppSettings settings = Settings();
    const int volume = settings.Volume();
    trcVolume_->setValue(volume);
    const int mute = settings.Mute();
    if (mute == 1 || mute == 0)
        ckMute_->setChecked(mute == 1);

    files_->SizeColumns();

    Global().SetVersionText(FileVersionText());
    setWindowTitle(Global().ProductName() + Global().VersionText());

    format_->Fill();
    updates_->Check();
}

void MainWindow::SetTabOrder() {
    std::vector<QWidget*> chain;
    for (const QList<QWidget*>& part :
         {files_->TabChain(), format_->TabChain(), outputFolder_->TabChain()})
        chain.insert(chain.end(), part.begin(), part.end());
    chain.push_back(btnStartRow_);
    for (size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

AppSettings MainWindow::Settings() const {
    return AppSettings(services_.SettingsFile);
}

void MainWindow::ApplyTheme(QWidget* window) const {
    if (window->palette() != ThemePalette(activeTheme_))
        window->setPalette(ThemePalette(activeTheme_));
}

void MainWindow::ApplyThemeNumber(int index) {
    activeTheme_ = index;
    // Set for the whole application, so every window, dialog, menu and message box takes it,
    // also the ones made by other parts of the program.
    QApplication::setPalette(ThemePalette(index));
    qApp->setStyleSheet(ThemeStyleSheet(index));
    ApplyTheme(this);
    files_->SetTheme(index);
}

void MainWindow::ShowSkinMenu() {
    const int entry = SkinEntryToCheck(Settings().SkinIndex());
    if (entry != NoTheme)
        skinEntries_[entry]->setChecked(true);
}

void MainWindow::ChooseSkin(int index) {
    if (index < 0 || index >= ThemeCount)
        return;
    const int stored = SkinEntryToCheck(Settings().SkinIndex());
    if (stored == index || (stored == NoTheme && activeTheme_ == index)) {
        skinEntries_[index]->setChecked(true);
        return;
    }
    const bool wasVisible = isVisible();
    hide();
    ApplyThemeNumber(index);
    for (int i = 0; i < ThemeCount; ++i) skinEntries_[i]->setChecked(i == index);
    if (wasVisible)
        show();
    Settings().SetSkinIndex(index);
}

int MainWindow::AddFiles(const QStringList& paths) {
    return files_->AddFiles(paths);
}

void MainWindow::AddFromDialog() {
    files_->AddFromDialog();
}

void MainWindow::RemoveSelected() {
    files_->RemoveSelected();
}

void MainWindow::ClearList() {
    files_->Clear();
}

void MainWindow::EnableRunButtons() {
    btnStart_->setEnabled(true);
    btnClear_->setEnabled(true);
    btnRemove_->setEnabled(true);
}

void MainWindow::UpdateEditMenu() {
    actWatermark_->setVisible(true);
    const bool rows = List().RowActionsEnabled();
    for (QAction* action : editRowEntries_) action->setEnabled(rows);
    actPasteEdits_->setEnabled(rows && files_->HasCopiedEdits());
}

void MainWindow::UpdatePopupMenu() {
    popWatermark_->setVisible(true);
    const bool rows = List().RowActionsEnabled();
    for (QAction* action : popupRowEntries_) action->setEnabled(rows);
    popPasteEdits_->setEnabled(rows && files_->HasCopiedEdits());
    popAdd_->setEnabled(true);
}

void MainWindow::ShowListPopup(const QPoint& globalPosition) {
    popupMenu_->popup(globalPosition);
}

void MainWindow::ShowPreview(int row) {
    if (previewPane_->Model().PlayAfterAdd())
        previewPane_->FilesAdded(List().Count());
    else
        previewPane_->PlayRow(row);
}

void MainWindow::StopPreview() {
    if (previewPane_)
        previewPane_->Stop();
}

void MainWindow::StartConversion() {
    if (!starter_) {
        starter_ = std::make_unique<ConversionStarter>(Program(), services_, this);
        const auto enableToolbar = [this](bool enabled) {
            for (QToolButton* button : {btnAdd_, btnRemove_, btnClear_, btnStart_})
                button->setEnabled(enabled);
        };
        // The hidden run buttons follow the progress window's: Stop and Pause while a run
        // converts, Resume instead of Pause while it is paused, none between runs.
        const auto runButtons = [this](bool stop, bool pause, bool resume) {
            btnStopRun_->setEnabled(stop);
            btnPauseRun_->setEnabled(pause);
            btnResumeRun_->setEnabled(resume);
        };
        RunController& run = starter_->Controller();
        connect(&run, &RunController::Started, this, [enableToolbar, runButtons] {
            enableToolbar(false);
            runButtons(true, true, false);
        });
        connect(&run, &RunController::Paused, this,
                [runButtons] { runButtons(true, false, true); });
        connect(&run, &RunController::Resumed, this,
                [runButtons] { runButtons(true, true, false); });
        connect(&run, &RunController::RunEnded, this,
                [runButtons] { runButtons(false, false, false); });
        connect(&run, &RunController::Finished, this, [enableToolbar, runButtons] {
            enableToolbar(true);
            runButtons(false, false, false);
        });
        updates_->FollowRun(run);
    }
    // What the window holds goes down before the run reads it: a frame size typed into the
    // parameter editor and not yet confirmed still converts (a refused one has already been
    // reported and put back), and the preview lets go of its file.
    format_->CommitFrameSize();
    if (List().CheckedCount() > 0)
        StopPreview();
    starter_->Window().SetNews(updates_->News(), updates_->Version(), Global().ProductName());
    starter_->Start();
    if (interrupted_)
        CloseWithoutAsking();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    files_->AddFiles(ExpandDroppedPaths(paths));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every other window of the application takes the main window's theme when shown.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !qobject_cast<QMenu*>(widget))
            ApplyTheme(widget);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::Interrupt() {
    interrupted_ = true;
    // A run ends first; its Start then returns and closes the window.
    if (starter_ && starter_->Running()) {
        starter_->Interrupt();
        return;
    }
    CloseWithoutAsking();
}

void MainWindow::CloseWithoutAsking() {
    skipExitQuestion_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closed_ || FormCloseQuery()) {
        event->accept();
        return;
    }
    event->ignore();
}

bool MainWindow::FormCloseQuery() {
    exitConfirmed_ = false;
    if (!skipExitQuestion_ &&
        !prompter_->AskYesNo(ConfirmCaption, tr("Do you really want to exit?")))
        return false;
    skipExitQuestion_ = false;
    exitConfirmed_ = true;
    updates_->StopAsking();
    format_->SaveCollapsedStates();
    files_->KeepNow();
    KeepPlace();
    // Handlers go first, so nothing the stopping tasks report reaches a closing window.
    ConvertEngine& engine = Engine();
    engine.OnCustomHook = nullptr;
    engine.OnDrawFrame = nullptr;
    engine.OnPreviewBitmap = nullptr;
    engine.OnProgress = nullptr;
    engine.OnTerminate = nullptr;
    engine.Stop(true);
    player_->Stop(false);
    // The run's task table goes after the engine stopped.
    starter_.reset();
    DestroyGlobal();
    closed_ = true;
    return true;
}

}  // namespace kavel
