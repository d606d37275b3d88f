// The read thread: opens the input and its streams, feeds the packet queues, seeks, and closes
// everything again when the context goes away.

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/ErrorText.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryLock.h"
#include "engine/probe/MediaProbe.h"
#include "player/PlaybackContext.h"
#include "player/PlaybackTime.h"
#include "player/PlayerLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace kavel {

namespace {

// Reading pauses while the queues hold this much, or while every stream has enough queued.
constexpr int64_t MaxQueuedBytes = 15 * 1024 * 1024;
// With the other limits these make QueuesFull stop reading. Audio counts as having enough only
// above 20 × 16 × 1024 = 327,680 queued bytes.
constexpr int64_t MinAudioQueueBytes = 20 * 16 * 1024;
// Video and subtitles count as having enough only above this count, so each needs at least six
// queued packets.
constexpr int MinQueuedPackets = 5;

// The input format's name is matched exactly with strcmp against the fixed list. A live capture
// sets liveCapture_, which keeps the display from dropping pictures only because they are late.
bool IsLiveCaptureFormat(const char* name) {
    static const char* const live[] = {"vfwcap", "vfwcapture", "video4linux2,v4l2", "x11grab"};
    for (const char* candidate : live) {
        if (std::strcmp(name, candidate) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// When the open succeeds, the read loop runs. Even if the loop stops on an I/O error, the thread
// then waits for abort_, so streams and decoder threads stay open until the context goes away. The
// status passes through Failed and then FailedAndClosed around CloseInput, so a watcher can tell
// when closing has finished. readDone_ is set last.
void PlaybackContext::ReadThread() {
    if (OpenInput()) {
        openStatus_ = OpenStatus::Opened;
        ReadLoop();
        while (!abort_) {
            SleepMs(100);
        }
    }
    // The open failed exactly when the status was never set to Opened.
    const bool failed = openStatus_ != OpenStatus::Opened;
    if (failed) {
        openStatus_ = OpenStatus::Failed;
    }
    CloseInput();
    if (failed) {
        openStatus_ = OpenStatus::FailedAndClosed;
    }
    readDone_ = true;
}

// On each failure this sets the host's error message and returns false. Whatever was already
// opened (format_, streams) is left for CloseInput to release.
bool PlaybackContext::OpenInput() {
    FormatContextPtr allocated(avformat_alloc_context());
    if (!allocated) {
        host_.SetLastErrorMessage("av_mallocz() failed.");
        return false;
    }
    // With this callback, blocking reads and opens give up once abort_ is set.
    allocated->interrupt_callback.callback = &PlaybackContext::InterruptCallback;
    allocated->interrupt_callback.opaque = this;

    DictionaryHandle options;
    // The size option is passed only when both dimensions are positive.
    if (settings_.FrameWidth > 0 && settings_.FrameHeight > 0) {
        const std::string size =
            std::to_string(settings_.FrameWidth) + "x" + std::to_string(settings_.FrameHeight);
        av_dict_set(options.address(), "video_size", size.c_str(), 0);
    }
    // The open takes the allocated context over and frees it when it fails.
    AVFormatContext* opening = allocated.release();
    const int opened = OpenInputFormat(&opening, fileName_, nullptr, options.address());
    if (opened < 0) {
        host_.SetLastErrorMessage(ErrorText(fileName_, opened));
        return false;
    }
    // format_ takes ownership only after a successful open.
    format_.reset(opening);
    int found;
    {
        // LibraryLock is held around stream probing, as around each codec open and codec free
        // below.
        LibraryLock lock;
        found = avformat_find_stream_info(format_.get(), nullptr);
    }
    if (found < 0) {
        host_.SetLastErrorMessage(fileName_ + ": could not find codec parameters");
        return false;
    }
    // Probing for stream info can leave the I/O end flag set. It is cleared before the read loop
    // starts.
    if (format_->pb) {
        format_->pb->eof_reached = 0;
    }
    // Formats whose timestamps may jump (AVFMT_TS_DISCONT) are sought by bytes.
    seekByBytes_ = (format_->iformat->flags & AVFMT_TS_DISCONT) != 0;
    imageSequence_ = std::strcmp(format_->iformat->name, "image2") == 0;
    liveCapture_ = IsLiveCaptureFormat(format_->iformat->name);
    if (format_->start_time != AV_NOPTS_VALUE) {
        startTime_ = format_->start_time;
    }
    // An unknown duration is kept as -1.
    duration_ = format_->duration != AV_NOPTS_VALUE ? format_->duration : -1;

    // Every stream starts discarded. OpenStream turns discarding off only for the streams it
    // opens, so the demuxer drops the packets of all the others.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        format_->streams[i]->discard = AVDISCARD_ALL;
    }
    // A negative index means no stream of that kind. Subtitles are disabled along with video,
    // since they are drawn onto the pictures.
    const int audio =
        settings_.DisableAudio
            ? -1
            : av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int video =
        settings_.DisableVideo
            ? -1
            : av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int subtitle =
        settings_.DisableVideo
            ? -1
            : av_find_best_stream(format_.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    // A single stream's failure to open is not an error. The open fails only when neither audio
    // nor video opened; a subtitle alone is not enough.
    if (audio >= 0) {
        OpenStream(audio);
    }
    if (video >= 0) {
        OpenStream(video);
    }
    if (subtitle >= 0) {
        OpenStream(subtitle);
    }
    if (audioStream_ < 0 && videoStream_ < 0) {
        host_.SetLastErrorMessage(fileName_ + ": could not open codecs, no stream to play.");
        return false;
    }
    return true;
}

// Each stream is closed, joining its decoder thread, before the probe is detached and the format
// context freed, so no thread still uses the context. The callback is unhooked before the free.
void PlaybackContext::CloseInput() {
    if (audioStream_ >= 0) {
        CloseStream(audioStream_);
    }
    if (videoStream_ >= 0) {
        CloseStream(videoStream_);
    }
    if (subtitleStream_ >= 0) {
        CloseStream(subtitleStream_);
    }
    host_.DetachProbe();
    if (format_) {
        format_->interrupt_callback.callback = nullptr;
        format_->interrupt_callback.opaque = nullptr;
        format_.reset();
    }
}

// A non-zero return makes libavformat abandon the blocking call in progress.
int PlaybackContext::InterruptCallback(void* opaque) {
    return static_cast<PlaybackContext*>(opaque)->abort_ ? 1 : 0;
}

// The queues are full when they hold more than 15 MiB together, or when every open stream has
// enough; a stream that is not open counts as having enough. Example: audio 400 KB with video at 3
// packets is not full, so reading goes on.
bool PlaybackContext::QueuesFull() const {
    if (audioQueue_.Size() + videoQueue_.Size() + subtitleQueue_.Size() > MaxQueuedBytes) {
        return true;
    }
    return (audioStream_ < 0 || audioQueue_.Size() > MinAudioQueueBytes) &&
           (videoStream_ < 0 || videoQueue_.Count() > MinQueuedPackets) &&
           (subtitleStream_ < 0 || subtitleQueue_.Count() > MinQueuedPackets);
}

// Each pass does four things in order. It mirrors pause changes to the demuxer, performs a pending
// seek, throttles while the queues are full or the end was reached, and otherwise reads one packet
// and routes it by stream index.
void PlaybackContext::ReadLoop() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return;
    }
    while (!abort_) {
        // paused_ is read once, so the comparison and the pause call agree.
        const bool paused = paused_;
        if (paused != lastPaused_) {
            lastPaused_ = paused;
            if (paused) {
                readPauseResult_ = av_read_pause(format_.get());
            } else {
                av_read_play(format_.get());
            }
        }
        // The seek is checked before the full-queue test. That test's continue would otherwise
        // keep skipping a seek that is meant to empty the queues.
        if (seekPending_) {
            PerformSeek();
        }
        if (QueuesFull()) {
            SleepMs(10);
            continue;
        }
        // Only the demuxer's own end counts: the I/O layer may reach the end of the file while
        // the demuxer still holds packets.
        if (eof_) {
            // The end marker and the event are repeated on each pass while eof_ holds. This lets
            // the video decoder drain the pictures it holds, and keeps waiters from expecting
            // more.
            if (videoStream_ >= 0) {
                videoQueue_.PutEndOfInput();
                host_.PictureQueuedEvent().Set();
            }
            SleepMs(10);
            // ended_ is set only once the decoders have taken every queued packet.
            if (audioQueue_.Size() + videoQueue_.Size() + subtitleQueue_.Size() == 0) {
                ended_ = true;
            }
            continue;
        }
        // reading_ marks the blocking read as in progress.
        reading_ = true;
        const int result = av_read_frame(format_.get(), packet.get());
        reading_ = false;
        // When an abort interrupted the read, the packet is released and the loop ends.
        if (abort_) {
            av_packet_unref(packet.get());
            break;
        }
        if (result < 0) {
            // EAGAIN means no packet is ready yet, as with live sources, so the read is retried
            // after 10 ms.
            if (result == AVERROR(EAGAIN)) {
                SleepMs(10);
                continue;
            }
            if (videoStream_ >= 0) {
                host_.PictureQueuedEvent().Set();
            }
            // The end or error is logged once, until a seek clears endLogged_. Image sequences are
            // never logged here.
            if (!imageSequence_ && !endLogged_) {
                endLogged_ = true;
                if (result == AVERROR_EOF) {
                    PlayerLog(host_, llInfo, "reach end of file: %s", fileName_.c_str());
                } else {
                    PlayerLog(host_, llError, "error #%d while reading file: %s", result,
                              fileName_.c_str());
                }
            }
            if (result == AVERROR_EOF) {
                eof_ = true;
            }
            // An error on the byte stream ends the read loop.
            if (format_->pb && format_->pb->error) {
                break;
            }
            // Other read errors are retried after 100 ms. At the end, the eof_ branch takes over
            // on the next pass.
            if (!eof_) {
                SleepMs(100);
            }
            continue;
        }
        if (packet->stream_index == audioStream_) {
            audioQueue_.Put(*packet);
        } else if (packet->stream_index == videoStream_) {
            videoQueue_.Put(*packet);
        } else if (packet->stream_index == subtitleStream_) {
            subtitleQueue_.Put(*packet);
        } else {
            // Packets of streams that are not open are released here.
            av_packet_unref(packet.get());
        }
    }
}

// The request is copied under seekMutex_, so a newer request may arrive while this one runs. The
// request counter taken here tells at the end whether that happened.
void PlaybackContext::PerformSeek() {
    int64_t target;
    int64_t hint;
    int flags;
    bool atOrBefore;
    int stepNumber;
    uint64_t request;
    {
        std::lock_guard lock(seekMutex_);
        request = seekRequests_;
        target = seekTarget_;
        hint = seekHint_;
        flags = seekFlags_;
        atOrBefore = seekAtOrBefore_;
        stepNumber = seekStep_;
    }
    // A seek by time lands on the key picture at or before the target and decodes its way to
    // it, the pictures and sound before it dropped: it shows the picture asked for however far
    // apart the key pictures are. A seek by bytes goes where the bytes are; there the hint says
    // from which side of the target the caller came, since landing on that side of it again
    // would look like no seek at all.
    const bool byTime = (flags & AVSEEK_FLAG_BYTE) == 0;
    // Bounds for a byte seek come from the hint. Target 1000 with hint 300 gives a range of 702
    // and up. Hint -300 gives a range up to 1298. Hint 0 leaves the whole range.
    int64_t lowest = hint > 0 ? target - hint + 2 : INT64_MIN;
    int64_t highest = hint < 0 ? target - hint - 2 : INT64_MAX;
    // A time seek, or one that must land at or before the target, never goes past the target.
    if (byTime || atOrBefore) {
        lowest = INT64_MIN;
        highest = target;
    }
    // exchange consumes a pending step request, so it is used only once.
    const int step = atOrBefore ? stepRequest_.exchange(0) : 0;
    // Three tries are made: the bounded seek, then a plain seek, then a plain seek in the other
    // direction.
    int result = avformat_seek_file(format_.get(), -1, lowest, target, highest, flags);
    if (result < 0) {
        result = av_seek_frame(format_.get(), -1, target, flags);
    }
    if (result < 0) {
        result = av_seek_frame(format_.get(), -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
    }
    // The seek is still finished after a failure: afterSeek_ is set, the end flags are reset and
    // SeekDoneEvent is set below, so waiters are released.
    if (result < 0) {
        PlayerLog(host_, llError, "%s: error while seeking", fileName_.c_str());
        afterSeek_ = true;
        // A step that cannot seek shows nothing new.
        if (step != 0) {
            stepShown_ = stepNumber;
        }
        if (videoStream_ >= 0) {
            host_.PictureQueuedEvent().Set();
        }
    } else {
        // Numbered before afterSeek_ is set, so that no earlier flush ends this seek.
        if (videoStream_ >= 0) {
            // seekFlush_ takes the number of the flush queued below.
            seekFlush_ = ++videoFlushSerial_;
        }
        // Set before the flush: the video thread clears it at the first picture after it.
        afterSeek_ = true;
        // A step picks its own picture from the ones it decodes, the one before the picture on
        // show included, so nothing is dropped for it.
        const double dropBefore = byTime && step == 0 ? DropBeforeFor(target) : -1.0;
        pendingDropBefore_ = dropBefore;
        // Audio learns the drop time before its flush marker is queued.
        audio_.DropBeforeAfterFlush(dropBefore);
        if (audioStream_ >= 0) {
            audioQueue_.Flush();
            audioQueue_.PutFlush();
        }
        if (subtitleStream_ >= 0) {
            subtitleQueue_.Flush();
            subtitleQueue_.PutFlush();
        }
        if (videoStream_ >= 0) {
            videoQueue_.Flush();
            // The step is armed before the flush marker is queued, so the video thread finds it
            // when it reaches the marker. The event is reset because no picture of the new place
            // is queued yet.
            stepArmed_ = step;
            stepArmedNumber_ = stepNumber;
            videoQueue_.PutFlush(videoFlushSerial_);
            host_.PictureQueuedEvent().Reset();
        }
    }
    // Clearing the end state lets reading resume after a seek away from the end.
    endLogged_ = false;
    ended_ = false;
    eof_ = false;
    {
        std::lock_guard lock(seekMutex_);
        if (seekRequests_ != request) {
            // A newer seek came meanwhile: the read loop performs it next, and it is done then.
            return;
        }
        // seekPending_ is cleared only when no newer request arrived.
        seekPending_ = false;
    }
    host_.SeekDoneEvent().Set();
    // Without video there is no picture to wait for, so the seeking state is cleared here.
    if (videoStream_ < 0) {
        host_.ClearSeeking();
    }
}

// The time before which a seek to target (AV_TIME_BASE units, stream time) drops what it
// decodes: the target, but never beyond the start of the last picture, which a seek to the end
// shows.
double PlaybackContext::DropBeforeFor(int64_t target) const {
    // Example: a target of 125,000,000 (125 s) on a video ending at 120 s, with 0.04 s frames,
    // gives min(125, 119.96) = 119.96. Negative results become 0.
    double seconds = double(target) / AV_TIME_BASE;
    const int video = videoStream_;
    if (video >= 0) {
        const AVStream* stream = format_->streams[video];
        double end = -1.0;
        // The video stream's own duration, offset by its start, is used first. Otherwise the
        // container duration plus startTime_ is used.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            end = double(stream->duration +
                         (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0)) *
                  av_q2d(stream->time_base);
        else if (duration_ > 0)
            end = double(duration_ + startTime_) / AV_TIME_BASE;
        if (end > 0)
            seconds = std::min(seconds, end - frameDuration_);
    }
    return std::max(seconds, 0.0);
}

// Builds and opens a decoder for the stream, then hands it to the audio output or a decoder
// thread. On each failure the codec is freed under LibraryLock and the stream stays discarded.
bool PlaybackContext::OpenStream(int index) {
    AVStream* stream = format_->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        PlayerLogText(host_, llError, "avcodec_open() failed.");
        return false;
    }
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
        PlayerLogText(host_, llError, "avcodec_open() failed.");
        return false;
    }
    codec->pkt_timebase = stream->time_base;
    codec->workaround_bugs = FF_BUG_AUTODETECT;
    codec->err_recognition = AV_EF_CAREFUL;
    // Concealment 3 combines motion-vector guessing with deblocking. Decoding is kept to a single
    // thread.
    codec->error_concealment = 3;
    codec->thread_count = 1;
    int opened;
    {
        LibraryLock lock;
        opened = avcodec_open2(codec.get(), decoder, nullptr);
    }
    if (opened < 0) {
        PlayerLogText(host_, llError, "avcodec_open() failed.");
        LibraryLock lock;
        codec.reset();
        return false;
    }

