/*
 * Holds the progress window's state. PreviewCanvas keeps an RGB32 image that a frame is scaled
 * into and converts it back to a Bitmap; NewsLine keeps a list and the index Rotate chose.
 * ProgressModel receives Begin, Update, TaskEnded and SetPaused: it starts waiting tasks in task
 * order as running ones end, holds those starts while paused, measures each file's speed and time
 * left with pauses subtracted, estimates the batch, and decides whose texts are on show. Every
 * time value comes in as a parameter.
 */
#include "queue/ProgressModel.h"

#include "common/FitPreview.h"
#include "common/TimeText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavel {

const QColor PreviewCanvas::Background = QColor(0xA6, 0xCA, 0xF0);

PreviewCanvas::PreviewCanvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    // A fresh QImage has undefined pixels, so it is filled at once.
    Clear();
}

void PreviewCanvas::Clear() {
    image_.fill(Background);
}

void PreviewCanvas::Draw(const Bitmap& frame) {
    // Returning before any fill keeps the previous frame, or the plain fill, on show.
    if (frame.Empty())
        return;
    // Borrows the frame's bytes: the painter reads them before this returns.
    const QImage source(frame.Data(), frame.Width(), frame.Height(), frame.Stride(),
                        QImage::Format_BGR888);
    const EdgeRect area{0, 0, image_.width(), image_.height()};
    const EdgeRect fitted = FitPreview(frame.Width(), frame.Height(), area);
    // The refill clears the margins a previous frame of another shape may have left.
    image_.fill(Background);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fitted.Left, fitted.Top, fitted.Width(), fitted.Height()), source);
}

Bitmap PreviewCanvas::ToBitmap() const {
    // QImage pads scan lines to multiples of 4 bytes, so rows are copied one by one, width*3 bytes
    // each: a 389-pixel row copies 1167 of its 1168 bytes.
    const QImage bgr = image_.convertToFormat(QImage::Format_BGR888);
    Bitmap bitmap(bgr.width(), bgr.height());
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(bitmap.Row(y), bgr.constScanLine(y), size_t(bgr.width()) * 3);
    return bitmap;
}

void NewsLine::SetEntries(NewsList entries, QString versionText) {
    entries_ = std::move(entries);
    versionText_ = std::move(versionText);
    // -1 means nothing chosen: Text and ClickAddress stay empty until Rotate.
    current_ = -1;
}

void NewsLine::Rotate(const Random& random) {
    const int count = int(entries_.size());
    if (count == 0) {
        current_ = -1;
        return;
    }
    // A supplied generator is used when set; otherwise Qt's global one, whose bounded(count)
    // yields 0..count-1.
    const int index = random ? random(count) : int(QRandomGenerator::global()->bounded(count));
    // An out-of-range answer from a supplied generator falls back to entry 0.
    current_ = index >= 0 && index < count ? index : 0;
}

QString NewsLine::Text() const {
    return current_ >= 0 ? entries_[size_t(current_)].Text : QString();
}

QString NewsLine::ClickAddress(const QString& productName) const {
    if (current_ < 0)
        return {};
    const QString& address = entries_[size_t(current_)].Url;
    // Trimming lets a leading space not hide the scheme; lower-casing accepts "HTTPS" as well.
    const QString scheme = QUrl(address.trimmed()).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    // The query is appended as plain text without escaping: product name, a space, then the
    // version text.
    return address.trimmed() + QLatin1Char('?') + productName + QLatin1Char(' ') + versionText_;
}

void ProgressModel::Begin(std::vector<int64_t> lengths, Clock::time_point now, int filesAtOnce,
                          QStringList names) {
    *this = ProgressModel();
    lengths_ = std::move(lengths);
    names_ = std::move(names);
    files_.assign(lengths_.size(), FileState());
    filesAtOnce_ = std::max(filesAtOnce, 1);
    runStarted_ = lastReport_ = now;
    // Example: 5 tasks with filesAtOnce 2 start tasks 0 and 1, leaving nextStart_ at 2.
    for (int task = 0; task < filesAtOnce_ && size_t(task) < files_.size(); ++task)
        StartFile(task, now);
}

