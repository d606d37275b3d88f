#include "app/windows/MainWindow.h"

#include "app/OutputFolder.h"
#include "app/windows/AboutDialog.h"
#include "app/windows/DirectoryChooser.h"
#include "app/windows/MessageBoxPrompter.h"
#include "app/windows/Pictures.h"
#include "app/windows/PreviewPane.h"
#include "common/GlobalObject.h"
#include "common/Theme.h"
#include "player/MediaPlayer.h"
#include "queue/AddFilters.h"
#include "queue/ConversionList.h"
#include "queue/ConversionListModel.h"
#include "queue/windows/FileListDelegate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <algorithm>

namespace kavel {

namespace {

constexpr int WindowWidth = 786;
constexpr int WindowHeight = 522;

const QString kExitQuestion = QStringLiteral("Do you really want to exit?");
const QString kWarning = QStringLiteral("Warning");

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

// The width a header caption needs: its text and the section's padding and border.
int CaptionWidth(const QHeaderView* header, const QString& caption) {
    return header->fontMetrics().horizontalAdvance(caption) + 12;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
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
    // The view goes with the window's children, after the list it shows.
    lvFiles->setModel(nullptr);
    // The run goes first: it stops its tasks while the engine is still there.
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
    program_ = std::make_unique<kavel::Program>(*prompter_, services_.SettingsFile);
    // The window keeps its own copy: the global object is freed on exit, settings still count.
    services_.SettingsFile = program_->SettingsFile();
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(program_->Global().ProductName());
    player_ = std::make_unique<kavel::MediaPlayer>();

    filesModel_ = std::make_unique<ConversionListModel>(List());
    connect(&List(), &ConversionList::Emptied, this, &MainWindow::StopPreview);

    setWindowIcon(PictureIcon(Picture::Application, 32));
    setFixedSize(WindowWidth, WindowHeight);
    setAcceptDrops(true);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("pnlMain"));
    setCentralWidget(area);
    CreateToolbar(area);
    CreateList(area);
    CreateFormatArea(area);
    CreateOutputRow(area);
    CreatePreview(area);
    CreateMenus();
    CreatePopupMenu();
    EnableLaterEntries();

    mmoLog = new QPlainTextEdit(area);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    mmoLog->setVisible(false);
    CreatePreviewPane();

    const int stored = Settings().SkinIndex();
    ApplyThemeNumber(SkinEntryToCheck(stored));

    qApp->installEventFilter(this);
    LoadLibraries();
}

void MainWindow::CreateToolbar(QWidget* area) {
    btnAdd = ToolbarButton(area, "btnAdd", QStringLiteral("&Add"), Picture::Add, 4);
    btnRemove = ToolbarButton(area, "btnRemove", QStringLiteral("&Remove"), Picture::Remove, 68);
    btnClear = ToolbarButton(area, "btnClear", QStringLiteral("&Clear"), Picture::Clear, 132);
    BtnEdit = ToolbarButton(area, "BtnEdit", QStringLiteral("&Edit"), Picture::Edit, 196);
    btnStart = ToolbarButton(area, "btnStart", QStringLiteral("&Start"), Picture::Start, 260);
    btnExit = ToolbarButton(area, "btnExit", QStringLiteral("&Exit"), Picture::Exit, 324);
    btnSettings =
        ToolbarButton(area, "btnSettings", QStringLiteral("&Settings"), Picture::Settings, 388);
    btnSettings->setVisible(false);
    // Alt+E belongs to the Edit menu, and Alt+S to the "Start" button beside the output row
    // (always enabled): the same letters on these tool bar buttons would make both ambiguous,
    // and Qt then runs neither. Their captions keep the underline.
    for (QToolButton* button : {BtnEdit, btnExit, btnStart}) button->setShortcut(QKeySequence());
    // Enabled by the first successful add, and again at the end of every run.
    btnRemove->setEnabled(false);
    btnClear->setEnabled(false);
    btnStart->setEnabled(false);

    auto* line = new QFrame(area);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 51, WindowWidth, 2);

