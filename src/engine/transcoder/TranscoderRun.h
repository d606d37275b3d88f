#pragma once

// One run of a task's transcode: the set-up after the files are open, the main loop, the
// flushes and the final report. Lives only inside Transcoder::Transcode, on the thread that
// runs it.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/transcoder/SubtitleBurner.h"
#include "engine/transcoder/Transcoder.h"
#include "engine/transcoder/TranscoderStreams.h"

namespace kavel {

class TranscoderRun {
public:
    explicit TranscoderRun(Transcoder& transcoder);

    // Streams, codecs, filters and headers. Throws FFmpegException.
    void SetUp();
    // Until a stop request, the end of every input, a frame, size or "shortest" limit.
    void MainLoop();
    // Decoder and encoder flushes, trailers and the final report.
    void Finish();
    // Closes every codec still open; safe after any failure.
    void CloseCodecs();

private:
    // Set-up steps.
    void CheckStreamCounts();
    void MapStreams();
    // The input stream that feeds output: the unused one of its kind with the most frames (in
    // input `onlyFile` when that is 0 or more); -1 when there is none.
    int ChooseSource(const OutputStream& output, int onlyFile) const;
    void PrepareStream(OutputStream& output);
    void PrepareCopy(OutputStream& output, InputStream& input);
    void PrepareVideo(OutputStream& output, InputStream& input);
    void PrepareAudio(OutputStream& output, InputStream& input);
    // What the output's colours are (every video output is tagged) and how they are reached:
    // an HDR source is kept for an output of more than 8 bits (unless "hdr=sdr"), else
    // tone-mapped on the input; a matrix or range the output's size class wants is converted.
    void ChooseColours(OutputStream& output, InputStream& input, VideoFilterSettings& settings);
    // Kept HDR: the mastering display and light levels go to the encoders that take them as
    // options (libx265, libsvtav1), beside the stream's own copy.
    void PassHdrMetadata(OutputStream& output);
    // Join: an HDR input that follows into an SDR output is tone-mapped as the first was.
    void JoinColours(const OutputStream& output, InputStream& input);
    void LogStreamMapping();
    void OpenEncoders();
    void OpenDecoders();
    void OpenDecoder(InputStream& input);
    // The bitstream filter chains of the output streams; the stream takes what the last filter
    // of its chain gives out (extradata and the like) before the header is written.
    void OpenBitstreamFilters();
    void WriteHeaders();
    // "burnsub": opens the decoder of the picture subtitle stream whose events are drawn into
    // the pictures. A stream that is no picture subtitle, or whose decoder does not open, is
    // left out with a warning; the conversion goes on without it.
    void PrepareBurnIn();

    // Loop steps.
    int ChooseInput(bool& limitReached);
    bool SizeLimitReached() const;
    void ApplyTimestampOffset(InputFile& file, InputStream& input, AVPacket* packet);
    // False when the packet could not be decoded.
    bool ProcessPacket(InputStream& input, const AVPacket* packet);
    void HandleDecodedFrame(InputStream& input, AVFrame* frame);
    void CopyPacket(OutputStream& output, InputStream& input, const AVPacket* packet);
    bool BeforeStart(const InputStream& input, int64_t duration) const;
    void PaceToInput(const InputStream& input);
    bool CheckStop();
    // Join: the end of the current input's segment. Flushes its decoders, lets its last picture
    // last, and moves every output stream on to the next input, whose times continue where this
    // one ended. False after the last segment.
    bool EndSegment();
    void StartSegment(int file, int64_t offset);
    // Join: where the current input's pictures (for sound alone, its sound) end in the output
    // so far, and where its first moment lies; the segment's record is kept up to date from
    // them.
    int64_t SegmentEnd() const;
    int64_t SegmentStart(int file) const;
    void NoteSegmentEnd(int64_t end, bool ended);

    // Video path.
    // The decoded picture turned upright and tone-mapped for an SDR output (the input's own
    // frame when it needs neither).
    AVFrame* Upright(InputStream& input, AVFrame* frame);
    void PreProcess(InputStream& input, AVFrame* frame);
    void RunHooks(InputStream& input, AVFrame* frame);
    // The burned-in subtitles shown at the picture's time, inside the part its output keeps.
    void BurnIn(const InputStream& input, AVFrame* frame);
    void VideoOut(OutputStream& output, InputStream& input, AVFrame* frame);
    void EnsureFilterFits(OutputStream& output, const InputStream& input, const AVFrame* frame);
    void WriteVideoFrames(OutputStream& output, InputStream& input, AVFrame* frame, int64_t pts);
    void EncodePicture(OutputStream& output, AVFrame* frame, int quality);
    // Repeats the held picture until `until` (microseconds of input time): every frame slot for
    // a fixed-rate output or a cover, one picture at the last slot for a variable-rate output.
    void HoldPicture(OutputStream& output, int64_t until);
    // Where the pictures of a video output end: the end of its source's last picture, for a
    // cover the end of the sound.
    int64_t PicturesEnd(const OutputStream& output) const;
    void OfferPreview(const AVFrame* frame, int64_t pts);
    void FlushFilter(OutputStream& output);

