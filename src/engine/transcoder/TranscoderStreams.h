#pragma once

// Per-stream bookkeeping of a transcode: what the set-up decides and the loop updates. Only the
// transcoder's own files use these.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/LibraryHandles.h"
#include "engine/options/TranscoderState.h"
#include "engine/transcoder/AudioResampler.h"
#include "engine/transcoder/VideoFilter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace kavel {

// A channel layout that frees itself.
struct ChannelLayoutHolder {
    AVChannelLayout Layout{};
    ChannelLayoutHolder() = default;
    ChannelLayoutHolder(const ChannelLayoutHolder&) = delete;
    ChannelLayoutHolder& operator=(const ChannelLayoutHolder&) = delete;
    ~ChannelLayoutHolder() { av_channel_layout_uninit(&Layout); }
};

// Loop state of one opened input, beside its InputFile of the option state.
struct InputFileRun {
    bool NoPacket = false;  // the demuxer said "try again" since the last packet
    bool Seeked = false;    // opened at a start time: pictures before it are not output
};

struct InputStream {
    int FileIndex = 0;
    int StreamIndex = 0;  // within its file
    AVStream* Stream = nullptr;
    bool Discard = true;  // until some output stream uses it
    bool DecodingNeeded = false;
    const AVCodec* DecoderCodec = nullptr;
    CodecContextPtr Decoder;
    bool DecoderOpen = false;
    int64_t Start = 0;                 // wall clock when the loop started, microseconds
    int64_t NextPts = AV_NOPTS_VALUE;  // microseconds
    int64_t Pts = AV_NOPTS_VALUE;      // microseconds
    bool IsStart = true;
    bool PastRecordingTime = false;
    bool Flushed = false;
    // A picture attached to the file (a cover): shown for as long as the sound lasts.
    bool StillPicture = false;
    // Degrees the decoded pictures are turned clockwise to stand upright, before the hook and
    // every output see them; the turn's own graph and its picture.
    int Rotation = 0;
    // An HDR source for an SDR output: the chain that tone-maps the decoded pictures in that
    // same graph (so that the hook draws in SDR), and the pixel format it gives out; empty when
    // the pictures keep their colours.
    std::string ToSdrText;
    AVPixelFormat SdrFormat = AV_PIX_FMT_NONE;
    std::unique_ptr<VideoFilter> UprightFilter;
    FramePtr UprightFrame;
};

struct OutputStream {
    int FileIndex = 0;
    int Index = 0;  // within its file
    AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
    AVStream* Stream = nullptr;
    int SourceIndex = -1;  // input stream feeding it
    int SyncIndex = -1;    // input stream it keeps time with
    bool StreamCopy = false;
    bool EncodingNeeded = false;
    AVCodecID CodecId = AV_CODEC_ID_NONE;
    const AVCodec* Codec = nullptr;  // null for stream copy, or when no encoder exists
    CodecContextPtr Encoder;
    // Bitstream filters every written packet passes, in order: their names, and the chain
    // built from them at set-up (one context per name).
    std::vector<std::string> BitstreamFilters;
    std::vector<BitstreamFilterPtr> FilterChain;
    bool EncoderOpen = false;
    int64_t FrameNumber = 0;  // frames written
    int64_t SyncOpts = 0;     // next output position, encoder time-base units
    int Quality = 0;  // of the last encoded picture, lambda units (FF_QP2LAMBDA per quantizer step)
    // The encoder's sums of squared errors (luma, two chroma planes) of the last picture and of
    // all pictures so far, when it was asked to measure them ("psnr").
    std::array<uint64_t, 3> PictureError{};
    std::array<uint64_t, 3> TotalError{};
    int64_t MeasuredPictures = 0;
    int64_t EncodedPictures = 0;  // packets the video encoder gave out

    // Video, taken from the option state when the stream was created.
    int CropTop = 0;
    int CropBottom = 0;
    int CropLeft = 0;
    int CropRight = 0;
    std::string FilterText;
    std::string ScalerOptions;
    bool Filtering = false;  // frames go through Filter
    std::unique_ptr<VideoFilter> Filter;
    FramePtr FilteredFrame;
    // The last picture encoded, kept so that it lasts until its source's end (a low-rate
    // source's last picture, a cover for the whole of the sound).
    FramePtr HeldPicture;

    // Audio.
    std::unique_ptr<AudioResampler> Resampler;
    AudioFifoPtr Fifo;
    FramePtr AudioFrame;
    bool AudioStarted = false;
    int64_t NextAudioPts = 0;  // end of the last frame sent, samples
    // DV: the picture rate of the file. Its muxer takes no timestamps but exactly the samples
    // its norm gives each picture, so the sound goes out gapless, one picture's worth per
    // frame. {0, 1} for other outputs.
    AVRational PictureRate{0, 1};
    // What the resampler was built for (or what passed without one).
    int ResampleInRate = 0;
    AVSampleFormat ResampleInFormat = AV_SAMPLE_FMT_NONE;
    ChannelLayoutHolder ResampleInLayout;

    // Stream copy: the first key frame was written.
    bool CopyStarted = false;
    // Output time reached, seconds (for the input choice and the report).
    double MuxedTime = 0.0;
    // Encoded packets scratch.
    PacketPtr Packet;
    // Two passes: the statistics log of this stream (written in pass 1, read in pass 2).
    std::string PassLogName;
    std::unique_ptr<FILE, int (*)(FILE*)> PassLog{nullptr, &std::fclose};
    // Pass 1: the files this run created for the log, ours to remove when they are left over.
    struct CreatedLogFile {
        std::string Name;
        uint64_t Device = 0;
        uint64_t Inode = 0;
        bool Temporary = false;  // an encoder's scratch file, left over unless it renamed it
    };
    std::vector<CreatedLogFile> PassLogFiles;
};

}  // namespace kavel
