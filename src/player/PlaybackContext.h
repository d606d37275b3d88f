#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/picture/Bitmap.h"
#include "engine/picture/FrameConverter.h"
#include "player/AudioOutput.h"
#include "player/DisplayEvents.h"
#include "player/ManualResetEvent.h"
#include "player/PacketQueue.h"
#include "player/PlayState.h"
#include "player/PlaybackHost.h"
#include "player/SubpictureQueue.h"

struct AVFilterContext;

namespace kavel {

// One opened file: the read thread, the decoders with their threads, the queues between them,
// the clocks, and the drawing of pictures or of the waveform. Created by Open on the caller's
// thread; the display events run on the player's play thread; destruction closes the file and
// may happen on any thread except the context's own.
//
// Its work is kept by topic: opening, control and clocks in PlaybackContext.cpp, the read thread
// in PlaybackReading.cpp, the video thread in PlaybackVideo.cpp, the subtitle thread in
// PlaybackSubtitles.cpp (SubpictureQueue holds what it decodes), display and refresh in
// PlaybackDisplay.cpp; the sound is AudioOutput's, on SDL's audio thread.
class PlaybackContext {
public:
    // Starts reading fileName and waits for the verdict, delivering main-thread calls meanwhile
    // when called on the main thread. Null on failure, with the message handed to the host.
    static std::unique_ptr<PlaybackContext> Open(PlaybackHost& host, DisplayEventQueue& events,
                                                 const std::string& fileName,
                                                 const PlaybackSettings& settings);
    ~PlaybackContext();
    PlaybackContext(const PlaybackContext&) = delete;
    PlaybackContext& operator=(const PlaybackContext&) = delete;

    // Play thread. False for Quit: the caller closes the context and leaves its loop.
    bool HandleEvent(const DisplayEvent& event);

    // Main thread.
    void TogglePause();
    // Queues a seek for the read thread (target in microseconds or bytes, flags AVSEEK_FLAG_*).
    // False while another one is pending.
    bool RequestSeek(int64_t target, int64_t hint, int flags);

    // While paused: shows the picture after (forward) or before the one on show, found by its
    // time, decoding from the key picture before it; at either end of the file the picture on
    // show stays. The step's number (StepShown reaches it once the step's picture is on show),
    // or 0, nothing asked, without video, unpaused, with nothing on show or while a seek is
    // pending.
    int RequestStep(bool forward);
    int StepShown() const { return stepShown_; }

    double MasterClock() const;
    double VideoClock() const;
    double AudioClock() const;

    AVFormatContext* Format() const { return format_.get(); }
    bool HasVideo() const { return videoStream_ >= 0; }
    bool HasAudio() const { return audioStream_ >= 0; }
    int VideoWidth() const { return videoWidth_; }
    int VideoHeight() const { return videoHeight_; }
    // Microseconds; start 0 and duration -1 when the container does not know them.
    int64_t StartTime() const { return startTime_; }
    int64_t Duration() const { return duration_; }
    int64_t AudioDuration() const { return audioDuration_; }
    int64_t BitRate() const;
    // The input's current byte position.
    int64_t BytePosition() const;
    bool ImageSequence() const { return imageSequence_; }
    bool LiveCapture() const { return liveCapture_; }
    bool Paused() const { return paused_; }
    // Every packet went to the decoders and, with video, the last picture is on show.
    bool Ended();
    bool EndReported() const { return endReported_; }
    // True for the one caller that marks the end reported: the refresh and the video thread
    // both look for the end, and only one of them may report it.
    bool ClaimEndReport() { return !endReported_.exchange(true); }
    bool Reading() const { return reading_; }
    bool SeekPending() const { return seekPending_; }

    // The picture on show (or, before the first one, the next one queued) as a bitmap of its
    // overlay's size; ptsSeconds its time. False when there is none. Main thread.
    bool GrabPicture(FrameConverter& converter, Bitmap& bitmap, double& ptsSeconds);

private:
    // How far the read thread has got with opening the file; Open waits while it is Opening.
    enum class OpenStatus {
        Opening,
        Opened,           // reading goes on until the context closes
        Failed,           // the read thread is closing what it opened
        FailedAndClosed,  // the read thread has closed everything and ends
    };

    // The pictures of the display and of the filter graph are scaled bicubic.
    static constexpr int ScalerFlags = SWS_BICUBIC;

