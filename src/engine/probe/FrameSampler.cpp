/*
 * Decodes a few pictures from a file's best video stream. Sample opens the file, sets up a decoder
 * for that stream while a LibraryLock is held, and tells the demuxer to discard every other
 * stream. With a known duration it seeks to the middle of each of count equal slices and converts
 * the first picture decoded at or after that point. Decoding hides the read-packet and
 * receive-picture loop, and its Restart must follow every seek. When the seeks yield nothing, or
 * the length is unknown, it reads from the start and keeps every 25th picture.
 */
#include "engine/probe/FrameSampler.h"

#include <cstdint>

#include "engine/base/ErrorText.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/LibraryLock.h"
#include "engine/picture/FrameConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kavel {

namespace {

// After a seek the decoder starts at the key picture before the place asked for; this many
// pictures at most are decoded on the way to it, so that a file with far-apart key pictures
// still answers soon (a picture near the place serves as well).
constexpr int MostPicturesPerPlace = 300;
// A file of unknown length: one picture every this many, from the start.
constexpr int PicturesApartWithoutLength = 25;

// Feeds packets of one stream to the decoder and pulls pictures out of it. Once the demuxer is
// exhausted, the decoder is told to flush, so its buffered pictures still come out. After that,
// Next returns false until Restart.
class Decoding {
public:
    Decoding(AVFormatContext& format, AVCodecContext& codec, int stream)
        : format_(format), codec_(codec), stream_(stream) {}

    // The next decoded picture into frame; false at the end or on a read error.
    bool Next(AVFrame& frame) {
        for (;;) {
            // Pictures already buffered in the decoder are returned before any further packet is
            // read. Any nonzero result falls through to reading.
            if (avcodec_receive_frame(&codec_, &frame) == 0) {
                return true;
            }
            // After the flush only buffered pictures remained, so an empty decoder now means the
            // end.
            if (drained_) {
                return false;
            }
            const int read = av_read_frame(&format_, packet_.get());
            if (read < 0) {
                // A null packet asks the decoder to release its delayed pictures, which the next
                // turns of the loop then receive.
                avcodec_send_packet(&codec_, nullptr);
                drained_ = true;
                continue;
            }
            // Packets of other streams are dropped. The send result is not checked, so a packet
            // the decoder rejects is simply skipped.
            if (packet_->stream_index == stream_) {
                avcodec_send_packet(&codec_, packet_.get());
            }
            // The one packet is reused for every read, so its buffers are released each time
            // round.
            av_packet_unref(packet_.get());
        }
    }

    void Restart() {
        // Without the flush, pictures decoded before the seek would come out as if they followed
        // it. Clearing drained_ lets reading resume after the end was once reached.
        avcodec_flush_buffers(&codec_);
        drained_ = false;
    }

private:
    AVFormatContext& format_;
    AVCodecContext& codec_;
    const int stream_;
    // Allocated once and refilled by each av_read_frame.
    PacketPtr packet_ = AllocPacket();
    bool drained_ = false;
};

}  // namespace

