/*
 * Crop editor dialog: opens the selected row's file in the inherited player and keeps `CropModel`,
 * the preview and four spin boxes in step. The player's hook draws overlays into each decoded
 * picture on the video thread and stores it in `hooked_`. A 100 ms timer copies the newest stored
 * picture into `CropPreview`. Edits flow one way into the model: spin box changes and tracker
 * drags call model setters. The model's `Changed` signal then runs `ShowModel`, which writes the
 * margins back to the widgets under `showingModel_` so no echo returns. OK writes the model into
 * the row, and "Detect" runs `BorderSearch` and feeds its margins back through `Detected`.
 */
#include "editing/windows/CropWindow.h"

#include "editing/windows/EditorButtons.h"
#include "editing/windows/EditorRows.h"

#include "common/TimeText.h"
#include "editing/TrimModel.h"
#include "editing/windows/CropPreview.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"
#include "queue/RowEdits.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace kavel {

namespace {

// Interval of the timer that polls `hooked_` for a new picture.
constexpr int RepaintMs = 100;

}  // namespace

CropWindow::CropWindow(ConversionList& list, Prompter& prompter, QWidget* parent)
    : EditorWindow(list, prompter, "frmCrop", tr("Crop"), QSize(615, 435), parent) {
    Build();
    connect(&model_, &CropModel::Changed, this, &CropWindow::ShowModel);
    connect(&timer_, &QTimer::timeout, this, &CropWindow::Repaint);
    timer_.setInterval(RepaintMs);

    // `OpenSelected` reads the size stored here right after `OpenInPlayer` returns, to choose
    // between `Open` and `OpenWithoutVideo(true)`.
    player_->SetOnFileOpen(
        [this](MediaPlayer&, int64_t duration, int frameWidth, int frameHeight, int&, int&) {
            videoWidth_ = frameWidth;
            videoHeight_ = frameHeight;
            // A negative duration is kept as 0, so the labels and the seek lambda see no length.
            durationUs_ = duration > 0 ? duration : 0;
            lblLength->setText(FormatDuration(durationUs_));
            lblPTS->setText(FormatDuration(0));
            // Resets the bar to position 0 and hides it when the duration is 0.
            RestartSeekBar(trcPreview, duration);
        });
    player_->SetOnPosition([this](MediaPlayer&, int64_t pts) {
        lblPTS->setText(FormatDuration(std::max<int64_t>(pts, 0)));
    });
    player_->SetOnState([this](MediaPlayer&, PlayState state) { StateChanged(state); });
    // The video thread: the row's overlays and stored crop, then a copy for the timer.
    player_->SetOnHook([this](MediaPlayer&, Bitmap& bitmap, int64_t) {
        hook_.Draw(bitmap);
        // Only this store crosses threads; `Repaint` reads it from the timer on the main thread.
        hooked_.Store(bitmap);
    });
    player_->SetHook(true);
    // Fills the widgets from the model before any file is open.
    ShowModel();
}

CropWindow::~CropWindow() {
    timer_.stop();
    // The timer stops first, so `Repaint` cannot run. `player_` belongs to the base class and
    // outlives this class's members, so callbacks that capture `this` must be cleared here.
    ReleasePlayer();
}