void ProgressModel::StartFile(int task, Clock::time_point started) {
    FileState& file = files_[size_t(task)];
    // The guard lets Update's catch-up and TaskEnded both start tasks without a second start
    // resetting a file.
    if (file.Started)
        return;
    file.Started = true;
    file.StartedAt = started;
    // Recording the pauses before the start lets Estimate subtract only those that fell within
    // this file's run.
    file.PausedBefore = PausedSoFar(started);
    nextStart_ = std::max(nextStart_, task + 1);
}

ProgressModel::Clock::duration ProgressModel::PausedSoFar(Clock::time_point now) const {
    return pausedInRun_ + (paused_ ? now - pausedSince_ : Clock::duration{});
}

void ProgressModel::Update(const ProgressView& view, Clock::time_point now) {
    const int task = view.TaskIndex;
    if (task < 0 || size_t(task) >= files_.size() || files_[size_t(task)].Ended)
        return;  // a late report of a file that has ended
    // The end of a task comes on a thread of its own and may follow the next task's first
    // report: the engine starts tasks in order, and this one (with those before it) began after
    // the previous report at the latest.
    if (!files_[size_t(task)].Started) {
        // Example: nextStart_ 3 and a report from task 4: tasks 3 and 4 start at the previous
        // report's time, held is 2, and up to two held starts are used up because those places are
        // now filled.
        const int held = task + 1 - nextStart_;
        for (int k = nextStart_; k <= task; ++k) StartFile(k, lastReport_);
        heldStarts_ = std::max(heldStarts_ - held, 0);
    }
    // lastReport_ moves only after the catch-up, which needs the previous report's time.
    lastReport_ = now;
    FileState& file = files_[size_t(task)];
    file.View = view;
    file.Reported = true;
    file.Converted = view.Figures.CurrentDuration;
    Estimate(task, now);
    EstimateBatch(task, now);
    ShowTexts(task);
}

void ProgressModel::TaskEnded(int task, bool finished, Clock::time_point now) {
    if (task < 0 || size_t(task) >= files_.size() || files_[size_t(task)].Ended)
        return;
    FileState& file = files_[size_t(task)];
    file.Ended = true;
    file.Finished = finished;
    // A finished task of known length counts whole, so the run's throughput includes its final
    // stretch.
    if (finished && lengths_[size_t(task)] > 0)
        file.Converted = lengths_[size_t(task)];
    ++(finished ? done_ : failed_);
    if (finished && task == lastShown_)
        percent_ = 100;
    // A task stopped before it started frees no place; one that ran leaves it to the next.
    if (file.Started) {
        if (paused_)
            ++heldStarts_;
        else if (size_t(nextStart_) < files_.size())
            StartFile(nextStart_, now);
    }
    ShowTexts();
}

void ProgressModel::SetPaused(bool paused, Clock::time_point now) {
    // Repeating the same state is ignored, so a second pause does not restart pausedSince_.
    if (paused == paused_)
        return;
    if (paused) {
        paused_ = true;
        pausedSince_ = now;
        return;
    }
    pausedInRun_ += now - pausedSince_;
    paused_ = false;
    // Each held start takes the next task in order while any remain.
    for (; heldStarts_ > 0; --heldStarts_)
        if (size_t(nextStart_) < files_.size())
            StartFile(nextStart_, now);
}

void ProgressModel::Estimate(int task, Clock::time_point now) {
    using Seconds = std::chrono::duration<double>;
    FileState& file = files_[size_t(task)];
    // A report may come while paused (the engine finishing its packet): the pause so far is
    // left out as well as the earlier ones.
    const Clock::duration paused = PausedSoFar(now) - file.PausedBefore;
    // Example: started at 0 s, now 40 s, 10 s of pauses within the file: elapsed is 30 s.
    const double elapsed = Seconds(now - file.StartedAt - paused).count();
    // Fps rounds to nearest: 750 frames in 30 s give 25.
    const ProgressInfo& figures = file.View.Figures;
    // Frames per second of converting time: the engine's own figure counts the pauses too and
    // would contradict the real-time factor after a resume.
    file.Fps =
        figures.FrameNumber > 0 && elapsed > 0 ? int(figures.FrameNumber / elapsed + 0.5) : 0;
    const int64_t current = figures.CurrentDuration;
    const int64_t total = figures.TotalDuration;
    // Durations are in microseconds: 57 s of media in 30 s gives a factor of 1.9.
    file.Factor = current > 0 && elapsed > 0 ? current / 1e6 / elapsed : 0;
    file.Left = -1;
    // Example: 100 s total, 57 s done, factor 1.9: 43 / 1.9 = 22.6, rounded up to 23.
    if (file.Factor > 0 && total > 0)
        file.Left = int64_t(std::ceil(std::max<int64_t>(total - current, 0) / 1e6 / file.Factor));
}

