#include "editing/windows/TrimWindow.h"

#include "editing/windows/EditorButtons.h"
#include "editing/windows/EditorRows.h"

#include "common/Prompter.h"
#include "common/TimeText.h"
#include "editing/windows/SelectionSlider.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"
#include "queue/RowEdits.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace kavel {

TrimWindow::TrimWindow(ConversionList& list, Prompter& prompter, QWidget* parent)
    : EditorWindow(list, prompter, "frmTrim", tr("Trim"), QSize(615, 435), parent) {
    // Build comes first: ShowModel and the callbacks below use the widgets it makes.
    Build();
    connect(&model_, &TrimModel::Changed, this, &TrimWindow::ShowModel);

    // The surface's current size is reported as the screen size, and the model learns the duration
    // before DurationText is read from it.
    player_->SetOnFileOpen(
        [this](MediaPlayer&, int64_t duration, int, int, int& screenWidth, int& screenHeight) {
            model_.FileOpened(duration);
            screenWidth = surface_->width();
            screenHeight = surface_->height();
            lblLength->setText(model_.DurationText());
            lblPTS->setText(QStringLiteral("0.0"));
            RestartSeekBar(trcPreview, duration);
        });
    player_->SetOnPosition([this](MediaPlayer&, int64_t pts) { ShowPosition(pts); });
    player_->SetOnState([this](MediaPlayer&, PlayState state) { StateChanged(state); });
    // Each picture gets the row's record drawn into it by hook_; SetHook(true) makes the player
    // call this.
    player_->SetOnHook([this](MediaPlayer&, Bitmap& bitmap, int64_t) { hook_.Draw(bitmap); });
    player_->SetHook(true);
    // Puts the model's state, before any file is opened, into the controls.
    ShowModel();
}

TrimWindow::~TrimWindow() {
    // The surface goes with the window: the player must not draw into it any more.
    ReleasePlayer();
}

