#include "queue/ProgressModel.h"

#include "common/FitPreview.h"
#include "common/TimeText.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavel {

const QColor PreviewCanvas::Background = QColor(0xA6, 0xCA, 0xF0);

PreviewCanvas::PreviewCanvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    Clear();
}

void PreviewCanvas::Clear() {
    image_.fill(Background);
}

void PreviewCanvas::Draw(const Bitmap& frame) {
    if (frame.Empty())
        return;
    // Borrows the frame's bytes: the painter reads them before this returns.
    const QImage source(frame.Data(), frame.Width(), frame.Height(), frame.Stride(),
                        QImage::Format_BGR888);
    const EdgeRect area{0, 0, image_.width(), image_.height()};
    const EdgeRect fitted = FitPreview(frame.Width(), frame.Height(), area);
    image_.fill(Background);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fitted.Left, fitted.Top, fitted.Width(), fitted.Height()), source);
}

Bitmap PreviewCanvas::ToBitmap() const {
    const QImage bgr = image_.convertToFormat(QImage::Format_BGR888);
    Bitmap bitmap(bgr.width(), bgr.height());
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(bitmap.Row(y), bgr.constScanLine(y), size_t(bgr.width()) * 3);
    return bitmap;
}

void NewsLine::SetEntries(NewsList entries, QString versionText) {
    entries_ = std::move(entries);
    versionText_ = std::move(versionText);
    current_ = -1;
}

void NewsLine::Rotate(const Random& random) {
    const int count = int(entries_.size());
    if (count == 0) {
        current_ = -1;
        return;
    }
    const int index = random ? random(count) : int(QRandomGenerator::global()->bounded(count));
    current_ = index >= 0 && index < count ? index : 0;
}

QString NewsLine::Text() const {
    return current_ >= 0 ? entries_[size_t(current_)].Text : QString();
}

QString NewsLine::ClickAddress(const QString& productName) const {
    if (current_ < 0)
        return {};
    const QString& address = entries_[size_t(current_)].Url;
    const QString scheme = QUrl(address.trimmed()).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return address.trimmed() + QLatin1Char('?') + productName + QLatin1Char(' ') + versionText_;
}

void ProgressModel::Begin(std::vector<int64_t> lengths, Clock::time_point now) {
    *this = ProgressModel();
    lengths_ = std::move(lengths);
    converted_.assign(lengths_.size(), 0);
    runStarted_ = fileStarted_ = lastReport_ = now;
}

void ProgressModel::StartFile(int task, Clock::time_point started) {
    task_ = task;
    fileStarted_ = started;
    pausedInFile_ = {};
    reported_ = false;
    factor_ = 0;
    fileLeft_ = -1;
}

void ProgressModel::Update(const ProgressView& view, Clock::time_point now) {
    // The end of a task comes on a thread of its own and may follow the next task's first
    // report: that task began after the previous report at the latest.
    if (view.TaskIndex > task_)
        StartFile(view.TaskIndex, lastReport_);
    else if (view.TaskIndex < task_)
        return;  // a late report of a file that has ended
    lastReport_ = now;
    time_ = view.CurrentTime;
    length_ = view.Length;
    size_ = view.FileSize;
    progress_ = view.Progress;
    output_ = view.File;
    if (view.Percent >= 0)
        percent_ = std::min(view.Percent, 100);
    reported_ = true;
    Estimate(view.Figures, now);
}

void ProgressModel::TaskEnded(int task, bool finished, Clock::time_point now) {
    const bool known = task >= 0 && size_t(task) < lengths_.size() && lengths_[size_t(task)] > 0;
    if (finished && known)
        converted_[size_t(task)] = lengths_[size_t(task)];
    if (task < task_)
        return;  // the next file already reports: its bar and its speed stay
    if (finished)
        percent_ = 100;
    StartFile(task + 1, now);
}

void ProgressModel::SetPaused(bool paused, Clock::time_point now) {
    if (paused == paused_)
        return;
    paused_ = paused;
    if (paused) {
        pausedSince_ = now;
    } else {
        pausedInFile_ += now - pausedSince_;
        pausedInRun_ += now - pausedSince_;
    }
}

void ProgressModel::Estimate(const ProgressInfo& figures, Clock::time_point now) {
    using Seconds = std::chrono::duration<double>;
    // A report may come while paused (the engine finishing its packet): the pause so far is
    // left out as well as the earlier ones.
    const Clock::duration pausing = paused_ ? now - pausedSince_ : Clock::duration{};
    const double fileElapsed = Seconds(now - fileStarted_ - pausedInFile_ - pausing).count();
    const double runElapsed = Seconds(now - runStarted_ - pausedInRun_ - pausing).count();
    // Frames per second of converting time: the engine's own figure counts the pauses too and
    // would contradict the real-time factor after a resume.
    fps_ = figures.FrameNumber > 0 && fileElapsed > 0 ? int(figures.FrameNumber / fileElapsed + 0.5)
                                                      : 0;
    const int64_t current = figures.CurrentDuration;
    if (size_t(task_) < converted_.size())
        converted_[size_t(task_)] = current;
    const int64_t total = figures.TotalDuration;
    factor_ = current > 0 && fileElapsed > 0 ? current / 1e6 / fileElapsed : 0;
    fileLeft_ = -1;
    batchLeft_ = -1;
    if (factor_ <= 0 || total <= 0)
        return;
    const double fileLeft = std::max<int64_t>(total - current, 0) / 1e6 / factor_;
    fileLeft_ = int64_t(std::ceil(fileLeft));
    // Later files at the speed of the whole run so far, which includes opening the files.
    int64_t later = 0;
    for (size_t k = size_t(task_) + 1; k < lengths_.size(); ++k) {
        if (lengths_[k] < 0)
            return;
        later += lengths_[k];
    }
    int64_t done = 0;
    for (const int64_t converted : converted_) done += converted;
    const double runFactor = runElapsed > 0 ? done / 1e6 / runElapsed : 0;
    if (later > 0 && runFactor <= 0)
        return;
    batchLeft_ = int64_t(std::ceil(fileLeft + (later > 0 ? later / 1e6 / runFactor : 0)));
}

QString ProgressModel::SpeedText() const {
    if (paused_)
        return QStringLiteral("Paused");
    if (!reported_)
        return {};
    QString text;
    if (fps_ > 0)
        text = QStringLiteral("%1 fps").arg(fps_);
    if (factor_ > 0) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QStringLiteral("%1× real time").arg(factor_, 0, 'f', 1);
    }
    return text;
}

QString ProgressModel::TimeLeftText() const {
    if (fileLeft_ < 0)
        return {};
    QString text = FormatSeconds(fileLeft_) + QStringLiteral(" for this file");
    if (batchLeft_ >= 0 && lengths_.size() > 1)
        text += QStringLiteral(", ") + FormatSeconds(batchLeft_) + QStringLiteral(" for all");
    return text;
}

}  // namespace kavel
