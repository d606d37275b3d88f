#pragma once

// Owning handles for the library objects the engine, the prober and the player hold. Each is a
// unique_ptr with the library's own free function, so every path, error paths included, frees
// what it allocated. Input and output format contexts opened through our file access have their
// own closers in FileNames.h (InputFormatPtr, OutputFormatPtr); FormatContextPtr is for a context
// that was only allocated.

#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kavel {

namespace handles {
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct FilterGraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FilterInOutFree {
    void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};
struct SwsContextFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrContextFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
struct AudioFifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct BitstreamFilterFree {
    void operator()(AVBSFContext* context) const { av_bsf_free(&context); }
};
struct SubtitleFree {
    void operator()(AVSubtitle* subtitle) const {
        avsubtitle_free(subtitle);
        delete subtitle;
    }
};
}  // namespace handles

using FramePtr = std::unique_ptr<AVFrame, handles::FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, handles::PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, handles::CodecContextFree>;
using FormatContextPtr = std::unique_ptr<AVFormatContext, handles::FormatContextFree>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, handles::FilterGraphFree>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, handles::FilterInOutFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, handles::SwsContextFree>;
using SwrContextPtr = std::unique_ptr<SwrContext, handles::SwrContextFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, handles::AudioFifoFree>;
using SubtitlePtr = std::unique_ptr<AVSubtitle, handles::SubtitleFree>;
using BitstreamFilterPtr = std::unique_ptr<AVBSFContext, handles::BitstreamFilterFree>;

// A dictionary handed to the libraries by address (they fill or replace it); the owner frees
// whatever is left in it.
class DictionaryHandle {
public:
    DictionaryHandle() = default;
    // Takes over a dictionary that was filled elsewhere.
    explicit DictionaryHandle(AVDictionary* dictionary) : dictionary_(dictionary) {}
    DictionaryHandle(const DictionaryHandle&) = delete;
    DictionaryHandle& operator=(const DictionaryHandle&) = delete;
    ~DictionaryHandle() { av_dict_free(&dictionary_); }

    AVDictionary* get() const { return dictionary_; }
    AVDictionary** address() { return &dictionary_; }

private:
    AVDictionary* dictionary_ = nullptr;
};

// Allocates a frame or packet handle; throws std::bad_alloc when the library cannot.
inline FramePtr AllocFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}
inline PacketPtr AllocPacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

}  // namespace kavel