void CropWindow::Build() {
    imgPreview = new CropPreview(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAccessibleName(tr("Crop preview"));
    // Minimum size; `resizeEvent` adds the window's growth to it.
    imgPreview->setFixedSize(CropModel::PreviewWidth, CropModel::PreviewHeight);
    connect(
        imgPreview, &CropPreview::TrackerDragged, this,
        [this](const QRect& proposed, bool moving) { model_.TrackerDragged(proposed, moving); });

    // The player's own drawing goes here; the user looks at imgPreview.
    pan1 = new QWidget(this);
    pan1->setObjectName(QStringLiteral("pan1"));
    pan1->setFixedSize(33, 41);
    surface_ = new VideoSurfaceWidget(pan1);
    surface_->setGeometry(0, 0, 33, 41);
    // The player draws into this hidden surface; the user sees the hook's copy in `imgPreview`.
    pan1->hide();

    const auto spin = [this](const char* name, const QString& accessible) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(accessible);
        // Video pixels, as Detect finds them and OK stores them: even numbers.
        box->setRange(0, 0);
        box->setSingleStep(2);
        box->setSuffix(tr(" px"));
        // Stepped only, never typed, so no value half-typed reaches the tracker.
        box->findChild<QLineEdit*>()->setReadOnly(true);
        return box;
    };
    spedUp = spin("spedUp", tr("Up"));
    spedDown = spin("spedDown", tr("Down"));
    spedLeft = spin("spedLeft", tr("Left"));
    spedRight = spin("spedRight", tr("Right"));
    connect(spedUp, &QSpinBox::valueChanged, this, [this](int v) {
        // `ShowModel`'s own `setValue` calls emit this signal too. Without the guard, each one
        // would push a half-updated set of margins back into the model.
        if (!showingModel_)
            model_.SetUp(v);
    });
    connect(spedDown, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showingModel_)
            model_.SetDown(v);
    });
    connect(spedLeft, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showingModel_)
            model_.SetLeft(v);
    });
    connect(spedRight, &QSpinBox::valueChanged, this, [this](int v) {
        if (!showingModel_)
            model_.SetRight(v);
    });
    auto* cropBox = new QGroupBox(tr("Crop Size"), this);
    auto* cropGrid = new QGridLayout(cropBox);
    // `AddEditorRow` returns the next free grid row.
    int row = AddEditorRow(cropGrid, 0, tr("&Up"), spedUp);
    row = AddEditorRow(cropGrid, row, tr("Do&wn"), spedDown);
    row = AddEditorRow(cropGrid, row, tr("&Left"), spedLeft);
    AddEditorRow(cropGrid, row, tr("R&ight"), spedRight);

    btnReset = EditorPushButton(this, "btnReset", tr("Re&set"), tr("Reset"));
    btnDefault = EditorPushButton(this, "btnDefault", tr("&Default"), tr("Default"));
    btnDetect = EditorPushButton(this, "btnDetect", tr("De&tect"), tr("Detect black borders"));
    btnDetect->setToolTip(tr("Crop the black bars along the picture's edges"));
    connect(btnDetect, &QPushButton::clicked, this, &CropWindow::Detect);
    connect(&search_, &BorderSearch::Finished, this, &CropWindow::Detected);
    lblDetect = EditorLabel(this, "lblDetect", tr("Detected borders"));
    lblDetect->setWordWrap(true);
    lblDetect->setTextFormat(Qt::PlainText);
    connect(btnReset, &QPushButton::clicked, &model_, &CropModel::Reset);
    connect(btnDefault, &QPushButton::clicked, &model_, &CropModel::Reset);
    cmbZoom = new QComboBox(this);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    cmbZoom->setAccessibleName(tr("Zoom"));
    cmbZoom->addItems({tr("Full screen"), tr("Letterbox")});
    // Shown, so that a row can keep a zoom of its own whatever the profile says.
    connect(cmbZoom, &QComboBox::activated, this, [this](int index) {
        // Index 1 is "Letterbox"; `OpenSelected` maps "lbox" back to index 1.
        model_.ChooseZoom(index == 1 ? QStringLiteral("lbox") : QStringLiteral("full"));
    });
    auto* side = new QVBoxLayout;
    side->addWidget(cropBox);
    side->addWidget(btnReset);
    side->addWidget(btnDefault);
    side->addWidget(btnDetect);
    side->addWidget(lblDetect);
    side->addStretch(1);

    trcPreview = new QSlider(Qt::Horizontal, this);
    SetUpSeekBar(trcPreview);
    const auto seek = [this](int value) {
        if (durationUs_ <= 0 || trcPreview->maximum() <= 0)
            return;
        // Slider value scaled to the duration: maximum 500, value 250 and duration 60 000 000 give
        // a target of 30 000 000.
        const auto target = int64_t(double(value) / trcPreview->maximum() * double(durationUs_));
        if (target > 0)
            player_->Seek(target, 0, false);
    };
    // `settingSlider_` is passed by reference, so moves made by the window itself seek nothing.
    ConnectEditorSeekBar(trcPreview, this, settingSlider_, seek);

    std::tie(imgbtnPlay, imgbtnpause) = MakePlayerButtons(this, "imgbtnPlay", "imgbtnpause");

    lblSourceName = EditorLabel(this, "lblSourceName", tr("Source File"));
    lblLength = EditorLabel(this, "lblLength", tr("Length"));
    lblPTS = EditorLabel(this, "lblPTS", tr("Time"));
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(imgbtnPlay);
    playRow->addWidget(imgbtnpause);
    playRow->addWidget(new QLabel(tr("Time:"), this));
    playRow->addWidget(lblPTS, 1);
    playRow->addWidget(new QLabel(tr("Length:"), this));
    playRow->addWidget(lblLength, 1);
    playRow->addWidget(pan1);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(tr("Source File:"), this));
    sourceRow->addWidget(lblSourceName, 1);

    MakeOkCancel(tr("Ok"), tr("Cancel"));
    auto* buttons = new QHBoxLayout;
    auto* zoomLabel = new QLabel(tr("&Zoom:"), this);
    zoomLabel->setBuddy(cmbZoom);
    buttons->addWidget(zoomLabel);
    buttons->addWidget(cmbZoom);
    buttons->addStretch(1);
    buttons->addWidget(btnApplyToSelected);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* left = new QVBoxLayout;
    left->addWidget(imgPreview);
    left->addWidget(trcPreview);
    left->addLayout(playRow);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(side, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(sourceRow);
    layout->addLayout(buttons);

    setTabOrder(spedUp, spedDown);
    setTabOrder(spedDown, spedLeft);
    setTabOrder(spedLeft, spedRight);
    setTabOrder(spedRight, btnReset);
    setTabOrder(btnReset, btnDefault);
    setTabOrder(btnDefault, btnDetect);
    setTabOrder(btnDetect, trcPreview);
    setTabOrder(trcPreview, imgbtnPlay);
    setTabOrder(imgbtnPlay, imgbtnpause);
    setTabOrder(imgbtnpause, cmbZoom);
    setTabOrder(cmbZoom, btnOk);
    setTabOrder(btnOk, btnCancel);
}

void CropWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Opening happens on the first show only, not each time the dialog is shown again.
    if (!firstShow_)
        return;
    firstShow_ = false;
    OpenSelected();
    spedUp->setFocus();
}

// The picture takes all the room the window gained; the crop's controls keep their size.
void CropWindow::resizeEvent(QResizeEvent* event) {
    EditorWindow::resizeEvent(event);
    // Example: a window of 715×485 against the 615×435 minimum adds 100×50 to the preview's base
    // size.
    imgPreview->setFixedSize(QSize(CropModel::PreviewWidth, CropModel::PreviewHeight) + Growth());
    // The model fits the area and the tracker to this size.
    model_.SetPreviewSize(imgPreview->size());
}

void CropWindow::OpenSelected() {
    lblSourceName->clear();
    lblLength->clear();
    lblPTS->clear();
    // Cleared first, so every early return below leaves the window with no row and no file, and
    // `Play` and `Accept` do nothing.
    opened_ = false;
    row_ = -1;
    file_.clear();
    SetDetectText(QString());
    videoWidth_ = videoHeight_ = 0;
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(false);
    // With rows but none selected, the first row is edited.
    if (list_.Count() > 0 && list_.Selected() < 0)
        list_.Select(0);
    const int row = list_.Selected();
    if (row < 0 || row >= list_.Count()) {
        model_.OpenWithoutVideo();
        return;
    }
    // A copy; the list's record only changes in `Accept`.
    const FilesRecord record = list_.Row(row).Record;
    cmbZoom->setCurrentIndex(record.Zoom == QLatin1String("lbox") ? 1 : 0);
    hook_.SetRecord(record);
    // Drops the previous file's picture so it is not shown over the new one.
    hooked_.Clear();
    imgPreview->SetPicture({});
    // An empty `SourceFile` falls back to the row's caption.
    const QString file = record.SourceFile.isEmpty() ? list_.Row(row).Caption : record.SourceFile;
    if (!OpenInPlayer(file)) {
        model_.OpenWithoutVideo();
        WarnNotOpened(file);
        return;
    }
    opened_ = true;
    row_ = row;
    // Needs `row_` set above, as `OfferApplyToSelected` offers nothing while `row_` is negative.
    OfferApplyToSelected();
    file_ = file;
    ShowPlaying(imgbtnPlay, imgbtnpause, true);
    // Without a frame size the file opened but the model is told there is no video to crop.
    if (videoWidth_ > 0 && videoHeight_ > 0)
        model_.Open(videoWidth_, videoHeight_, record);
    else
        model_.OpenWithoutVideo(true);
    lblSourceName->setText(TrimModel::ShortSourceName(file));
    lblLength->setText(FormatDuration(durationUs_));
    // Starts polling `hooked_` for pictures.
    timer_.start();
}

void CropWindow::ShowModel() {
    showingModel_ = true;
    const CropMargins m = model_.Margins();
    // Ranges are set before values, so `setValue` is not clamped by the previous range, such as
    // the initial 0..0.
    spedUp->setRange(0, model_.VideoHeight());
    spedDown->setRange(0, model_.VideoHeight());
    spedLeft->setRange(0, model_.VideoWidth());
    spedRight->setRange(0, model_.VideoWidth());
    spedUp->setValue(m.Up);
    spedDown->setValue(m.Down);
    spedLeft->setValue(m.Left);
    spedRight->setValue(m.Right);
    const bool video = model_.HasVideo();
    for (QSpinBox* box : {spedUp, spedDown, spedLeft, spedRight}) box->setEnabled(video);
    imgPreview->SetArea(model_.Area());
    imgPreview->SetTracker(model_.Tracker());
    btnOk->setEnabled(video);
    btnReset->setEnabled(video);
    btnDefault->setEnabled(video);
    // Stays disabled while a search runs, so only one search runs at a time.
    btnDetect->setEnabled(video && !search_.Running());
    imgPreview->SetMessage(model_.Notice());
    // The model's notice also goes to the detect label, where assistive tools read it.
    if (!model_.Notice().isEmpty())
        SetDetectText(model_.Notice());
    showingModel_ = false;
}