    struct PictureSlot {
        double Pts = 0;
        int64_t Position = -1;
        int Step = 0;  // the number of the step that queued it, 0 for none
        double TargetTime = 0;
        FramePtr Overlay;  // YUV 4:2:0, even size
        int Width = 0;
        int Height = 0;
        bool Allocated = false;
        int RequestedWidth = 0;
        int RequestedHeight = 0;
        std::mutex OverlayLock;  // guards Overlay, Width and Height
    };

    PlaybackContext(PlaybackHost& host, DisplayEventQueue& events, const std::string& fileName,
                    const PlaybackSettings& settings);

    // Read thread (PlaybackReading.cpp).
    void ReadThread();
    // False, with the message handed to the host, when the file cannot be played.
    bool OpenInput();
    void ReadLoop();
    void PerformSeek();
    double DropBeforeFor(int64_t target) const;
    bool OpenStream(int index);
    void CloseStream(int index);
    void CloseInput();
    bool QueuesFull() const;
    static int InterruptCallback(void* opaque);

    // Video thread (PlaybackVideo.cpp).
    void VideoThread();
    int NextFilteredPicture(AVFrame& decoded, AVFrame& filtered);
    int DecodePicture(AVFrame& picture);
    void HandleVideoFlush(int serial);
    bool ConfigureGraph(const AVFrame& picture);
    bool QueuePicture(const AVFrame& picture, double pts, int64_t position);
    double TargetDisplayTime(double pts);
    // A step's choice among the pictures after its flush: true to queue picture (possibly
    // swapped for the one held before it), false to go on decoding.
    bool StepKeeps(AVFrame& picture, double& pts);

    // Subtitle thread (PlaybackSubtitles.cpp).
    void SubtitleThread();

    // Refresh thread and display on the play thread (PlaybackDisplay.cpp).
    void RefreshThread();
    void Refresh(bool advance);
    void AllocatePicture();
    void EnsureArea(bool force);
    void Draw();
    void DrawPicture(const AVFrame& overlay, double pts);
    void DrawWaveformArea();
    void ShowArea();

    PlaybackHost& host_;
    DisplayEventQueue& events_;
    const std::string fileName_;
    const PlaybackSettings settings_;

    // Input.
    InputFormatPtr format_;
    std::atomic<OpenStatus> openStatus_{OpenStatus::Opening};
    std::atomic<bool> abort_{false};
    bool imageSequence_ = false;
    bool liveCapture_ = false;
    bool seekByBytes_ = false;
    int64_t startTime_ = 0;
    int64_t duration_ = -1;
    // Read by every thread of the context; closing a stream clears its index.
    std::atomic<int> audioStream_{-1};
    std::atomic<int> videoStream_{-1};
    std::atomic<int> subtitleStream_{-1};
    PacketQueue audioQueue_;
    PacketQueue videoQueue_;
    PacketQueue subtitleQueue_;
    CodecContextPtr audioCodec_;
    CodecContextPtr videoCodec_;
    CodecContextPtr subtitleCodec_;
    bool eof_ = false;

    // Control.
    std::atomic<bool> paused_{false};
    bool lastPaused_ = false;
    std::atomic<int> readPauseResult_{0};
    std::mutex seekMutex_;  // guards seekTarget_, seekHint_, seekFlags_ and seekRequests_
    std::atomic<bool> seekPending_{false};
    uint64_t seekRequests_ = 0;  // counts plain seeks, so that one asked during a seek is not lost
    int64_t seekTarget_ = 0;
    int64_t seekHint_ = 0;
    int seekFlags_ = 0;
    bool seekAtOrBefore_ = false;     // a step's seek: the key picture at or before the target
    int seekStep_ = 0;                // and the step's number
    std::atomic<bool> ended_{false};  // the read thread's: every packet went to a decoder
    // The video decoder handed out its last picture, or the video thread stopped; until the
    // next flush.
    std::atomic<bool> videoDrained_{false};
    bool endLogged_ = false;
    std::atomic<bool> endReported_{false};
    std::atomic<bool> reading_{false};
    std::atomic<bool> afterSeek_{false};
    // Video flushes are numbered by the read thread (the one of opening is 0). A seek numbers
    // its flush before it sets afterSeek_, and the video thread ends the seek only at a picture
    // decoded after the flush with that number: an earlier flush, or packets it still took from
    // before the seek, would make it end the seek on a picture of the old place and, paused,
    // stop before the flush.
    int videoFlushSerial_ = 0;       // read thread
    std::atomic<int> seekFlush_{0};  // the latest seek's flush
    int flushTaken_ = 0;             // video thread: the last flush it took
    std::atomic<bool> pausedAtSeek_{false};
    std::atomic<bool> shownSinceFlush_{false};
    std::atomic<int> afterOpenCount_{0};
    // A seek by time: pictures before this time (seconds, stream time) are decoded but not
    // shown, from the video decoder's next flush on; -1 none. Set by each seek, read at every
    // flush.
    std::atomic<double> pendingDropBefore_{-1.0};
    double dropBefore_ = -1.0;  // the video thread's own