void ProgressModel::EstimateBatch(int task, Clock::time_point now) {
    using Seconds = std::chrono::duration<double>;
    batchLeft_ = -1;
    const double runElapsed = Seconds(now - runStarted_ - PausedSoFar(now)).count();
    int64_t done = 0;
    // Ended tasks count at their full length when it is known.
    for (const FileState& file : files_) done += file.Converted;
    const double runFactor = runElapsed > 0 ? done / 1e6 / runElapsed : 0;
    if (filesAtOnce_ > 1) {
        // Several files at once: one file's speed says little about the batch's, so everything
        // left goes at the throughput the run measured.
        int64_t left = 0;
        for (size_t k = 0; k < files_.size(); ++k) {
            if (files_[k].Ended)
                continue;
            // One unfinished task of unknown length makes the batch estimate unknown: batchLeft_
            // stays -1.
            if (lengths_[k] < 0)
                return;
            left += std::max<int64_t>(lengths_[k] - files_[k].Converted, 0);
        }
        // Example: 120 s of media left at a run factor of 2 gives 60 s.
        if (runFactor > 0)
            batchLeft_ = int64_t(std::ceil(left / 1e6 / runFactor));
        return;
    }
    const FileState& file = files_[size_t(task)];
    const int64_t total = file.View.Figures.TotalDuration;
    // Without this file's speed or length nothing is estimated.
    if (file.Factor <= 0 || total <= 0)
        return;
    const double fileLeft =
        std::max<int64_t>(total - file.View.Figures.CurrentDuration, 0) / 1e6 / file.Factor;
    // Later files at the speed of the whole run so far, which includes opening the files.
    int64_t later = 0;
    // Only the tasks after this one are added, each at its whole length.
    for (size_t k = size_t(task) + 1; k < lengths_.size(); ++k) {
        if (lengths_[k] < 0)
            return;
        later += lengths_[k];
    }
    // Later work with no throughput measured yet leaves the estimate unknown.
    if (later > 0 && runFactor <= 0)
        return;
    // Example: 22.6 s for this file plus 90 s later at run factor 1.5 (60 s) gives ceil(82.6) =
    // 83.
    batchLeft_ = int64_t(std::ceil(fileLeft + (later > 0 ? later / 1e6 / runFactor : 0)));
}

int ProgressModel::ShownTask() const {
    const auto running = [this](int task) {
        return task >= 0 && size_t(task) < files_.size() && files_[size_t(task)].Started &&
               !files_[size_t(task)].Ended;
    };
    if (running(picked_))
        return picked_;
    // Starts follow task order, so the highest running index is the task that started last.
    for (int task = int(files_.size()) - 1; task >= 0; --task)
        if (running(task))
            return task;
    // With nothing running, the last task on show stays, so the texts outlive the run's end.
    return lastShown_;
}

void ProgressModel::Pick(int task) {
    picked_ = task;
    ShowTexts();
}

// The labels follow the file on show; one that has not reported yet leaves the last texts, or
// at the start of the run, shows those of the file that reported.
void ProgressModel::ShowTexts(int reporting) {
    int task = ShownTask();
    if (task >= 0 && !files_[size_t(task)].Reported)
        task = lastShown_ < 0 ? reporting : -1;
    if (task < 0)
        return;
    const ProgressView& view = files_[size_t(task)].View;
    shown_ = view;
    // A finished task shows 100, a known percent is capped at 100, and an unknown percent sets 0
    // only when the task on show changes, otherwise the bar stays.
    if (files_[size_t(task)].Finished)
        percent_ = 100;
    else if (view.Percent >= 0)
        percent_ = std::min(view.Percent, 100);
    else if (task != lastShown_)
        percent_ = 0;
    lastShown_ = task;
}