    connect(btnAdd, &QToolButton::clicked, this, &MainWindow::AddFromDialog);
    connect(btnRemove, &QToolButton::clicked, this, &MainWindow::RemoveSelected);
    connect(btnClear, &QToolButton::clicked, this, &MainWindow::ClearList);
    connect(BtnEdit, &QToolButton::clicked, this,
            [this] { ShowListPopup(BtnEdit->mapToGlobal(QPoint(0, BtnEdit->height()))); });
    connect(btnStart, &QToolButton::clicked, this, &MainWindow::StartConversion);
    connect(btnExit, &QToolButton::clicked, this, &MainWindow::close);
    connect(btnSettings, &QToolButton::clicked, this, &MainWindow::ShowProfileSettings);
}

void MainWindow::CreateList(QWidget* area) {
    lvFiles = new QTreeView(area);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setGeometry(6, 58, 516, 184);
    lvFiles->setModel(filesModel_.get());
    lvFiles->setItemDelegate(new FileListDelegate([this] { return activeTheme_; }, lvFiles));
    lvFiles->setRootIsDecorated(false);
    lvFiles->setIndentation(0);
    lvFiles->setUniformRowHeights(true);
    lvFiles->setAllColumnsShowFocus(true);
    lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    lvFiles->setTextElideMode(Qt::ElideRight);
    lvFiles->header()->setSectionsClickable(false);
    lvFiles->header()->setSectionsMovable(false);
    lvFiles->header()->setStretchLastSection(false);
    lvFiles->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvFiles->installEventFilter(this);
    lvFiles->setAccessibleName(QStringLiteral("Files to convert"));

    connect(lvFiles, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowListPopup(lvFiles->viewport()->mapToGlobal(at)); });
    connect(lvFiles, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
        if (List().Selected() >= 0)
            ShowPreview(List().Selected());
    });
    connect(lvFiles->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                List().Select(current.isValid() ? current.row() : -1);
            });
    connect(&List(), &ConversionList::SelectionChanged, this, &MainWindow::SelectRow);
    connect(&List(), &ConversionList::RowsInserted, this, [this](int first) {
        if (first == 0)
            SizeColumns();
    });
}

