/*
 * Builds and runs the modal progress window of a batch run. While it shows, one timer refreshes
 * the texts, bar and buttons from the controller's ProgressModel every 100 ms and draws a newer
 * preview frame if there is one; another rotates the news line every 10 s. Every way of closing
 * (Cancel, Escape or the close box after a confirmation, the run's own end) passes through done,
 * which cancels a run still going and stops the timers, with closing_ keeping a nested close from
 * doing that twice. The buttons, running list and check boxes pass pause, resume, the file on show
 * and the after-run actions to the controller.
 */
#include "queue/windows/ProgressWindow.h"

#include "common/Prompter.h"
#include "common/SnapshotWriter.h"
#include "common/windows/DesktopServices.h"
#include "engine/picture/Bitmap.h"
#include "queue/RunController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kavel {

namespace {

// showEvent adds kRunningListHeight + 20 to the height when the running list shows: 530 becomes
// 614.
constexpr int kWindowWidth = 450;
constexpr int kWindowHeight = 530;
// The list of running files, shown when several convert at once.
constexpr int kRunningListHeight = 64;
// Fixed, so a long output name does not widen the grid of values.
constexpr int kOutputLabelWidth = 283;

// A small camera for the snapshot button, drawn here rather than shipped as a file, at 24 x 24
// for every device pixel ratio a screen commonly has, so that it stays sharp when scaled.
QIcon CameraIcon() {
    QIcon icon;
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        // At ratio 1.5 the pixmap has 36 pixels a side, while the drawing below keeps using
        // 24-unit coordinates.
        const int side = int(24 * ratio);
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(40, 40, 40), 1.5));
        painter.setBrush(QColor(90, 110, 140));
        QPainterPath body;
        body.addRoundedRect(QRectF(2, 7, 20, 13), 2, 2);
        body.addRect(QRectF(8, 4, 8, 4));
        // simplified merges the body and its top into one outline, so their overlap is not
        // stroked.
        painter.drawPath(body.simplified());
        painter.setBrush(QColor(200, 225, 250));
        painter.drawEllipse(QPointF(12, 13.5), 4.2, 4.2);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Captions are right-aligned against their values in the grid.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A label that shows a value: assistive tools read its text as its name (it has no name of its
// own) and what the value is from its description.
QLabel* Value(const char* name, const QString& description, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleDescription(description);
    // Selectable, so that a value can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // File names are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

PreviewImage::PreviewImage(const PreviewCanvas& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas) {
    // Sized once from the canvas image; paintEvent draws that image at the origin, unscaled.
    setFixedSize(canvas.Image().size());
    // The canvas covers every pixel: nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_.Image());
}

NewsMemo::NewsMemo(QWidget* parent) : QLabel(parent) {
    // The feed's text is shown as it stands: no markup from the network is interpreted.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleSheet(QStringLiteral("color: blue;"));
}

void NewsMemo::mousePressEvent(QMouseEvent* event) {
    // A left press emits clicked, and the press still goes on to QLabel.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

ProgressWindow::ProgressWindow(RunController& controller, AppSettings& settings, Prompter& prompter,
                               const DesktopServices& services, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      settings_(settings),
      prompter_(prompter),
      services_(services) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(tr("Progress"));
    // Modal, for Run's exec, which blocks until the window closes.
    setModal(true);
    setFixedSize(kWindowWidth, kWindowHeight);

    imgPreview_ = new PreviewImage(canvas_, this);
    imgPreview_->setObjectName(QStringLiteral("imgPreview"));
    lblTime_ = Value("lblTime", tr("Current time"), this);
    lblLength_ = Value("lblLength", tr("Length"), this);
    lblSize_ = Value("lblSize", tr("File size"), this);
    lblProgress_ = Value("lblProgress", tr("Progress"), this);
    lblOutput_ = Value("lblOutput", tr("File"), this);
    lblOutput_->setFixedWidth(kOutputLabelWidth);
    lblSpeed_ = Value("lblSpeed", tr("Speed"), this);
    lblTimeLeft_ = Value("lblTimeLeft", tr("Time left"), this);
    lblBatch_ = Value("lblBatch", tr("Files"), this);
    lblElapsed_ = Value("lblElapsed", tr("Elapsed"), this);
    lstRunning_ = new QListWidget(this);
    lstRunning_->setObjectName(QStringLiteral("lstRunning"));
    lstRunning_->setAccessibleName(tr("Running files"));
    lstRunning_->setToolTip(tr("The file picked here is the one on show"));
    lstRunning_->setFixedHeight(kRunningListHeight);
    runningCaption_ = new QLabel(tr("R&unning files:"), this);
    runningCaption_->setBuddy(lstRunning_);
    progbarFile_ = new QProgressBar(this);
    progbarFile_->setObjectName(QStringLiteral("progbarFile"));
    progbarFile_->setRange(0, 100);
    progbarFile_->setTextVisible(true);
    progbarFile_->setFormat(QStringLiteral("%p%"));
    progbarFile_->setAlignment(Qt::AlignCenter);
    progbarFile_->setAccessibleName(tr("Progress of this file"));
    ckShutDown_ = new QCheckBox(tr("Shut down computer after conversion"), this);
    ckShutDown_->setObjectName(QStringLiteral("ckShutDown"));
    ckOpen_ = new QCheckBox(tr("Open the output folder after conversion"), this);
    ckOpen_->setObjectName(QStringLiteral("ckOpen"));
    btnPause_ = new QPushButton(tr("Pause"), this);
    btnPause_->setObjectName(QStringLiteral("btnPause"));
    btnResume_ = new QPushButton(tr("Resume"), this);
    btnResume_->setObjectName(QStringLiteral("btnResume"));
    btnCancel_ = new QPushButton(tr("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    // None of these buttons becomes the dialog's default, so Enter does not press the one that has
    // the focus.
    for (QPushButton* button : {btnPause_, btnResume_, btnCancel_}) button->setAutoDefault(false);
    imgbtnSnap_ = new QToolButton(this);
    imgbtnSnap_->setObjectName(QStringLiteral("imgbtnSnap"));
    imgbtnSnap_->setIcon(CameraIcon());
    imgbtnSnap_->setIconSize(QSize(24, 24));
    imgbtnSnap_->setToolTip(tr("Save snapshot picture"));
    imgbtnSnap_->setAccessibleName(tr("Save snapshot picture"));
    imgbtnSnap_->setAutoRaise(true);
    mem1_ = new NewsMemo(this);
    mem1_->setObjectName(QStringLiteral("mem1"));
    mem1_->setFixedHeight(38);

    auto* values = new QGridLayout;
    values->setHorizontalSpacing(6);
    values->setVerticalSpacing(2);
    values->addWidget(Caption(tr("Current Time:"), this), 0, 0);
    values->addWidget(lblTime_, 0, 1);
    values->addWidget(Caption(tr("Length:"), this), 0, 2);
    values->addWidget(lblLength_, 0, 3);
    values->addWidget(Caption(tr("File Size:"), this), 1, 0);
    values->addWidget(lblSize_, 1, 1);
    values->addWidget(Caption(tr("Progress:"), this), 1, 2);
    values->addWidget(lblProgress_, 1, 3);
    values->addWidget(Caption(tr("Speed:"), this), 2, 0);
    // The longer values span columns 1 to 3.
    values->addWidget(lblSpeed_, 2, 1, 1, 3);
    values->addWidget(Caption(tr("Time left:"), this), 3, 0);
    values->addWidget(lblTimeLeft_, 3, 1, 1, 3);
    values->addWidget(Caption(tr("File:"), this), 4, 0);
    values->addWidget(lblOutput_, 4, 1, 1, 3);
    values->addWidget(Caption(tr("Files:"), this), 5, 0);
    values->addWidget(lblBatch_, 5, 1, 1, 3);
    values->addWidget(Caption(tr("Elapsed:"), this), 6, 0);
    values->addWidget(lblElapsed_, 6, 1, 1, 3);
    values->setColumnStretch(1, 1);
    values->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(imgbtnSnap_);
    buttons->addStretch();
    buttons->addWidget(btnPause_);
    buttons->addWidget(btnResume_);
    buttons->addWidget(btnCancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    layout->addWidget(imgPreview_, 0, Qt::AlignHCenter);
    layout->addLayout(values);
    layout->addWidget(runningCaption_);
    layout->addWidget(lstRunning_);
    layout->addWidget(progbarFile_);
    layout->addWidget(ckShutDown_);
    layout->addWidget(ckOpen_);
    layout->addLayout(buttons);
    layout->addWidget(mem1_);

    // Two timers: 100 ms for the progress, 10 s for the news.
    timer1_.setInterval(100);
    tmr1_.setInterval(10000);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        Refresh();
        DrawPreview();
    });
    connect(&tmr1_, &QTimer::timeout, this, &ProgressWindow::RotateNews);
    // The focus moves to the button that is enabled now, before the pressed one is disabled
    // (a disabled focus would otherwise pass on to Cancel).
    connect(btnPause_, &QPushButton::clicked, this, [this] {
        controller_.Pause();
        // Refresh updates which of Pause and Resume is enabled before the focus moves.
        Refresh();
        btnResume_->setFocus(Qt::OtherFocusReason);
    });
    connect(btnResume_, &QPushButton::clicked, this, [this] {
        controller_.Resume();
        Refresh();
        btnPause_->setFocus(Qt::OtherFocusReason);
    });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Picking a running file shows its picture and texts at once.
    connect(lstRunning_, &QListWidget::currentRowChanged, this, [this](int row) {
        // listing_ is set while RefreshRunning rebuilds or moves the list, so those changes do not
        // call Pick; a clear reports row -1.
        if (listing_ || row < 0)
            return;
        // Each item holds its task number under Qt::UserRole.
        controller_.Pick(lstRunning_->item(row)->data(Qt::UserRole).toInt());
        Refresh();
        // The canvas and the frame counter start over, so the picked file's picture is read anew
        // rather than compared with the previous file's.
        canvas_.Clear();
        pictureShown_ = 0;
        DrawPreview();
    });
    connect(imgbtnSnap_, &QToolButton::clicked, this, &ProgressWindow::SaveSnapshot);
    connect(mem1_, &NewsMemo::clicked, this, &ProgressWindow::OpenNews);
    connect(ckOpen_, &QCheckBox::toggled, this,
            [this](bool checked) { controller_.SetOpenFolderAfter(checked); });
    connect(ckShutDown_, &QCheckBox::toggled, this,
            [this](bool checked) { controller_.SetShutDownAfter(checked); });

    connect(&controller_, &RunController::RunEnded, this, [this] {
        // A "Stop converting?" still open asks about a run that is over: it goes with it.
        if (askingStop_)
            prompter_.WithdrawQuestions();
        // The run's last texts stay on the window for its next show.
        Refresh();
        // Accepted only when shown, because the run can end while the window is not on screen.
        if (isVisible())
            accept();
    });
}

void ProgressWindow::SetNews(NewsList entries, const QString& versionText,
                             const QString& productName) {
    news_.SetEntries(std::move(entries), versionText);
    productName_ = productName;
}

void ProgressWindow::Run() {
    // Reset for each show, so that the next close runs done's stop again.
    closing_ = false;
    exec();
}

void ProgressWindow::showEvent(QShowEvent* event) {
    // The list of running files only when there can be more than one.
    const bool several = controller_.FilesAtOnce() > 1;
    runningCaption_->setVisible(several);
    lstRunning_->setVisible(several);
    lstRunning_->clear();
    setFixedSize(kWindowWidth, kWindowHeight + (several ? kRunningListHeight + 20 : 0));
    // "Open the output folder" is ticked again at each show; the controller is told directly,
    // since setChecked emits no toggled when the box is already ticked.
    ckOpen_->setChecked(true);
    controller_.SetOpenFolderAfter(true);
    // The shut-down box keeps its last state, which is passed on for the same reason.
    controller_.SetShutDownAfter(ckShutDown_->isChecked());
    canvas_.Clear();
    pictureShown_ = 0;
    progbarFile_->setValue(0);
    Refresh();
    RotateNews();
    timer1_.start();
    tmr1_.start();
    // The base show comes first, then the focus goes to whichever of Pause and Resume is enabled.
    QDialog::showEvent(event);
    (btnPause_->isEnabled() ? btnPause_ : btnResume_)->setFocus(Qt::ActiveWindowFocusReason);
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    // Only a plain Escape is taken here: it asks first, whereas QDialog would reject at once.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (ConfirmStop())
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // A close during done, or with no run going, goes through without asking.
    if (closing_ || !controller_.Running() || ConfirmStop()) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignored, so the window stays open and the run goes on.
    event->ignore();
}

bool ProgressWindow::ConfirmStop() {
    // Marks the question as open, so that the run's end can withdraw it.
    askingStop_ = true;
    const bool yes = prompter_.AskYesNoDefaultNo(ConfirmCaption, tr("Stop converting?"));
    askingStop_ = false;
    // A Yes that comes after the run's end has nothing left to stop.
    return yes && controller_.Running();
}

// Every way of closing ends here: the run stops (waiting for the current file to end) before the
// window goes, and the run's own end arriving meanwhile closes nothing twice.
void ProgressWindow::done(int result) {
    // A nested call, such as the run's end accepting while Cancel waits, only hides a window still
    // shown.
    if (closing_) {
        if (isVisible())
            QDialog::done(result);
        return;
    }
    closing_ = true;
    if (controller_.Running())
        controller_.Cancel();
    timer1_.stop();
    tmr1_.stop();
    // The run's end, handled while the stop waited, may have closed the window already.
    if (isVisible())
        QDialog::done(result);
}

// Every text comes from the controller's model; the elapsed time is worked out from the
// controller's clock.
void ProgressWindow::Refresh() {
    const ProgressModel& model = controller_.Model();
    lblTime_->setText(model.Time());
    lblLength_->setText(model.Length());
    lblSize_->setText(model.Size());
    lblProgress_->setText(model.Progress());
    lblOutput_->setText(model.Output());
    lblSpeed_->setText(model.SpeedText());
    lblTimeLeft_->setText(model.TimeLeftText());
    progbarFile_->setValue(model.Percent());
    lblBatch_->setText(model.BatchText());
    lblElapsed_->setText(model.ElapsedText(controller_.Now()));
    btnPause_->setEnabled(model.PauseEnabled());
    btnResume_->setEnabled(model.ResumeEnabled());
    // isHidden follows showEvent's choice even when the window itself is not shown yet.
    if (!lstRunning_->isHidden())
        RefreshRunning();
}

// One line per running file, "clip.mp4  45%"; the file on show is the current line.
void ProgressWindow::RefreshRunning() {
    const ProgressModel& model = controller_.Model();
    const std::vector<RunningFile> running = model.RunningFiles();
    listing_ = true;
    // The list is rebuilt only when the tasks differ in count or order, so the selection and items
    // stay put between ticks.
    bool same = lstRunning_->count() == int(running.size());
    for (int k = 0; same && k < lstRunning_->count(); ++k)
        same = lstRunning_->item(k)->data(Qt::UserRole).toInt() == running[size_t(k)].Task;
    if (!same) {
        lstRunning_->clear();
        for (const RunningFile& file : running) {
            auto* item = new QListWidgetItem(lstRunning_);
            item->setData(Qt::UserRole, file.Task);
        }
    }
    const int shown = model.ShownTask();
    for (int k = 0; k < lstRunning_->count(); ++k) {
        // After the rebuild above, the list has as many items as running, so k indexes it.
        const RunningFile& file = running[size_t(k)];
        // A negative percent shows the name alone; file clip.mp4 at 45 gives "clip.mp4  45%".
        const QString text = file.Percent >= 0
                                 ? QStringLiteral("%1  %2%").arg(file.Name).arg(file.Percent)
                                 : file.Name;
        QListWidgetItem* item = lstRunning_->item(k);
        // Texts are set only when changed, to avoid repainting unchanged items.
        if (item->text() != text)
            item->setText(text);
        // The current row follows the task on show; listing_ keeps this from calling Pick.
        if (file.Task == shown && lstRunning_->currentRow() != k)
            lstRunning_->setCurrentRow(k);
    }
    listing_ = false;
}

void ProgressWindow::DrawPreview() {
    // ReadIfNewer draws a newer frame into the canvas through the callback and moves pictureShown_
    // on; the widget repaints only then.
    if (controller_.Picture().ReadIfNewer(&pictureShown_,
                                          [this](const Bitmap& frame) { canvas_.Draw(frame); }))
        imgPreview_->update();
}

void ProgressWindow::RotateNews() {
    news_.Rotate();
    mem1_->setText(news_.Text());
}

void ProgressWindow::SaveSnapshot() {
    // An empty picture means there is nothing to save yet.
    const Bitmap frame = controller_.Picture().Copy();
    if (frame.Empty())
        return;
    // Both the frame and the canvas's drawn version go to the snapshot writer.
    SnapshotWriter(settings_, prompter_).Save(frame, canvas_.ToBitmap());
}

void ProgressWindow::OpenNews() {
    const QString address = news_.ClickAddress(productName_);
    // The address is passed fully encoded; a failure is reported with the address as the feed gave
    // it.
    if (!address.isEmpty() && !services_.OpenAddress(QUrl(address).toString(QUrl::FullyEncoded)))
        ReportUnopened(prompter_, address);
}

}  // namespace kavel
