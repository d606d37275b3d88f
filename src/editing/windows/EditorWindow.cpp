/*
 * Base of the editor dialogs. It holds the conversion list, the prompter and its own
 * `MediaPlayer`, and provides the OK, Cancel and "Apply to selected" buttons, the play and pause
 * buttons, and seek bar helpers. `settingSlider_` is raised around every slider move the window
 * makes itself; `ConnectEditorSeekBar` reads it to tell those moves from the user's. The "Apply to
 * selected" button raises `applyToSelected_` only while `Accept` runs, and `ApplyToSelected` acts
 * only then. `RedrawPicture` schedules `RedrawNow`, which seeks a paused player to its current
 * frame and retries every 30 ms while another seek is running.
 */
#include "editing/windows/EditorWindow.h"

#include "editing/windows/EditorButtons.h"

#include "common/Prompter.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"
#include "queue/RowEdits.h"

#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace kavel {

namespace {

// Passed as `Seek`'s second argument by `RewindAtEnd`; the other seeks here pass 0.
constexpr uint8_t SeekAnyFrame = 4;
// Delay before `RedrawNow` tries again while the player is still seeking.
constexpr int RedrawRetryMs = 30;

}  // namespace

EditorWindow::EditorWindow(ConversionList& list, Prompter& prompter, const char* objectName,
                           const QString& caption, QSize size, QWidget* parent)
    : QDialog(parent), list_(list), prompter_(prompter), player_(std::make_unique<MediaPlayer>()) {
    setObjectName(QLatin1String(objectName));
    setWindowTitle(caption);
    // The starting size is also the minimum, which `Growth` measures from.
    setMinimumSize(size);
    resize(size);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    // Single-shot: each start runs `RedrawNow` once.
    redrawTimer_.setSingleShot(true);
    redrawTimer_.setInterval(RedrawRetryMs);
    connect(&redrawTimer_, &QTimer::timeout, this, &EditorWindow::RedrawNow);
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::MakeOkCancel(const QString& okCaption, const QString& cancelCaption) {
    btnOk = new QPushButton(okCaption, this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAccessibleName(tr("Ok"));
    // Return presses OK; the other editor buttons turn off auto-default so this holds while they
    // have focus.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(cancelCaption, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(tr("Cancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &EditorWindow::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &EditorWindow::reject);
    btnApplyToSelected = new QPushButton(this);
    btnApplyToSelected->setObjectName(QStringLiteral("btnApplyToSelected"));
    btnApplyToSelected->setAutoDefault(false);
    // Hidden until `OfferApplyToSelected` finds more than one selected row.
    btnApplyToSelected->setVisible(false);
    connect(btnApplyToSelected, &QPushButton::clicked, this, [this] {
        // The flag is raised only for this `Accept` call, so a plain OK never pastes into other
        // rows.
        applyToSelected_ = true;
        Accept();
        applyToSelected_ = false;
    });
}

void EditorWindow::OfferApplyToSelected() {
    const size_t count = list_.SelectedRows().size();
    // Example: an opened row with 3 selected rows shows "Apply to the 3 selected files"; one
    // selected row hides the button.
    const bool offer = row_ >= 0 && count > 1;
    if (offer) {
        btnApplyToSelected->setText(tr("Apply to the %1 selected files").arg(count));
        btnApplyToSelected->setAccessibleName(btnApplyToSelected->text());
    }
    btnApplyToSelected->setVisible(offer);
}

void EditorWindow::ApplyToSelected(const EditKinds& kinds) {
    if (!applyToSelected_ || row_ < 0 || row_ >= list_.Count())
        return;
    std::vector<int> others = list_.SelectedRows();
    // The edited row is removed so its own edits are not pasted back onto it.
    others.erase(std::remove(others.begin(), others.end(), row_), others.end());
    // Read after the subclass's `Accept` has written the row, so the new edits are what gets
    // pasted.
    const FilesRecord from = list_.Row(row_).Record;
    // Rows that refuse the paste are listed in one warning; an empty text means every row took it.
    const QString refused = RefusalsText(PasteEdits(list_, others, from, kinds, ProbeMediaFacts));
    if (!refused.isEmpty())
        prompter_.ShowMessage(tr("Warning"), refused);
}

std::pair<QToolButton*, QToolButton*> EditorWindow::MakePlayerButtons(QWidget* parent,
                                                                      const char* playName,
                                                                      const char* pauseName) {
    auto* play = EditorPlayerButton(parent, playName, QStyle::SP_MediaPlay, tr("play"), tr("Play"));
    auto* pause =
        EditorPlayerButton(parent, pauseName, QStyle::SP_MediaPause, tr("pause"), tr("Pause"));
    connect(play, &QToolButton::clicked, this, &EditorWindow::Play);
    connect(pause, &QToolButton::clicked, this, &EditorWindow::Pause);
    return {play, pause};
}

bool EditorWindow::OpenInPlayer(const QString& file) {
    // Libraries are loaded on first use; `Open` is not tried if loading fails.
    return (player_->LibrariesLoaded() || player_->LoadLibraries({})) &&
           player_->Open(file.toStdString(), surface_, false);
}

void EditorWindow::WarnNotOpened(const QString& file) {
    prompter_.ShowMessage(tr("Warning"),
                          tr("Could not open \"%1\": %2")
                              .arg(file, QString::fromStdString(player_->LastErrorMessage())));
}

QSize EditorWindow::Growth() const {
    // Example: a size of 700×400 against a 615×435 minimum gives (85,−35), clamped to (85,0).
    return (size() - minimumSize()).expandedTo(QSize(0, 0));
}

void EditorWindow::ReleasePlayer() {
    // Callbacks are cleared before the stop, so none reaches the window as it goes away.
    player_->SetOnHook(nullptr);
    player_->SetOnPosition(nullptr);
    player_->SetOnState(nullptr);
    player_->Stop(true);
}

void EditorWindow::SetUpSeekBar(QSlider* bar) {
    bar->setObjectName(QStringLiteral("trcPreview"));
    bar->setAccessibleName(tr("Seek bar"));
    bar->setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy = bar->sizePolicy();
    // Keeps the bar's room when `RestartSeekBar` hides it, so the layout does not shift.
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
}

void EditorWindow::RestartSeekBar(QSlider* bar, int64_t duration) {
    settingSlider_ = true;
    // One step per pixel of the bar's width, at least 1: a bar 480 pixels wide has a maximum of
    // 480.
    bar->setMaximum(std::max(1, bar->width()));
    bar->setValue(0);
    settingSlider_ = false;
    bar->setVisible(duration != 0);
}

void EditorWindow::RewindAtEnd(QSlider* bar) {
    settingSlider_ = true;
    bar->setValue(0);
    settingSlider_ = false;
    player_->Seek(0, SeekAnyFrame, false);
    player_->Pause();
}

void EditorWindow::FollowPosition(QSlider* bar, int value) {
    // Does nothing while the user holds the handle or when the value is unchanged.
    if (bar->isSliderDown() || bar->value() == value)
        return;
    settingSlider_ = true;
    bar->setValue(value);
    settingSlider_ = false;
}

void EditorWindow::ShowPlaying(QToolButton* play, QToolButton* pause, bool playing) {
    QToolButton* on = playing ? pause : play;
    QToolButton* off = playing ? play : pause;
    on->setEnabled(true);
    // Focus moves before `off` is disabled, so keyboard focus stays on the play/pause pair.
    if (off->window()->focusWidget() == off)
        on->setFocus(Qt::OtherFocusReason);
    off->setEnabled(false);
}

void EditorWindow::RedrawPicture() {
    // Calls while a redraw is pending collapse into one; `start(0)` runs it on the next pass of
    // the event loop.
    if (!redrawTimer_.isActive())
        redrawTimer_.start(0);
}

void EditorWindow::RedrawNow() {
    // Only a paused picture needs redrawing; a playing one is replaced by the next frame.
    if (player_->State() != psPause)
        return;
    // The player takes one seek at a time and drops the others.
    if (player_->Seeking()) {
        // Retries later rather than losing this seek.
        redrawTimer_.start(RedrawRetryMs);
        return;
    }
    int64_t pts = -1;
    // `pts` stays −1 unless `CurrentFrame` sets it, and then no seek is made.
    player_->CurrentFrame(pts);
    // A seek by time lands exactly on the picture asked for, decoded afresh through the hook.
    if (pts >= 0)
        player_->Seek(pts, 0, false);
}

}  // namespace kavel
