#pragma once

#include "common/AdInfo.h"
#include "engine/picture/Bitmap.h"
#include "queue/BatchRun.h"

#include <QImage>
#include <QString>
#include <QStringList>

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

// One file that converts now, for the progress window's list of running files.
struct RunningFile {
    int Task = 0;
    QString Name;      // the file's name without its folder
    int Percent = -1;  // -1 before its first report or while its length is unknown
};

// What the progress window shows, from the batch run's progress reports: the five labels, the
// bar, the speed and the time left of the file on show, and the batch as a whole (files done,
// running and waiting, its elapsed and remaining time, the files converting now). With several
// files at once, the file on show is the one the user picked while it runs, else the one that
// started last; the labels keep the last file's texts until the next one reports. Main thread
// only; the clock is passed in so that tests decide what time it is.
class ProgressModel {
public:
    using Clock = std::chrono::steady_clock;

    // A run begins. lengths[k] is the expected length of task k in microseconds (negative when
    // unknown) and names[k] its source file (may be empty); tasks 0 .. filesAtOnce-1 start now,
    // and each later one when an earlier one ends (in task order), held while paused.
    void Begin(std::vector<int64_t> lengths, Clock::time_point now, int filesAtOnce = 1,
               QStringList names = {});
    void Update(const ProgressView& view, Clock::time_point now);
    // Task ended (in any way); the next waiting task starts now unless paused. A finished task
    // fills the bar when it is the one on show.
    void TaskEnded(int task, bool finished, Clock::time_point now);

    // The five value labels of the file on show, empty until the first report.
    QString Time() const { return shown_.CurrentTime; }
    QString Length() const { return shown_.Length; }
    QString Size() const { return shown_.FileSize; }
    QString Progress() const { return shown_.Progress; }
    QString Output() const { return shown_.File; }
    int Percent() const { return percent_; }

    // "25 fps, 1.9× real time" of the file on show (frames and media time per second spent
    // converting, pauses left out); "Paused" while paused; empty before its first report.
    QString SpeedText() const;
    // "0:00:12 for this file, 0:01:30 for all"; empty while nothing can be estimated.
    QString TimeLeftText() const;
    // Seconds left, -1 while unknown. One file at a time, the batch's is the file's own estimate
    // plus the later files at the run's speed so far; with several, everything left at the
    // run's measured throughput (media time converted per second of the run, pauses left out).
    int64_t FileSecondsLeft() const;
    int64_t BatchSecondsLeft() const { return batchLeft_; }
    // Media seconds converted per second of wall time in the file on show; 0 while unknown.
    double RealTimeFactor() const;

    // The batch as a whole: "3 of 8 done, 2 running, 3 waiting" (", 1 failed" after the done
    // ones when a file failed or was stopped).
    QString BatchText() const;
    int FilesAtOnce() const { return filesAtOnce_; }
    int DoneCount() const { return done_; }
    int FailedCount() const { return failed_; }
    int RunningCount() const;
    int WaitingCount() const;
    // Since Begin, pauses included: "0:01:05".
    QString ElapsedText(Clock::time_point now) const;
    // The files converting now, in the order they started.
    std::vector<RunningFile> RunningFiles() const;
    // The file whose picture and texts are on show (-1 before the run); Pick chooses one of the
    // running files (-1: the one that started last, the default).
    int ShownTask() const;
    int PickedTask() const { return picked_; }
    void Pick(int task);

    // Pause and Resume: only one of the two buttons is enabled at a time. Time spent paused
    // does not count against the speed.
    void SetPaused(bool paused, Clock::time_point now);
    bool PauseEnabled() const { return !paused_; }
    bool ResumeEnabled() const { return paused_; }

private:
    struct FileState {
        bool Started = false;
        bool Ended = false;
        bool Finished = false;  // ended, converted to its end
        bool Reported = false;
        Clock::time_point StartedAt{};
        Clock::duration PausedBefore{};  // the run's pauses before the file started
        int64_t Converted = 0;           // microseconds converted so far
        ProgressView View;               // the last report
        int Fps = 0;
        double Factor = 0;
        int64_t Left = -1;
    };

    void StartFile(int task, Clock::time_point started);
    void Estimate(int task, Clock::time_point now);
    void EstimateBatch(int task, Clock::time_point now);
    // The run's pauses so far, the one going on included.
    Clock::duration PausedSoFar(Clock::time_point now) const;
    void ShowTexts(int reporting = -1);

    std::vector<int64_t> lengths_;
    QStringList names_;
    std::vector<FileState> files_;
    int filesAtOnce_ = 1;
    int nextStart_ = 0;  // tasks below it were started
    int heldStarts_ = 0;
    int done_ = 0;
    int failed_ = 0;
    int picked_ = -1;
    int lastShown_ = -1;
    Clock::time_point runStarted_{};
    Clock::time_point lastReport_{};
    ProgressView shown_;
    int percent_ = 0;
    int64_t batchLeft_ = -1;
    bool paused_ = false;
    Clock::time_point pausedSince_{};
    Clock::duration pausedInRun_{};
};

}  // namespace kavel
