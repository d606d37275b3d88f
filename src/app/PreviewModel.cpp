/*
 * Runs the preview pane as a Stopped, Playing or Paused state together with the row being played.
 * The Press calls and DoubleClicked return what the pane must do to the player. Opened, Position,
 * EndOfFile and the row calls report back, and each change is announced by Changed. The slider's
 * range is its width in pixels, so positions and seek targets are scaled between microseconds and
 * pixels. Volume and mute go straight to AppSettings.
 */
#include "app/PreviewModel.h"

#include "common/FitPreview.h"
#include "common/Settings.h"
#include "common/SnapshotWriter.h"
#include "common/TimeText.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavel {

namespace {

// The position and the duration are shown alike, to the millisecond.
const QString kZeroTime = QStringLiteral("00:00:00.000");

}  // namespace

PreviewModel::PreviewModel(AppSettings& settings)
    : settings_(settings), timeText_(kZeroTime), durationText_(kZeroTime) {}

PreviewModel::Buttons PreviewModel::EnabledButtons() const {
    switch (phase_) {
        case Phase::Playing:
            // Snap follows hasPicture_, so a file without video can play and pause but offers
            // nothing to snap.
            return {false, true, true, hasPicture_};
        case Phase::Paused:
            return {true, false, true, hasPicture_};
        case Phase::Stopped:
            break;
    }
    return {true, false, false, false};
}

PreviewModel::PlayStep PreviewModel::PressPlay(int rowCount, int selectedRow) {
    if (phase_ == Phase::Playing)
        return {};
    // A paused file resumes only while it is still the row the user has chosen; after a
    // double click elsewhere (or a new selection) Play means that row.
    if (phase_ == Phase::Paused && (selectedRow < 0 || selectedRow == playingRow_)) {
        phase_ = Phase::Playing;
        emit Changed();
        return {PlayStep::Resume, playingRow_};
    }
    if (rowCount <= 0) {
        playAfterAdd_ = true;
        return {PlayStep::AskForFiles};
    }
    // A selection out of range, such as -1 or row 7 of 5, opens row 0.
    return {PlayStep::Open, selectedRow >= 0 && selectedRow < rowCount ? selectedRow : 0};
}

PreviewModel::PlayStep PreviewModel::FilesAdded(int addedCount, int rowCount, int selectedRow) {
    const bool wanted = playAfterAdd_;
    // The request is cleared at once, so one add dialog uses it; a cancel (0 added) drops it.
    playAfterAdd_ = false;
    if (!wanted || addedCount <= 0 || rowCount <= 0)
        return {};
    return {PlayStep::Open, selectedRow >= 0 && selectedRow < rowCount ? selectedRow : 0};
}

PreviewModel::PlayStep PreviewModel::DoubleClicked(int row) {
    if (row < 0)
        return {};
    return {PlayStep::Open, row};
}

void PreviewModel::Opened(int row, int64_t durationUs, bool hasPicture) {
    phase_ = Phase::Playing;
    playingRow_ = row;
    hasPicture_ = hasPicture;
    durationUs_ = durationUs;
    timeText_ = kZeroTime;
    durationText_ = FormatDuration(std::max<int64_t>(0, durationUs));
    sliderValue_ = 0;
    sliderEnabled_ = true;
    // An unknown duration (-1) still shows the slider, and only 0 hides it; for any duration that
    // is not positive, Position leaves the handle at 0 and SeekTarget gives -1.
    sliderVisible_ = durationUs != 0;
    dragging_ = false;
    emit Changed();
}

QString PreviewModel::OpenFailed(const QString& fileName, const QString& reason) {
    EnterStopped();
    playingRow_ = -1;
    emit Changed();
    QString text = QCoreApplication::translate("kavel::PreviewPane", "Cannot play the file:\n%1")
                       .arg(fileName);
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    return text;
}

bool PreviewModel::PressPause() {
    if (phase_ != Phase::Playing)
        return false;
    phase_ = Phase::Paused;
    emit Changed();
    return true;
}

bool PreviewModel::PressStop() {
    if (phase_ == Phase::Stopped && playingRow_ < 0)
        return false;
    // A file at rest after its end is closed too, so the player no longer holds it.
    EnterStopped();
    playingRow_ = -1;
    emit Changed();
    return true;
}

void PreviewModel::EndOfFile() {
    if (playingRow_ < 0)
        return;
    // playingRow_ is kept, so PressStop still reports a file to close and RowRemoved still tracks
    // it.
    EnterStopped();
    emit Changed();
}

bool PreviewModel::RowRemoved(int index) {
    if (playingRow_ < 0)
        return false;
    if (index == playingRow_) {
        EnterStopped();
        playingRow_ = -1;
        emit Changed();
        return true;
    }
    // Removing an earlier row moves the playing one up: if row 5 is playing and row 2 is removed,
    // it becomes row 4.
    if (index < playingRow_)
        --playingRow_;
    return false;
}

bool PreviewModel::ListCleared() {
    if (playingRow_ < 0)
        return false;
    EnterStopped();
    playingRow_ = -1;
    emit Changed();
    return true;
}

void PreviewModel::EnterStopped() {
    phase_ = Phase::Stopped;
    timeText_ = kZeroTime;
    durationText_ = kZeroTime;
    sliderValue_ = 0;
    sliderEnabled_ = false;
    dragging_ = false;
}

