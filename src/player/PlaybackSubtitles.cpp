// The subtitle thread: decodes the subtitle packets into the subpicture queue, bitmap subtitles
// with their palettes already in YUV for blending.

#include "player/PictureDrawing.h"
#include "player/PlaybackContext.h"
#include "player/PlaybackTime.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace kavel {

void PlaybackContext::SubtitleThread() {
    const AVStream* stream = format_->streams[subtitleStream_];
    for (;;) {
        // While paused the thread polls every 10 ms and takes no packets; an abort or a stopped
        // queue ends the wait, so the Get below can return and end the thread.
        while (paused_ && !abort_ && !subtitleQueue_.Aborted()) {
            SleepMs(10);
        }
        QueuedPacket entry;
        if (subtitleQueue_.Get(entry, true) < 0) {
            return;
        }
        // A flush resets the decoder, so no state from before a seek carries into the next
        // subtitle.
        if (entry.Kind == PacketKind::Flush) {
            avcodec_flush_buffers(subtitleCodec_.get());
            continue;
        }
        if (entry.Kind != PacketKind::Data) {
            continue;
        }
        // Waits for a free slot before decoding; false means the queue is stopping, which ends the
        // thread.
        if (!subpictures_.WaitForRoom()) {
            return;
        }
        SubtitlePtr subtitle(new AVSubtitle{});
        int got = 0;
        if (avcodec_decode_subtitle2(subtitleCodec_.get(), subtitle.get(), &got,
                                     entry.Packet.get()) < 0 ||
            !got) {
            // On a decoding error or when no subtitle came out, the packet is dropped and the
            // subtitle freed by its owning pointer.
            continue;
        }
        // Stream ticks become seconds: pts 90000 with time base 1/90000 gives 1.0; a packet
        // without a timestamp counts as 0.
        const double pts = entry.Packet->pts != AV_NOPTS_VALUE
                               ? entry.Packet->pts * av_q2d(stream->time_base)
                               : 0.0;
        // Format 0 means bitmap rectangles; their palettes are converted once here so blending
        // needs no conversion.
        if (subtitle->format == 0) {
            for (unsigned i = 0; i < subtitle->num_rects; ++i) {
                PaletteToYuva(*subtitle->rects[i]);
            }
        }
        subpictures_.Push(std::move(subtitle), pts);
    }
}

}  // namespace kavel