std::vector<Bitmap> FrameSampler::Sample(const std::string& fileName, int count,
                                         const std::atomic<bool>* cancel) {
    // Cleared at each call so LastError speaks only of the latest call.
    lastError_.clear();
    std::vector<Bitmap> pictures;
    // A count of zero or less gives an empty result without opening the file and without an error.
    if (count <= 0) {
        return pictures;
    }
    AVFormatContext* opening = nullptr;
    const int opened = OpenInputFormat(&opening, fileName, nullptr, nullptr);
    if (opened < 0) {
        lastError_ = ErrorText(fileName, opened);
        return pictures;
    }
    // From here the context is owned by format and closed on every return.
    InputFormatPtr format(opening);
    CodecContextPtr codec;
    int stream = -1;
    {
        LibraryLock lock;
        if (avformat_find_stream_info(format.get(), nullptr) >= 0) {
            const AVCodec* decoder = nullptr;
            stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
            if (stream >= 0 && decoder) {
                codec.reset(avcodec_alloc_context3(decoder));
                if (!codec ||
                    avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) <
                        0 ||
                    avcodec_open2(codec.get(), decoder, nullptr) < 0) {
                    // Any failed setup step leaves codec null, which the check below reports as no
                    // video.
                    codec.reset();
                }
            }
        }
    }
    if (!codec) {
        lastError_ = fileName + ": no video to decode";
        return pictures;
    }
    // Only the chosen stream's packets are wanted, so the demuxer is told to discard all the
    // others.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVStream* video = format->streams[stream];
    // Both values are in microseconds. A missing duration becomes -1, which skips the seeking
    // pass.
    const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    const int64_t duration = format->duration != AV_NOPTS_VALUE ? format->duration : -1;
    // A null cancel never stops the work.
    const auto stopped = [cancel] { return cancel && cancel->load(); };

    FrameConverter converter;
    FramePtr frame = AllocFrame();
    Decoding decoding(*format, *codec, stream);
    // A picture the converter cannot turn into a bitmap is dropped, so fewer than count may come
    // back.
    const auto take = [&](const AVFrame& picture) {
        Bitmap bitmap;
        if (converter.ToBitmap(picture, bitmap)) {
            pictures.push_back(std::move(bitmap));
        }
    };

    if (duration > 0) {
        for (int i = 0; i < count && !stopped(); ++i) {
            // Midpoint of slice i: with count 4 and a 100 s duration starting at 0, the targets
            // are 12.5, 37.5, 62.5 and 87.5 s.
            const int64_t target = start + duration * (2 * i + 1) / (2 * count);
            // The first seek lands at or before the target. If it fails, a backward av_seek_frame
            // is tried. If both fail, the seeking pass ends with what was taken so far.
            if (avformat_seek_file(format.get(), -1, INT64_MIN, target, target, 0) < 0 &&
                av_seek_frame(format.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0) {
                break;
            }
            decoding.Restart();
            // best_effort_timestamp is in the stream's time base, so the target is converted to it
            // once per place.
            const int64_t streamTarget = av_rescale_q(target, AV_TIME_BASE_Q, video->time_base);
            bool found = false;
            for (int decoded = 0; decoded < MostPicturesPerPlace && !stopped(); ++decoded) {
                if (!decoding.Next(*frame)) {
                    break;
                }
                found = true;
                const int64_t pts = frame->best_effort_timestamp;
                // A picture without a timestamp cannot be compared, so it is taken as it is.
                if (pts == AV_NOPTS_VALUE || pts >= streamTarget) {
                    break;
                }
                // Pictures before the target are released here. If the limit or the end comes
                // first, frame holds no data and this place yields nothing.
                av_frame_unref(frame.get());
            }
            // Only a picture that reached the target, or had no timestamp, still holds data at
            // this point.
            if (found && frame->data[0]) {
                take(*frame);
            }
            av_frame_unref(frame.get());
        }
        // A picture from the seeking pass, or a cancel, ends the call. Only a seeking pass that
        // produced nothing falls back to reading from the start.
        if (!pictures.empty() || stopped()) {
            return pictures;
        }
        // The file would not seek to its places: read it from the start instead.
        av_seek_frame(format.get(), -1, start, AVSEEK_FLAG_BACKWARD);
        decoding.Restart();
    }
    // Pictures 0, 25, 50, ... are taken until count is reached or the stream ends. A failed
    // conversion is not retried on the next picture; the next chance is 25 pictures later.
    for (int index = 0; static_cast<int>(pictures.size()) < count && !stopped(); ++index) {
        if (!decoding.Next(*frame)) {
            break;
        }
        if (index % PicturesApartWithoutLength == 0) {
            take(*frame);
        }
        av_frame_unref(frame.get());
    }
    return pictures;
}

}  // namespace kavel