void PreviewModel::SetSliderWidth(int pixels) {
    const int maximum = std::max(0, pixels);
    // The handle keeps its place in the file on a slider that grew or shrank.
    if (sliderMaximum_ > 0 && maximum != sliderMaximum_)
        sliderValue_ = int(std::lround(double(sliderValue_) * maximum / sliderMaximum_));
    sliderMaximum_ = maximum;
}

void PreviewModel::Position(int64_t ptsUs) {
    // While the handle is dragged the text shows where it is, not where the player is.
    if (phase_ == Phase::Stopped || dragging_)
        return;
    timeText_ = FormatDuration(std::max<int64_t>(0, ptsUs));
    if (durationUs_ > 0 && sliderMaximum_ > 0) {
        // A timestamp past the duration or below zero pins the handle to an end; 30 s of 60 s on
        // 400 pixels gives 200.
        const double share = std::clamp(double(ptsUs) / double(durationUs_), 0.0, 1.0);
        sliderValue_ = int(std::lround(share * sliderMaximum_));
    }
    emit Changed();
}

void PreviewModel::SliderPressed() {
    if (sliderEnabled_)
        dragging_ = true;
}

void PreviewModel::SliderDragged(int value) {
    // Only a drag begun through SliderPressed on an enabled slider updates the text, and only
    // while a seek is possible.
    const int64_t target = dragging_ ? SeekTarget(value) : -1;
    if (target < 0)
        return;
    timeText_ = FormatDuration(target);
    emit Changed();
}

int64_t PreviewModel::SeekTarget(int value) const {
    if (phase_ == Phase::Stopped || durationUs_ <= 0 || sliderMaximum_ <= 0)
        return -1;
    const int clamped = std::clamp(value, 0, sliderMaximum_);
    // Pixel 100 of 400 on a 60,000,000 µs file seeks to 15,000,000 µs.
    return int64_t(std::llround(double(clamped) / sliderMaximum_ * double(durationUs_)));
}

int64_t PreviewModel::SliderReleased(int value) {
    // The drag ends even when there is nothing to seek, so Position follows the player again.
    dragging_ = false;
    const int64_t target = SeekTarget(value);
    if (target >= 0)
        sliderValue_ = std::clamp(value, 0, sliderMaximum_);
    return target;
}

int64_t PreviewModel::SliderMovedByUser(int value) {
    // During a drag, the slider's own value changes are ignored, so the seek happens once, at
    // release.
    if (dragging_)
        return -1;
    return SliderReleased(value);
}

int PreviewModel::StartVolume() {
    // A fresh installation has no key yet: it starts audible rather than silent, and the
    // volume it shows is the one stored.
    if (!settings_.Ini().ValueExists(settings::Section, settings::Volume))
        settings_.SetVolume(FirstVolume);
    return settings_.Volume();
}

bool PreviewModel::StoredMute() const {
    return settings_.Mute() == 1;
}

void PreviewModel::VolumeChanged(int volume) {
    const int value = std::clamp(volume, 0, MaxVolume);
    // Writes only when the key is missing or differs, so repeated reports of the same volume leave
    // the file alone.
    if (!settings_.Ini().ValueExists(settings::Section, settings::Volume) ||
        settings_.Volume() != value)
        settings_.SetVolume(value);
}

void PreviewModel::MuteChanged(bool mute) {
    settings_.SetMute(mute ? 1 : 0);
}

QString PreviewModel::FileOpenedLine(int64_t durationUs, int frameWidth, int frameHeight) {
    return QString::asprintf("duration: %f, frame size: %dx%d", double(durationUs) / 1e6,
                             frameWidth, frameHeight);
}

Bitmap PreviewModel::FitToPanel(const Bitmap& frame, int width, int height) {
    if (frame.Empty() || width <= 0 || height <= 0)
        return Bitmap();
    // The QImage wraps the frame's bytes without copying them, reading them as three-byte BGR rows
    // with the frame's stride.
    const QImage view(frame.Data(), frame.Width(), frame.Height(), frame.Stride(),
                      QImage::Format_BGR888);
    const EdgeRect fitted = FitPreview(frame.Width(), frame.Height(), {0, 0, width, height});
    QImage panel(width, height, QImage::Format_RGB32);
    panel.fill(Qt::black);
    {
        QPainter painter(&panel);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(fitted.Left, fitted.Top, fitted.Width(), fitted.Height()), view);
    }
    // The panel goes back to three-byte BGR so that each row's width*3 bytes can be copied
    // straight into the Bitmap.
    const QImage bgr = panel.convertToFormat(QImage::Format_BGR888);
    Bitmap small(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(small.Row(y), bgr.constScanLine(y), size_t(width) * 3);
    return small;
}

QString PreviewModel::TakeSnapshot(const Bitmap& frame, int panelWidth, int panelHeight,
                                   SnapshotWriter& writer) {
    // A frame without width writes nothing and returns empty, so no folder is opened.
    if (frame.Width() <= 0)
        return {};
    const Bitmap small = FitToPanel(frame, panelWidth, panelHeight);
    writer.Save(frame, small);
    return writer.Written().isEmpty() ? QString() : writer.Folder();
}

}  // namespace kavel