    switch (codec->codec_type) {
        case AVMEDIA_TYPE_AUDIO: {
            if (!audio_.Open(*codec, stream->time_base)) {
                LibraryLock lock;
                codec.reset();
                return false;
            }
            // The duration is converted to microseconds, or -1 when unknown.
            audioDuration_ =
                stream->duration != AV_NOPTS_VALUE
                    ? av_rescale_q(stream->duration, stream->time_base, AVRational{1, AV_TIME_BASE})
                    : -1;
            audioStream_ = index;
            audioCodec_ = std::move(codec);
            audioQueue_.Start();
            // Each queue gets a flush marker before its consumer starts.
            audioQueue_.PutFlush();
            audio_.Start();
            break;
        }
        case AVMEDIA_TYPE_VIDEO: {
            videoWidth_ = codec->width;
            videoHeight_ = codec->height;
            // A recording turned by its display matrix is shown upright (see ConfigureGraph).
            const int rotation = DisplayRotation(*stream);
            // A 1920×1080 recording turned by 90 becomes 1080×1920, the size EnsureArea falls back
            // to.
            if (rotation == 90 || rotation == 270) {
                std::swap(videoWidth_, videoHeight_);
            }
            const AVRational rate = av_guess_frame_rate(format_.get(), stream, nullptr);
            // For example, 25/1 gives 0.04 s per frame. An unknown rate leaves frameDuration_
            // unchanged.
            if (rate.num > 0 && rate.den > 0) {
                frameDuration_ = av_q2d(av_inv_q(rate));
            }
            videoStream_ = index;
            videoCodec_ = std::move(codec);
            videoQueue_.Start();
            videoQueue_.PutFlush();
            // The thread starts only after the codec and the queue it reads are ready.
            videoThread_ = std::thread(&PlaybackContext::VideoThread, this);
            break;
        }
        case AVMEDIA_TYPE_SUBTITLE: {
            subtitleStream_ = index;
            subtitleCodec_ = std::move(codec);
            subpictures_.Start();
            subtitleQueue_.Start();
            subtitleQueue_.PutFlush();
            subtitleThread_ = std::thread(&PlaybackContext::SubtitleThread, this);
            break;
        }
        default: {
            LibraryLock lock;
            codec.reset();
            return false;
        }
    }
    // Only now does the demuxer deliver this stream's packets.
    stream->discard = AVDISCARD_DEFAULT;
    return true;
}