void TrimWindow::Build() {
    imgPreview = new QWidget(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    // The rest of the window, however large, goes to the picture: a taller minimum than the room
    // the rows below leave would make the layout lay the seek bar over the picture's bottom rows.
    imgPreview->setMinimumHeight(160);
    imgPreview->setAutoFillBackground(true);
    imgPreview->setAccessibleName(tr("Preview"));
    surface_ = new VideoSurfaceWidget(imgPreview);
    surface_->setObjectName(QStringLiteral("VideoSurface"));
    surface_->setAccessibleName(tr("Preview picture"));
    surface_->SetBackground(Qt::black);
    auto* surfaceLayout = new QVBoxLayout(imgPreview);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->addWidget(surface_);
    // The player is told of every change in the surface's size and of each expose, so it can draw
    // the picture again to fit.
    connect(surface_, &VideoSurfaceWidget::Resized, this,
            [this](int width, int height) { player_->SurfaceResized(width, height); });
    connect(surface_, &VideoSurfaceWidget::Exposed, this, [this] { player_->SurfaceExposed(); });

    trcPreview = new SelectionSlider(this);
    SetUpSeekBar(trcPreview);
    // settingSlider_ is passed so moves the window makes itself, such as following the playing
    // position, are not turned into seeks.
    ConnectEditorSeekBar(trcPreview, this, settingSlider_, [this](int value) { Seek(value); });

    std::tie(imgbtnPlay, imgbtnpause) = MakePlayerButtons(this, "imgbtnPlay", "imgbtnpause");

    lblPTS = EditorLabel(this, "lblPTS", tr("Play Time"));
    lblLength = EditorLabel(this, "lblLength", tr("Length"));
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(imgbtnPlay);
    playRow->addWidget(imgbtnpause);
    playRow->addSpacing(12);
    playRow->addWidget(lblPTS, 1);
    playRow->addWidget(lblLength, 1);

    auto* sourceCaption = new QLabel(tr("Source Name:"), this);
    lblSourceName = EditorLabel(this, "lblSourceName", tr("Source Name"));
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourceCaption);
    sourceRow->addWidget(lblSourceName, 1);

    const auto timeEdit = [this](const char* name, const QString& accessible) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(accessible);
        return edit;
    };
    // The start and the end may be typed too; the length only follows them.
    edtStart = timeEdit("edtStart", tr("Start time"));
    edtEnd = timeEdit("edtEnd", tr("End time"));
    edtTrimLength = timeEdit("edtTrimLength", tr("Trim length"));
    // The length is only ever computed; ClickFocus keeps it out of the Tab order.
    edtTrimLength->setReadOnly(true);
    edtTrimLength->setFocusPolicy(Qt::ClickFocus);
    edtStart->setToolTip(tr("Type the start as HH:MM:SS.mmm and press Enter"));
    edtEnd->setToolTip(tr("Type the end as HH:MM:SS.mmm and press Enter"));
    connect(edtStart, &QLineEdit::editingFinished, this, [this] { TypeTime(edtStart); });
    connect(edtEnd, &QLineEdit::editingFinished, this, [this] { TypeTime(edtEnd); });
    // Its base takes the button colour, so it does not look like a field that can be typed in.
    QPalette lengthPalette = edtTrimLength->palette();
    lengthPalette.setColor(QPalette::Base, palette().color(QPalette::Button));
    lengthPalette.setColor(QPalette::Text, Qt::black);
    edtTrimLength->setPalette(lengthPalette);

    btnOk1 = EditorPushButton(this, "btnOk1", tr("&Ok"), tr("Set start time (I)"));
    btnOk1->setToolTip(tr("Set the start to the picture on show (the key I does the same)"));
    btnOk2 = EditorPushButton(this, "btnOk2", tr("O&k"), tr("Set end time (O)"));
    btnOk2->setToolTip(tr("Set the end to the picture on show (the key O does the same)"));
    connect(btnOk1, &QPushButton::clicked, this, &TrimWindow::SetStart);
    connect(btnOk2, &QPushButton::clicked, this, &TrimWindow::SetEnd);

    auto* times = new QGridLayout;
    // Through the buddy, the label's mnemonic moves the focus to the "set start" button; the end
    // label does the same for btnOk2.
    auto* startLabel = new QLabel(tr("Set &Start Time:"), this);
    startLabel->setBuddy(btnOk1);
    auto* endLabel = new QLabel(tr("Set &End Time:"), this);
    endLabel->setBuddy(btnOk2);
    times->addWidget(startLabel, 0, 0);
    times->addWidget(edtStart, 0, 1);
    times->addWidget(new QLabel(QStringLiteral("(HH:MM:SS.mmm)"), this), 0, 2);
    times->addWidget(btnOk1, 0, 3);
    times->addWidget(endLabel, 1, 0);
    times->addWidget(edtEnd, 1, 1);
    times->addWidget(new QLabel(QStringLiteral("(HH:MM:SS.mmm)"), this), 1, 2);
    times->addWidget(btnOk2, 1, 3);
    times->addWidget(new QLabel(tr("Trim Length:"), this), 2, 0);
    times->addWidget(edtTrimLength, 2, 1);

    btnReset = EditorPushButton(this, "btnReset", tr("&Reset"), tr("Reset"));
    btnDefault = EditorPushButton(this, "btnDefault", tr("&Default"), tr("Default"));
    connect(btnReset, &QPushButton::clicked, this, &TrimWindow::Reset);
    // Default and Reset run the same model reset.
    connect(btnDefault, &QPushButton::clicked, this, &TrimWindow::Reset);
    MakeOkCancel(tr("Ok"), tr("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnReset);
    buttons->addWidget(btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(btnApplyToSelected);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imgPreview, 1);
    layout->addWidget(trcPreview);
    layout->addLayout(playRow);
    layout->addLayout(sourceRow);
    layout->addLayout(times);
    layout->addLayout(buttons);

    // Tab goes from the seek bar through the play controls and each time with its set button, then
    // to the dialog's buttons.
    setTabOrder(trcPreview, imgbtnPlay);
    setTabOrder(imgbtnPlay, imgbtnpause);
    setTabOrder(imgbtnpause, edtStart);
    setTabOrder(edtStart, btnOk1);
    setTabOrder(btnOk1, edtEnd);
    setTabOrder(edtEnd, btnOk2);
    setTabOrder(btnOk2, btnReset);
    setTabOrder(btnReset, btnDefault);
    setTabOrder(btnDefault, btnOk);
    setTabOrder(btnOk, btnCancel);

    // The seek bar and the buttons would take the arrows for themselves.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Runs on every showing, so the window always opens the row selected at that moment.
void TrimWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OpenSelected();
    trcPreview->setFocus();
}

// The labels are cleared first, so nothing from the previous showing stays up if this opening
// fails.
void TrimWindow::OpenSelected() {
    lblSourceName->clear();
    lblPTS->clear();
    lblLength->clear();
    model_.Shown();
    row_ = -1;
    if (list_.Count() == 0) {
        model_.OpenFailed();
        return;
    }
    // An empty selection falls back to the first row; the check below still covers a Select that
    // leaves nothing selected.
    if (list_.Selected() < 0)
        list_.Select(0);
    const int row = list_.Selected();
    if (row < 0) {
        model_.OpenFailed();
        return;
    }
    // The record is taken by value, and hook_ gets it before the file opens, so the first picture
    // drawn already carries the row's edits.
    const FilesRecord record = list_.Row(row).Record;
    hook_.SetRecord(record);
    const QString file = list_.Row(row).Caption;
    surface_->Clear();
    // On failure row_ stays -1, so Accept does nothing while this showing lasts.
    if (!OpenInPlayer(file)) {
        model_.OpenFailed();
        WarnNotOpened(file);
        return;
    }
    row_ = row;
    OfferApplyToSelected();
    lblSourceName->setText(
        TrimModel::ShortSourceName(record.SourceFile.isEmpty() ? file : record.SourceFile));
    model_.Load(record);
    ShowPlaying(imgbtnPlay, imgbtnpause, true);
    trcPreview->setEnabled(true);
}

// Every control is rewritten from the model after each Changed. The selection is scaled to the
// seek bar's own maximum, so the band and the handle share one scale.
void TrimWindow::ShowModel() {
    edtStart->setText(model_.StartText());
    edtEnd->setText(model_.EndText());
    edtStart->setReadOnly(!model_.Opened());
    edtEnd->setReadOnly(!model_.Opened());
    edtTrimLength->setText(model_.LengthText());
    trcPreview->SetSelection(model_.SelectionStart(trcPreview->maximum()),
                             model_.SelectionEnd(trcPreview->maximum()));
    btnOk->setEnabled(model_.OkEnabled());
    btnOk1->setEnabled(model_.Opened());
    btnOk2->setEnabled(model_.Opened());
    btnReset->setEnabled(model_.Opened());
    btnDefault->setEnabled(model_.Opened());
    // While a file is open, the play buttons are left as ShowPlaying last set them.
    if (!model_.Opened()) {
        imgbtnPlay->setEnabled(false);
        imgbtnpause->setEnabled(false);
    }
    hook_.SetDrawing(!model_.PreviewEnded());
}

void TrimWindow::Play() {
    if (!model_.Opened())
        return;
    model_.Shown();
    player_->Resume();
    ShowPlaying(imgbtnPlay, imgbtnpause, true);
    trcPreview->setEnabled(true);
}

void TrimWindow::Pause() {
    if (!model_.Opened())
        return;
    player_->Pause();
    ShowPlaying(imgbtnPlay, imgbtnpause, false);
}

void TrimWindow::ShowPosition(int64_t positionUs) {
    lblPTS->setText(TrimModel::PlayTimeText(positionUs));
    FollowPosition(trcPreview, model_.SeekBarValue(positionUs, trcPreview->maximum()));
}

// When the text still equals what the model shows, nothing happens. This covers the second
// editingFinished that follows Enter when the focus later leaves: after an accepted time,
// ShowModel has already written the model's text back. An empty refusal means the time was taken.
void TrimWindow::TypeTime(QLineEdit* edit) {
    const QString shown = edit == edtStart ? model_.StartText() : model_.EndText();
    if (!model_.Opened() || edit->text() == shown)
        return;
    const QString typed = edit->text();
    const QString refusal = edit == edtStart ? model_.TypeStart(typed) : model_.TypeEnd(typed);
    if (refusal.isEmpty())
        return;
    // Put back before the message takes the focus, which would finish the editing again.
    edit->setText(shown);
    prompter_.ShowMessage(tr("Trim"), tr("\"%1\" cannot be taken: %2").arg(typed, refusal));
}

// Takes the player's position at the moment of the call, whether paused or playing.
void TrimWindow::SetStart() {
    model_.SetStart(player_->Position());
}

void TrimWindow::SetEnd() {
    model_.SetEnd(player_->Position());
}

void TrimWindow::Reset() {
    model_.Reset();
}

// row_ is checked against the list again, because the list may have changed while the window was
// open.
void TrimWindow::Accept() {
    if (!model_.OkEnabled() || row_ < 0 || row_ >= list_.Count())
        return;
    const TrimModel::Result result = model_.Accept();
    ListRow& row = list_.Row(row_);
    row.Record.TrimStart = result.TrimStart;
    row.Record.TrimLength = result.TrimLength;
    // The row's "Trimmed Length" column is only overwritten when the model's result says so.
    if (result.TouchColumn)
        row.TrimmedLength = result.TrimmedLength;
    list_.MarkRowChanged(row_);
    EditKinds kinds = EditKinds::None();
    kinds.Trim = true;
    // This must follow the writes above: ApplyToSelected takes the trim from the edited row, which
    // has to hold it already.
    ApplyToSelected(kinds);
    accept();
}

// accept and reject both end here, so the player stops however the window closes.
void TrimWindow::done(int result) {
    player_->Stop(false);
    QDialog::done(result);
}

// Only the end of the file matters here; other states change nothing in this window.
void TrimWindow::StateChanged(PlayState state) {
    if (state != psEnd)
        return;
    // The first picture stays on show, the seek bar at it, the chosen part and the file's length
    // as they were: the next Play starts over.
    RewindAtEnd(trcPreview);
    model_.EndReached();
    ShowPlaying(imgbtnPlay, imgbtnpause, false);
    lblPTS->setText(TrimModel::PlayTimeText(0));
}

// A negative target from the model is not sought.
void TrimWindow::Seek(int value) {
    const int64_t target = model_.SeekTarget(value, trcPreview->maximum());
    if (target >= 0)
        player_->Seek(target, 0, false);
}

// While paused it returns true even when the player could not step, so the arrow is still used up
// rather than moving the focused control. The position is shown only after a step that worked.
bool TrimWindow::Step(bool forward) {
    if (!model_.Opened() || player_->State() != psPause)
        return false;
    if (player_->Step(forward))
        ShowPosition(player_->Position());
    return true;
}

// This filter is installed on every child. Enter in a time edit is eaten, so it takes the time
// instead of pressing the default button Ok.
bool TrimWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // In a time being typed the arrows move the cursor, and Enter takes the time rather
        // than pressing Ok.
        if (watched == edtStart || watched == edtEnd) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                TypeTime(static_cast<QLineEdit*>(watched));
                return true;
            }
            return QDialog::eventFilter(watched, event);
        }
        // Left or Right without modifiers steps while paused. When not paused, Step is false and
        // the key goes on to the control, so the seek bar moves as usual.
        if (key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            Step(key->key() == Qt::Key_Right))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Gets the keys that no child took. Space chooses by which button is enabled: an enabled Pause
// means the preview plays.
void TrimWindow::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Space:
                if (imgbtnpause->isEnabled())
                    Pause();
                else
                    Play();
                return;
            case Qt::Key_I:
                SetStart();
                return;
            case Qt::Key_O:
                SetEnd();
                return;
            case Qt::Key_Left:
            case Qt::Key_Right:
                // When Step refuses (not paused), the arrow falls through to the dialog's default
                // handling.
                if (Step(event->key() == Qt::Key_Right))
                    return;
                break;
            default:
                break;
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kavel