int64_t ProgressModel::FileSecondsLeft() const {
    const int task = ShownTask();
    if (task < 0 || !files_[size_t(task)].Reported || files_[size_t(task)].Ended)
        return -1;
    return files_[size_t(task)].Left;
}

double ProgressModel::RealTimeFactor() const {
    const int task = ShownTask();
    if (task < 0 || !files_[size_t(task)].Reported)
        return 0;
    return files_[size_t(task)].Factor;
}

QString ProgressModel::SpeedText() const {
    // While paused this text replaces the speed figures.
    if (paused_)
        return QCoreApplication::translate("kavel::ProgressWindow", "Paused");
    const int task = ShownTask();
    if (task < 0 || !files_[size_t(task)].Reported || files_[size_t(task)].Ended)
        return {};
    const FileState& file = files_[size_t(task)];
    QString text;
    if (file.Fps > 0)
        text = QCoreApplication::translate("kavel::ProgressWindow", "%1 fps").arg(file.Fps);
    if (file.Factor > 0) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QCoreApplication::translate("kavel::ProgressWindow", "%1× real time")
                    .arg(file.Factor, 0, 'f', 1);
    }
    return text;
}

QString ProgressModel::TimeLeftText() const {
    const int64_t fileLeft = FileSecondsLeft();
    const bool batch = batchLeft_ >= 0 && lengths_.size() > 1;
    // One file at a time, the batch's estimate stands on the file's own.
    if (fileLeft < 0 && (filesAtOnce_ == 1 || !batch))
        return {};
    QStringList parts;
    if (fileLeft >= 0)
        parts << QCoreApplication::translate("kavel::ProgressWindow", "%1 for this file")
                     .arg(FormatSeconds(fileLeft));
    if (batch)
        parts << QCoreApplication::translate("kavel::ProgressWindow", "%1 for all")
                     .arg(FormatSeconds(batchLeft_));
    return parts.join(QStringLiteral(", "));
}

int ProgressModel::RunningCount() const {
    return int(std::count_if(files_.begin(), files_.end(),
                             [](const FileState& file) { return file.Started && !file.Ended; }));
}

int ProgressModel::WaitingCount() const {
    return int(std::count_if(files_.begin(), files_.end(),
                             [](const FileState& file) { return !file.Started && !file.Ended; }));
}

QString ProgressModel::BatchText() const {
    if (files_.empty())
        return {};
    QString text = QCoreApplication::translate("kavel::ProgressWindow", "%1 of %2 done")
                       .arg(done_)
                       .arg(files_.size());
    if (failed_ > 0)
        text += QCoreApplication::translate("kavel::ProgressWindow", ", %1 failed").arg(failed_);
    return text + QCoreApplication::translate("kavel::ProgressWindow", ", %1 running, %2 waiting")
                      .arg(RunningCount())
                      .arg(WaitingCount());
}

QString ProgressModel::ElapsedText(Clock::time_point now) const {
    if (files_.empty())
        return {};
    // Measured from runStarted_ without subtracting pauses.
    return FormatSeconds(
        std::chrono::duration_cast<std::chrono::seconds>(now - runStarted_).count());
}

std::vector<RunningFile> ProgressModel::RunningFiles() const {
    std::vector<RunningFile> running;
    for (size_t k = 0; k < files_.size(); ++k) {
        const FileState& file = files_[k];
        if (!file.Started || file.Ended)
            continue;
        RunningFile entry;
        entry.Task = int(k);
        // names_ may be shorter than the task list; the folder is dropped, and an empty name falls
        // back to the last report's File text.
        entry.Name =
            k < size_t(names_.size()) ? QFileInfo(names_[qsizetype(k)]).fileName() : QString();
        if (entry.Name.isEmpty() && file.Reported)
            entry.Name = file.View.File;
        entry.Percent = file.Reported ? file.View.Percent : -1;
        running.push_back(entry);
    }
    return running;
}

}  // namespace kavel