    // Audio path.
    void AudioOut(OutputStream& output, InputStream& input, AVFrame* frame);
    void EnsureResampler(OutputStream& output, AVFrame* frame);
    void AppendSilence(OutputStream& output, int samples);
    void EncodeAudioFifo(OutputStream& output, bool flush);
    // DV: the samples of the next audio frame, the share of the picture it goes with.
    int PictureSamples(const OutputStream& output) const;
    // DV: silence while the sound lags far behind the pictures (it ended, or starts late).
    void KeepSoundWithPictures(const OutputStream& video);
    // DV: silence after the end of the sound, so that every picture written has its samples.
    void CompleteAudioOfPictures(OutputStream& output);

    // Subtitle path.
    bool DecodeSubtitle(InputStream& input, const AVPacket* packet);
    // A packet of the burned-in stream: its event goes to the burner. Never fails: a packet
    // that does not decode is left out (the first one with a warning).
    void DecodeBurnedSubtitle(InputStream& input, const AVPacket* packet);
    void SubtitleOut(OutputStream& output, const AVSubtitle& subtitle);

    // Packets.
    void EncodeFrame(OutputStream& output, const AVFrame* frame);
    // Through the stream's bitstream filters (when it has any) into the muxer. Takes the packet's
    // data; the packet is empty afterwards.
    void WritePacket(OutputStream& output, AVPacket* packet);
    // Passes packet (null: the end of the stream) to filter `stage` of the chain and everything
    // it gives out on to the next stage, the muxer after the last.
    void FilterPacket(OutputStream& output, size_t stage, AVPacket* packet);
    void MuxPacket(OutputStream& output, AVPacket* packet);
    void FlushBitstreamFilters();

    // Statistics: the video statistics file, the encoder's picture figures, the pass logs.
    void OpenVideoStats();
    void OpenPassLog(OutputStream& output);
    // After the encoder closed: closes the pass-1 log and removes the files created for it that
    // hold nothing of use (an empty log, an encoder's scratch file it never renamed).
    void ClosePassLog(OutputStream& output);
    void CreatePassLogs(OutputStream& output, bool encoderWritesItsOwn);
    static std::string ReadLogFile(const std::string& name);
    void ReadPassLog(OutputStream& output, const std::string& content);
    // Takes the quality, errors and picture type an encoded video packet carries, appends the
    // encoder's pass-1 statistics and writes the statistics line.
    void NotePicture(OutputStream& output, const AVPacket* packet);
    void WriteVideoStatsLine(const OutputStream& output, const AVPacket* packet, char type);
    std::string PsnrText(const OutputStream& output, bool final) const;

    // Progress.
    void Report(bool final, int fileIndex);

    Transcoder& owner_;
    TranscoderState& state_;
    std::vector<std::unique_ptr<InputStream>>& inputs_;
    std::vector<std::unique_ptr<OutputStream>>& outputs_;

    int segment_ = 0;            // Join: the input being written
    int64_t segmentFrames_ = 0;  // frames and packets of it handed to the outputs
    int64_t videoSize_ = 0;
    int64_t audioSize_ = 0;
    int64_t extraSize_ = 0;
    bool reportNow_ = false;
    int64_t startTime_ = 0;
    int64_t lastReport_ = 0;
    int64_t lastPreview_ = 0;
    int decodedVideoFrames_ = 0;
    bool hookStopped_ = false;
    // The picture as it was before the client's hook drew into it, put back when the hook fails.
    FramePtr beforeHook_;
    FramePtr decoded_;
    PacketPtr packet_;
    std::array<int, 52> qpHistogram_{};
    std::vector<uint8_t> subtitleBuffer_;  // 1 MiB, allocated on first use
    std::unique_ptr<FILE, int (*)(FILE*)> videoStats_{nullptr, &std::fclose};
    // The burned-in subtitles and the input stream they come from; null when none.
    std::unique_ptr<SubtitleBurner> burner_;
    const InputStream* burnSource_ = nullptr;
    bool burnFaultSaid_ = false;
};

}  // namespace kavel