void CropWindow::Repaint() {
    hooked_.ReadIfNewer(&seen_, [this](const Bitmap& picture) {
        // Wraps the bitmap's bytes (3 per pixel, rows `Stride()` apart) without copying them.
        const QImage view(picture.Data(), picture.Width(), picture.Height(), picture.Stride(),
                          QImage::Format_BGR888);
        // The deep copy keeps the picture after the callback returns and the bitmap's buffer is
        // reused.
        imgPreview->SetPicture(view.copy());
    });
}

void CropWindow::Play() {
    // After a pause, play resumes; otherwise the row's caption is opened again, and a failed open
    // disables both buttons.
    if (player_->State() == psPause) {
        player_->Resume();
    } else if (row_ >= 0) {
        const QString file = list_.Row(row_).Caption;
        if (!player_->Open(file.toStdString(), surface_, false)) {
            imgbtnPlay->setEnabled(false);
            imgbtnpause->setEnabled(false);
            return;
        }
    } else {
        return;
    }
    ShowPlaying(imgbtnPlay, imgbtnpause, true);
}

void CropWindow::Pause() {
    if (!opened_)
        return;
    player_->Pause();
    ShowPlaying(imgbtnPlay, imgbtnpause, false);
}

void CropWindow::StateChanged(PlayState state) {
    if (state == psPause) {
        ShowPlaying(imgbtnPlay, imgbtnpause, false);
    } else if (state == psEnd) {
        ShowPlaying(imgbtnPlay, imgbtnpause, false);
        player_->Seek(0, 0, false);
        player_->Pause();
    }
}

void CropWindow::Accept() {
    // Accepting needs an opened row that still exists and a video to crop.
    if (row_ < 0 || row_ >= list_.Count() || !model_.HasVideo())
        return;
    FilesRecord& record = list_.Row(row_).Record;
    // Writes the margins and the zoom into the list's own record, through the reference.
    model_.Accept(record);
    list_.MarkRowChanged(row_);
    EditKinds kinds = EditKinds::None();
    kinds.Crop = true;
    kinds.Zoom = true;
    // Copies crop and zoom to the other selected rows only when "Apply to selected" was pressed.
    ApplyToSelected(kinds);
    // Closes through `done`, which stops the timer and the player.
    accept();
}

void CropWindow::Detect() {
    if (!model_.HasVideo() || file_.isEmpty() || search_.Running())
        return;
    // Re-enabled by `Detected` when the search finishes.
    btnDetect->setEnabled(false);
    SetDetectText(tr("Looking for black borders..."));
    // The pictures are decoded on the search's own thread; the window stays responsive.
    search_.Start(file_);
}

void CropWindow::Detected(const CropMargins& margins, int pictures, const QString& error) {
    // Detect is offered again only while there is a video.
    btnDetect->setEnabled(model_.HasVideo());
    // No picture was examined, so there are no margins to judge, only the search's error.
    if (pictures == 0) {
        SetDetectText(tr("Could not look for borders: %1").arg(error));
        return;
    }
    // A picture without bars keeps the margins the user set.
    if (margins == CropMargins{}) {
        SetDetectText(tr("No black borders found"));
        return;
    }
    // `SetDetected` returns false when the margins leave no picture.
    if (!model_.SetDetected(margins)) {
        SetDetectText(tr("The borders found leave no picture"));
        return;
    }
    SetDetectText(tr("Black borders: %1 up, %2 down, %3 left, %4 right")
                      .arg(margins.Up)
                      .arg(margins.Down)
                      .arg(margins.Left)
                      .arg(margins.Right));
}

// The result is the label's text and, for assistive tools, its accessible name: a fixed name
// would hide the text from them.
void CropWindow::SetDetectText(const QString& text) {
    lblDetect->setText(text);
    // An empty text falls back to the fixed name, so the label never has an empty name.
    lblDetect->setAccessibleName(text.isEmpty() ? tr("Detected borders") : text);
}

void CropWindow::done(int result) {
    // Runs for both OK and Cancel, so no picture or timer tick arrives after the dialog closes.
    timer_.stop();
    player_->Stop(true);
    QDialog::done(result);
}

}  // namespace kavel
