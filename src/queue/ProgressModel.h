#pragma once

#include "common/AdInfo.h"
#include "engine/picture/Bitmap.h"
#include "queue/BatchRun.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kavel {

// The progress window's picture: the light-blue area with the conversion's latest frame fitted
// into it. Drawn into an image of its own, so that the window only copies it to the screen and a
// snapshot saves exactly what is shown.
class PreviewCanvas {
public:
    static constexpr int DefaultWidth = 389;
    static constexpr int DefaultHeight = 210;
    static const QColor Background;  // #A6CAF0

    explicit PreviewCanvas(int width = DefaultWidth, int height = DefaultHeight);

    // The light-blue area without a picture.
    void Clear();
    // Fills the area and draws frame into its fitted rectangle; a frame without area leaves the
    // canvas as it was (a run whose first frame has not come keeps its light-blue fill).
    void Draw(const Bitmap& frame);
    const QImage& Image() const { return image_; }
    // The canvas as a 24-bit picture (for the small snapshot).
    Bitmap ToBitmap() const;

private:
    QImage image_;
};

// The news line: a random entry of the news list, replaced every ten seconds. An empty list
// shows nothing and a click on it opens nothing.
class NewsLine {
public:
    // Picks an index in 0..count-1; the default uses the process's random generator.
    using Random = std::function<int(int count)>;

    void SetEntries(NewsList entries, QString versionText);
    // Shows a random entry of the list (on show and every ten seconds).
    void Rotate(const Random& random = {});
    QString Text() const;
    // What a click opens: the entry's address + "?" + product name + " " + the feed's version,
    // only for an http or https address; empty otherwise, and then the click does nothing.
    QString ClickAddress(const QString& productName) const;

private:
    NewsList entries_;
    QString versionText_;
    int current_ = -1;
};

// What the progress window shows, from the batch run's progress reports: the five labels, the
// bar, the speed and the time left for the file and for the whole batch. Main thread only; the
// clock is passed in so that tests decide what time it is.
class ProgressModel {
public:
    using Clock = std::chrono::steady_clock;

    // A run begins. lengths[k] is the expected length of task k in microseconds (negative when
    // unknown); task 0 starts now.
    void Begin(std::vector<int64_t> lengths, Clock::time_point now);
    void Update(const ProgressView& view, Clock::time_point now);
    // Task ended (in any way); the next task starts now. A finished task fills the bar.
    void TaskEnded(int task, bool finished, Clock::time_point now);

    // The five value labels, empty until the first report.
    QString Time() const { return time_; }
    QString Length() const { return length_; }
    QString Size() const { return size_; }
    QString Progress() const { return progress_; }
    QString Output() const { return output_; }
    int Percent() const { return percent_; }

    // "25 fps, 1.9× real time" (frames and media time per second spent converting, pauses left
    // out); "Paused" while paused; empty before the first report of a file.
    QString SpeedText() const;
    // "0:00:12 for this file, 0:01:30 for all"; empty while nothing can be estimated.
    QString TimeLeftText() const;
    // Seconds left, -1 while unknown.
    int64_t FileSecondsLeft() const { return fileLeft_; }
    int64_t BatchSecondsLeft() const { return batchLeft_; }
    // Media seconds converted per second of wall time in the current file; 0 while unknown.
    double RealTimeFactor() const { return factor_; }

    // Pause and Resume: only one of the two buttons is enabled at a time. Time spent paused
    // does not count against the speed.
    void SetPaused(bool paused, Clock::time_point now);
    bool PauseEnabled() const { return !paused_; }
    bool ResumeEnabled() const { return paused_; }

private:
    void StartFile(int task, Clock::time_point started);
    void Estimate(const ProgressInfo& figures, Clock::time_point now);

    std::vector<int64_t> lengths_;
    Clock::time_point runStarted_{};
    Clock::time_point fileStarted_{};
    int task_ = 0;
    std::vector<int64_t> converted_;  // microseconds converted of each task so far
    Clock::time_point lastReport_{};
    QString time_, length_, size_, progress_, output_;
    int percent_ = 0;
    int fps_ = 0;
    bool reported_ = false;
    double factor_ = 0;
    int64_t fileLeft_ = -1;
    int64_t batchLeft_ = -1;
    bool paused_ = false;
    Clock::time_point pausedSince_{};
    Clock::duration pausedInFile_{};
    Clock::duration pausedInRun_{};
};

}  // namespace kavel