// Each branch first aborts its queue so a blocked consumer wakes. It then joins that consumer's
// thread, flushes the queue and frees the codec under LibraryLock. For video, pictureChanged_ is
// also notified, waking a video thread that waits on the picture queue. An index that matches no
// open stream returns at once.
void PlaybackContext::CloseStream(int index) {
    if (index == audioStream_) {
        audioQueue_.Abort();
        audio_.Close();
        audioQueue_.Flush();
        {
            LibraryLock lock;
            audioCodec_.reset();
        }
        audioStream_ = -1;
        audioDuration_ = -1;
    } else if (index == videoStream_) {
        videoQueue_.Abort();
        {
            std::lock_guard lock(pictureMutex_);
            pictureChanged_.notify_all();
        }
        if (videoThread_.joinable()) {
            videoThread_.join();
        }
        videoQueue_.Flush();
        {
            LibraryLock lock;
            videoCodec_.reset();
        }
        videoStream_ = -1;
    } else if (index == subtitleStream_) {
        subtitleQueue_.Abort();
        subpictures_.Stop();
        if (subtitleThread_.joinable()) {
            subtitleThread_.join();
        }
        subtitleQueue_.Flush();
        {
            LibraryLock lock;
            subtitleCodec_.reset();
        }
        subtitleStream_ = -1;
    } else {
        return;
    }
    // The closed stream's packets are discarded again.
    format_->streams[index]->discard = AVDISCARD_ALL;
}

}  // namespace kavel