// The view shows the list's selection after an operation moved it.
void MainWindow::SelectRow(int row) {
    if (row < 0) {
        lvFiles->selectionModel()->clearSelection();
        return;
    }
    lvFiles->selectionModel()->setCurrentIndex(
        filesModel_->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::CreateFormatArea(QWidget* area) {
    lblOutputFormat =
        Label(area, "lblOutputFormat", QStringLiteral("Output Format:"), QRect(6, 250, 104, 28));
    pnlFormat = new QWidget(area);
    pnlFormat->setObjectName(QStringLiteral("pnlFormat"));
    pnlFormat->setGeometry(112, 250, 410, 28);

    grpbxVideo = new QGroupBox(QStringLiteral("Video Options"), area);
    grpbxVideo->setObjectName(QStringLiteral("grpbxVideo"));
    grpbxVideo->setGeometry(6, 282, 256, 168);
    grpbxAudio = new QGroupBox(QStringLiteral("Audio Options"), area);
    grpbxAudio->setObjectName(QStringLiteral("grpbxAudio"));
    grpbxAudio->setGeometry(266, 282, 256, 168);
}

void MainWindow::CreateOutputRow(QWidget* area) {
    lblOutputDirectory = Label(area, "lblOutputDirectory", QStringLiteral("Output Directory:"),
                               QRect(6, 460, 112, 26));
    edDirectory = new QLineEdit(area);
    edDirectory->setObjectName(QStringLiteral("edDirectory"));
    edDirectory->setReadOnly(true);
    edDirectory->setGeometry(118, 460, 404, 26);
    edDirectory->setAccessibleName(QStringLiteral("Output Directory"));
    QPalette field = edDirectory->palette();
    field.setColor(QPalette::Base, QColor(0xF6, 0xF7, 0xF8));
    edDirectory->setPalette(field);
    btnBrows = new QPushButton(QStringLiteral("Browse"), area);
    btnBrows->setObjectName(QStringLiteral("btnBrows"));
    btnBrows->setGeometry(530, 459, 66, 28);
    btnOpen = new QPushButton(QStringLiteral("Open"), area);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setGeometry(600, 459, 66, 28);
    SpeedButton1 = new QPushButton(PictureIcon(Picture::Start, 20), QStringLiteral("&Start"), area);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIconSize(QSize(20, 20));
    SpeedButton1->setGeometry(674, 454, 106, 38);

    // Never shown: their enabled states mirror the progress window's run buttons.
    btnStopRun = new QPushButton(QStringLiteral("Stop"), area);
    btnStopRun->setObjectName(QStringLiteral("btnStop"));
    btnPauseRun = new QPushButton(QStringLiteral("Pause"), area);
    btnPauseRun->setObjectName(QStringLiteral("btnPause"));
    btnResumeRun = new QPushButton(QStringLiteral("Resume"), area);
    btnResumeRun->setObjectName(QStringLiteral("btnResume"));
    for (QPushButton* button : {btnStopRun, btnPauseRun, btnResumeRun}) {
        button->hide();
        button->setEnabled(false);
    }

    connect(edDirectory, &QLineEdit::textChanged, this,
            [this](const QString& text) { Settings().SetOutPutDir(text); });
    connect(btnBrows, &QPushButton::clicked, this, &MainWindow::ChooseOutputFolder);
    connect(btnOpen, &QPushButton::clicked, this, &MainWindow::OpenOutputFolder);
    connect(SpeedButton1, &QPushButton::clicked, this, &MainWindow::StartConversion);
}

void MainWindow::CreatePreview(QWidget* area) {
    grpPreview = new QGroupBox(QStringLiteral("Preview"), area);
    grpPreview->setObjectName(QStringLiteral("grpPreview"));
    grpPreview->setGeometry(528, 54, 252, 396);
    pan1 = new QFrame(grpPreview);
    pan1->setObjectName(QStringLiteral("pan1"));
    pan1->setGeometry(4, 20, 243, 171);
    pan1->setAutoFillBackground(true);
    QPalette grey = pan1->palette();
    grey.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    pan1->setPalette(grey);

    trcPreview = new QSlider(Qt::Horizontal, grpPreview);
    trcPreview->setObjectName(QStringLiteral("trcPreview"));
    trcPreview->setGeometry(4, 198, 243, 22);
    trcPreview->setTickPosition(QSlider::NoTicks);

    imgbtnPlay =
        PreviewButton(grpPreview, "imgbtnPlay", QStringLiteral("play"), Picture::Play, 4, 226);
    imgbtnPAuse =
        PreviewButton(grpPreview, "imgbtnPAuse", QStringLiteral("pause"), Picture::Pause, 34, 226);
    imgbtnStop =
        PreviewButton(grpPreview, "imgbtnStop", QStringLiteral("stop"), Picture::Stop, 64, 226);
    imgbtnSnap = PreviewButton(grpPreview, "imgbtnSnap", QStringLiteral("capture image"),
                               Picture::Snapshot, 94, 226);
    // The position has milliseconds ("00:01:02.345"): the times get a row of their own.
    lblTime = Label(grpPreview, "lblTime", QStringLiteral("00:00:00.000"), QRect(6, 254, 84, 24));
    Label(grpPreview, "lblTimeSeparator", QStringLiteral("/"), QRect(92, 254, 8, 24));
    lblPTS = Label(grpPreview, "lblPTS", QStringLiteral("00:00:00.000"), QRect(102, 254, 96, 24));

    ckMute = new QCheckBox(QStringLiteral("Mute"), grpPreview);
    ckMute->setObjectName(QStringLiteral("ckMute"));
    ckMute->setGeometry(6, 284, 64, 24);
    trcVolume = new QSlider(Qt::Horizontal, grpPreview);
    trcVolume->setObjectName(QStringLiteral("trcVolume"));
    trcVolume->setGeometry(74, 284, 172, 24);
    trcVolume->setRange(0, 128);

    // The preview pane is filled in by the preview itself; until then it only shows its parts.
    for (QWidget* control : {static_cast<QWidget*>(pan1), static_cast<QWidget*>(trcPreview),
                             static_cast<QWidget*>(imgbtnPlay), static_cast<QWidget*>(imgbtnPAuse),
                             static_cast<QWidget*>(imgbtnStop), static_cast<QWidget*>(imgbtnSnap),
                             static_cast<QWidget*>(ckMute), static_cast<QWidget*>(trcVolume)})
        control->setEnabled(false);
}

void MainWindow::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("suiMainMenu1"));

    mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    actAdd = mnuFile->addAction(QStringLiteral("&Add"), this, &MainWindow::AddFromDialog);
    actRemove = mnuFile->addAction(QStringLiteral("&Remove"), this, &MainWindow::RemoveSelected);
    actClear = mnuFile->addAction(QStringLiteral("&Clear"), this, &MainWindow::ClearList);
    actStart = mnuFile->addAction(QStringLiteral("&Start"), this, &MainWindow::StartConversion);
    mnuFile->addSeparator();
    actExit = mnuFile->addAction(QStringLiteral("&Exit"), this, &MainWindow::close);

    mnuEdit = bar->addMenu(QStringLiteral("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    actCrop = mnuEdit->addAction(QStringLiteral("&Crop"), this, &MainWindow::ShowCropEditor);
    actTrim = mnuEdit->addAction(QStringLiteral("&Trim"), this, &MainWindow::ShowTrimEditor);
    actWatermark = mnuEdit->addAction(QStringLiteral("&Video Effect && Water Mark"), this,
                                      &MainWindow::ShowWatermarkEditor);
    actWatermark->setVisible(false);
    mnuEdit->addSeparator();
    actCheckAll =
        mnuEdit->addAction(QStringLiteral("Check &All"), this, [this] { List().CheckAll(); });
    actUncheckAll =
        mnuEdit->addAction(QStringLiteral("&Uncheck All"), this, [this] { List().UncheckAll(); });
    actReverseCheck = mnuEdit->addAction(QStringLiteral("&Reverse Check"), this,
                                         [this] { List().ReverseCheck(); });
    mnuEdit->addSeparator();
    actCheck =
        mnuEdit->addAction(QStringLiteral("C&heck"), this, [this] { List().CheckSelected(); });
    actUncheck =
        mnuEdit->addAction(QStringLiteral("U&ncheck"), this, [this] { List().UncheckSelected(); });
    connect(mnuEdit, &QMenu::aboutToShow, this, &MainWindow::UpdateEditMenu);

    mnuTools = bar->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    actPreference =
        mnuTools->addAction(QStringLiteral("&Preference"), this, &MainWindow::ShowPreferences);
    // Shown, so that the profile settings dialog can be reached at all.
    actSettings = mnuTools->addAction(QStringLiteral("Se&ttings"), this, [this] {
        SaveCollapsedStates();
        ShowProfileSettings();
    });
    mnuSkin = mnuTools->addMenu(QStringLiteral("&Skin"));
    mnuSkin->setObjectName(QStringLiteral("mnuSkin"));
    QString skinLetters;
    for (int i = 0; i < ThemeCount; ++i) {
        actSkin[i] = mnuSkin->addAction(WithMnemonic(BuiltInTheme(i)->Name, skinLetters), this,
                                        [this, i] { ChooseSkin(i); });
        actSkin[i]->setCheckable(true);
    }
    connect(mnuSkin, &QMenu::aboutToShow, this, &MainWindow::ShowSkinMenu);

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    // The guide installed with the program; the project's page for the other two.
    actHelp = mnuHelp->addAction(QStringLiteral("&Help"), this, [this] {
        const QString guide = Global().HelpUrl();
        if (!services_.OpenFile(guide))
            ReportUnopened(Prompter(), guide);
    });
    mnuHelp->addSeparator();
    const auto openProjectPage = [this] {
        const QString page = Global().WebSiteUrl();
        if (!services_.OpenAddress(page))
            ReportUnopened(Prompter(), page);
    };
    actWebSite = mnuHelp->addAction(QStringLiteral("&Web Site"), this, openProjectPage);
    actSupport = mnuHelp->addAction(QStringLiteral("&Support and Contact"), this, openProjectPage);
    actAbout = mnuHelp->addAction(QStringLiteral("&About"), this, &MainWindow::ShowAbout);
}

void MainWindow::CreatePopupMenu() {
    suiPopupMenu1 = new QMenu(this);
    suiPopupMenu1->setObjectName(QStringLiteral("suiPopupMenu1"));
    popCrop = suiPopupMenu1->addAction(QStringLiteral("&Crop"), this, &MainWindow::ShowCropEditor);
    popTrim = suiPopupMenu1->addAction(QStringLiteral("&Trim"), this, &MainWindow::ShowTrimEditor);
    popWatermark = suiPopupMenu1->addAction(QStringLiteral("&Video Effect && Water Mark"), this,
                                            &MainWindow::ShowWatermarkEditor);
    popWatermark->setVisible(false);
    suiPopupMenu1->addSeparator();
    // Each entry has a letter of its own, so the keyboard reaches every one.
    popAdd = suiPopupMenu1->addAction(QStringLiteral("&Add"), this, &MainWindow::AddFromDialog);
    popRemove =
        suiPopupMenu1->addAction(QStringLiteral("&Remove"), this, &MainWindow::RemoveSelected);
    popClear = suiPopupMenu1->addAction(QStringLiteral("C&lear"), this, &MainWindow::ClearList);
    popStart =
        suiPopupMenu1->addAction(QStringLiteral("&Start"), this, &MainWindow::StartConversion);
    suiPopupMenu1->addSeparator();
    popFileInfo = suiPopupMenu1->addAction(QStringLiteral("Video &Information"), this,
                                           &MainWindow::ShowFileInfo);
    connect(suiPopupMenu1, &QMenu::aboutToShow, this, &MainWindow::UpdatePopupMenu);
}

void MainWindow::LoadLibraries() {
    if (player_->LibrariesLoaded())
        return;
    // Only the hidden log hears of a failure now; adding files and the preview try again.
    if (!player_->LoadLibraries((ProgramFolder() + QStringLiteral("LibAV")).toStdString()))
        mmoLog->appendPlainText(QString::fromStdString(player_->LastErrorMessage()));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    closed_ = false;
    // Centred on its screen the first time; later shows (a theme change) keep where it was put.
    if (!placed_) {
        placed_ = true;
        if (QScreen* where = screen()) {
            const QRect area = where->availableGeometry();
            move(area.center() - QPoint(WindowWidth / 2, WindowHeight / 2));
        }
    }
    if (!event->spontaneous())
        FormShow();
}

void MainWindow::FormShow() {
    setFixedSize(WindowWidth, WindowHeight);
    StopPreview();
    PlayAfterAdd = false;
    trcPreview->setEnabled(false);

    AppSettings settings = Settings();
    SetOutputFolderText(settings.OutPutDir());
    CurrentFormatCode = settings.FormatCode();
    CurrentFormatName = settings.FormatName();

    const int volume = settings.Volume();
    trcVolume->setValue(volume);
    const int mute = settings.Mute();
    if (mute == 1 || mute == 0)
        ckMute->setChecked(mute == 1);

    SizeColumns();

    Global().SetVersionText(FileVersionText());
    setWindowTitle(Global().ProductName() + Global().VersionText());

    FillFormatList();
    RunNewsFeed();
}

// The list's columns at their widths: at every show, and when the first file enters an empty
// list (the columns are made again then, whatever the user dragged them to).
void MainWindow::SizeColumns() {
    // A caption wider than its column (the font is the desktop's) widens the column instead
    // of being cut.
    QHeaderView* header = lvFiles->header();
    for (int i = 0; i < ListColumnCount; ++i)
        header->resizeSection(i, std::max(ListColumns()[size_t(i)].Width,
                                          CaptionWidth(header, ListColumns()[size_t(i)].Caption)));
    // Every word a run writes in "Progress" shows whole.
    int progressWidth = header->sectionSize(ListColumnCount - 1);
    for (const char* word : {"Cancelled", "Incomplete", "Failed", "100%"})
        progressWidth = std::max(progressWidth,
                                 lvFiles->fontMetrics().horizontalAdvance(QLatin1String(word)) + 8);
    header->resizeSection(ListColumnCount - 1, progressWidth);
}

void MainWindow::SetOutputFolderText(const QString& folder) {
    // Showing the folder also stores it, so the key exists after the first start.
    if (edDirectory->text() == folder)
        Settings().SetOutPutDir(folder);
    else
        edDirectory->setText(folder);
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
    lvFiles->viewport()->update();
}

int MainWindow::AddFiles(const QStringList& paths) {
    if (!Engine().LoadLibraries((ProgramFolder() + QStringLiteral("LibAV")).toStdString()))
        return 0;
    Engine().ClearTasks();
    const int added = List().Add(paths);
    if (added > 0)
        EnableRunButtons();
    lvFiles->viewport()->update();
    // What was left out is named once, each file with its reason, as the command line does.
    const std::vector<SkippedFile>& skipped = List().LastSkipped();
    if (!skipped.empty()) {
        QString text = skipped.size() == 1
                           ? QStringLiteral("1 file was not added:\n")
                           : QStringLiteral("%1 files were not added:\n").arg(skipped.size());
        for (const SkippedFile& file : skipped)
            text += QStringLiteral("\n") + file.Path + QStringLiteral("\n    ") + file.Reason;
        prompter_->ShowMessage(kWarning, text);
    }
    return added;
}

void MainWindow::AddFromDialog() {
    if (!Engine().LoadLibraries((ProgramFolder() + QStringLiteral("LibAV")).toStdString()))
        return;
    QStringList paths;
    if (services_.ChooseFiles) {
        paths = services_.ChooseFiles();
    } else {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog: a path can be typed, and it looks the same on every desktop.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setNameFilters(AddDialogNameFilters());
        dialog.setSizeGripEnabled(true);
        // Wide enough for the file list's columns to show whole dates.
        dialog.setMinimumSize(700, 440);
        if (dialog.exec() == QDialog::Accepted) {
            // The dialog gives only the files its filter shows when some of the typed names
            // are among them; the others typed beside them are the user's choice too.
            const auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            paths = WithTypedNames(dialog.selectedFiles(),
                                   TypedFileNames(nameBox ? nameBox->text() : QString(),
                                                  dialog.directory().absolutePath()));
        }
    }
    if (paths.isEmpty())
        return;
    AddFiles(paths);
    if (PlayAfterAdd) {
        PlayAfterAdd = false;
        if (List().Selected() >= 0)
            ShowPreview(List().Selected());
    }
}

void MainWindow::EnableRunButtons() {
    btnStart->setEnabled(true);
    btnClear->setEnabled(true);
    btnRemove->setEnabled(true);
}

void MainWindow::RemoveSelected() {
    List().Remove();
}

void MainWindow::ClearList() {
    if (List().Count() == 0)
        return;
    Engine().ClearTasks();
    List().Clear();
}

void MainWindow::UpdateEditMenu() {
    actWatermark->setVisible(true);
    const bool rows = List().RowActionsEnabled();
    for (QAction* action : {actCheckAll, actUncheckAll, actReverseCheck, actCheck, actUncheck})
        action->setEnabled(rows);
    for (QAction* action : {actCrop, actTrim, actWatermark})
        action->setEnabled(rows && laterEntries_.contains(action));
}

void MainWindow::UpdatePopupMenu() {
    popWatermark->setVisible(true);
    const bool rows = List().RowActionsEnabled();
    for (QAction* action : {popRemove, popClear, popStart}) action->setEnabled(rows);
    for (QAction* action : {popCrop, popTrim, popWatermark, popFileInfo})
        action->setEnabled(rows && laterEntries_.contains(action));
    popAdd->setEnabled(true);
}

// The keyboard's ways to a popup menu: the Menu key and Shift+F10.
bool MainWindow::IsPopupKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

void MainWindow::ShowListPopup(const QPoint& globalPosition) {
    suiPopupMenu1->popup(globalPosition);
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
    AddFiles(ExpandDroppedPaths(paths));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (watched == lvFiles && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
                static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
                RemoveSelected();
                return true;
            }
            if (watched == lvFiles && IsPopupKey(*static_cast<QKeyEvent*>(event))) {
                // Below the current row, or at the list's top without one.
                const QRect row = lvFiles->visualRect(lvFiles->currentIndex());
                const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
                ShowListPopup(lvFiles->viewport()->mapToGlobal(at));
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                watched->isWidgetType())
                ApplicationLeftButtonPress(watched);
            break;
        case QEvent::ApplicationDeactivate:
            ApplicationDeactivated();
            break;
        case QEvent::Show:
            // Every other window of the application takes the main window's theme when shown.
            if (watched != this && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->isWindow() && !qobject_cast<QMenu*>(widget))
                    ApplyTheme(widget);
            }
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::ShowSkinMenu() {
    const int entry = SkinEntryToCheck(Settings().SkinIndex());
    if (entry != NoTheme)
        actSkin[entry]->setChecked(true);
}

void MainWindow::ChooseSkin(int index) {
    if (index < 0 || index >= ThemeCount)
        return;
    const int stored = SkinEntryToCheck(Settings().SkinIndex());
    if (stored == index || (stored == NoTheme && activeTheme_ == index)) {
        actSkin[index]->setChecked(true);
        return;
    }
    const bool wasVisible = isVisible();
    hide();
    ApplyThemeNumber(index);
    for (int i = 0; i < ThemeCount; ++i) actSkin[i]->setChecked(i == index);
    if (wasVisible)
        show();
    Settings().SetSkinIndex(index);
}

void MainWindow::ChooseOutputFolder() {
    QString chosen;
    if (services_.ChooseFolder) {
        chosen = services_.ChooseFolder();
    } else {
        if (!directoryChooser_)
            directoryChooser_ = new DirectoryChooser(*prompter_, this);
        directoryChooser_->exec();
        chosen = directoryChooser_->ChosenFolder();
    }
    if (const auto folder = FolderToStore(edDirectory->text(), chosen))
        edDirectory->setText(*folder);  // the change writes "OutPutDir"
}

void MainWindow::OpenOutputFolder() {
    if (ShouldOpenFolder(edDirectory->text())) {
        const QString folder = Settings().OutPutDir();
        if (!services_.OpenFolder(folder))
            ReportUnopened(Prompter(), folder);
    }
}

void MainWindow::ShowAbout() {
    if (!aboutDialog_)
        aboutDialog_ = new AboutDialog(this, services_, Prompter());
    aboutDialog_->exec();
}

void MainWindow::Interrupt() {
    interrupted_ = true;
    // A run ends first; its Start then returns and closes the window (MainWindowRun.cpp).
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
    if (!skipExitQuestion_ && !prompter_->AskYesNo(ConfirmCaption, kExitQuestion))
        return false;
    skipExitQuestion_ = false;
    exitConfirmed_ = true;
    SaveCollapsedStates();
    // Handlers go first, so nothing the stopping tasks report reaches a closing window.
    ConvertEngine& engine = Engine();
    engine.OnCustomHook = nullptr;
    engine.OnDrawFrame = nullptr;
    engine.OnPreviewBitmap = nullptr;
    engine.OnProgress = nullptr;
    engine.OnTerminate = nullptr;
    engine.Stop(true);
    player_->Stop(false);
    ReleaseRun();
    DestroyGlobal();
    closed_ = true;
    return true;
}

}  // namespace kavel