    // Audio.
    int64_t audioDuration_ = -1;
    AudioOutput audio_;

    // Video.
    int videoWidth_ = 0;
    int videoHeight_ = 0;
    double frameDuration_ = 0.04;
    std::array<PictureSlot, 2> pictures_;
    int pictureReadIndex_ = 0;
    int pictureWriteIndex_ = 0;
    int pictureCount_ = 0;
    // Guards the picture slots but their overlays, the indexes and the count, and the frame
    // timer with the last frame's pts and delay.
    std::mutex pictureMutex_;
    std::condition_variable pictureChanged_;
    double frameTimer_ = 0;
    double frameLastPts_ = 0;
    bool frameLastPtsKnown_ = false;
    double frameLastDelay_ = 0;
    double decoderClock_ = 0;  // time of the next decoded picture
    std::atomic<double> currentPts_{0.0};
    std::atomic<double> ptsDrift_{0.0};
    std::atomic<int64_t> currentPosition_{-1};
    std::atomic<double> skipFactor_{1.0};
    double skipCounter_ = 0;
    int faultyPts_ = 0;
    int faultyDts_ = 0;
    int64_t lastPtsSeen_ = INT64_MIN;
    int64_t lastDtsSeen_ = INT64_MIN;
    bool decoderHasInput_ = false;
    FramePtr skipped_;  // the latest picture skipped for a late display (video thread)
    // A step: asked on the main thread (+1 forward, -1 back, from the picture at stepFrom_),
    // armed by the read thread with the step's seek and taken by the video thread at its flush.
    std::atomic<int> stepRequest_{0};
    std::atomic<int> stepArmed_{0};
    // Step numbers: the last one asked for (main thread), the one armed with its seek, and the
    // last one whose picture was shown (or that found nothing to show).
    int stepNumber_ = 0;
    std::atomic<int> stepArmedNumber_{0};
    std::atomic<int> stepShown_{0};
    std::atomic<double> stepFrom_{0.0};
    // Video thread only: the step under way, the latest picture before its goal, and the
    // picture decoded past a step back, which plays next.
    int stepActive_ = 0;
    int stepActiveNumber_ = 0;
    int queuingStep_ = 0;  // the step whose picture QueuePicture is given
    double stepActiveFrom_ = 0;
    FramePtr held_;
    double heldPts_ = 0;
    FramePtr pending_;
    double pendingPts_ = 0;
    int pendingFlush_ = 0;
    int flushes_ = 0;
    FilterGraphPtr graph_;
    AVFilterContext* graphSource_ = nullptr;
    AVFilterContext* graphSink_ = nullptr;
    int graphWidth_ = 0;
    int graphHeight_ = 0;
    int graphFormat_ = -1;
    std::mutex shownMutex_;  // guards shown_ and shownPts_
    FramePtr shown_;         // a reference to the overlay on show
    double shownPts_ = 0;

    // Subtitles.
    SubpictureQueue subpictures_;

    // Display (play thread).
    std::atomic<bool> waveform_{false};
    std::atomic<bool> refreshPending_{false};
    bool areaOpen_ = false;
    Bitmap area_;
    SwsContextPtr displayScaler_;
    // The display scaler's own picture, ScalerSpillPixels wider than the fitted rectangle.
    Bitmap scaled_;
    static constexpr int ScalerSpillPixels = 32;

    std::atomic<bool> readDone_{false};
    std::atomic<bool> refreshDone_{false};
    std::thread readThread_;
    std::thread refreshThread_;
    std::thread videoThread_;
    std::thread subtitleThread_;
};

}  // namespace kavel
