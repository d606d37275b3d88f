#include "engine/probe/MediaTracks.h"

#include "engine/base/ErrorText.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/LibraryLock.h"
#include "engine/probe/MediaProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace kavel {

namespace {

std::string Metadata(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

TrackInfo::Kind KindOf(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return TrackInfo::Kind::Video;
        case AVMEDIA_TYPE_AUDIO:
            return TrackInfo::Kind::Audio;
        case AVMEDIA_TYPE_SUBTITLE:
            return TrackInfo::Kind::Subtitle;
        default:
            return TrackInfo::Kind::Other;
    }
}

const char* KindWord(TrackInfo::Kind kind) {
    switch (kind) {
        case TrackInfo::Kind::Video:
            return "video";
        case TrackInfo::Kind::Audio:
            return "audio";
        case TrackInfo::Kind::Subtitle:
            return "subtitle";
        default:
            return "data";
    }
}

// Subtitle events a decoder gives before the check believes the track.
constexpr int kEventsChecked = 8;
// Packets read in all before the check gives up finding more of the track's.
constexpr int kPacketsRead = 4000;

}  // namespace

std::vector<TrackInfo> ListTracks(const MediaProbe& probe) {
    std::vector<TrackInfo> tracks;
    const AVFormatContext* context = probe.Context();
    if (!context)
        return tracks;
    int numbers[4] = {0, 0, 0, 0};
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        TrackInfo track;
        track.StreamIndex = static_cast<int>(i);
        track.Type = KindOf(stream->codecpar->codec_type);
        track.Number = ++numbers[static_cast<int>(track.Type)];
        track.Language = Metadata(stream->metadata, "language");
        if (track.Language == "und")
            track.Language.clear();
        track.Title = Metadata(stream->metadata, "title");
        if (const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id))
            track.Codec = codec->name;
        track.Default = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        if (track.Type == TrackInfo::Kind::Audio)
            track.Channels = stream->codecpar->ch_layout.nb_channels;
        if (track.Type == TrackInfo::Kind::Subtitle) {
            const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
            track.TextSubtitle = codec && (codec->props & AV_CODEC_PROP_TEXT_SUB);
            track.PictureSubtitle = codec && (codec->props & AV_CODEC_PROP_BITMAP_SUB);
        }
        tracks.push_back(track);
    }
    return tracks;
}

std::string TrackText(const TrackInfo& track) {
    std::string text = std::string(KindWord(track.Type)) + " track " + std::to_string(track.Number);
    std::string details = track.Language.empty() ? "no language" : track.Language;
    if (!track.Title.empty())
        details += ", \"" + track.Title + "\"";
    if (!track.Codec.empty())
        details += ", " + track.Codec;
    if (track.Channels > 0)
        details += ", " + std::to_string(track.Channels) +
                   (track.Channels == 1 ? " channel" : " channels");
    if (track.Default)
        details += ", default";
    return text + " (" + details + ")";
}

std::string SubtitleTrackFault(const std::string& fileName, int streamIndex) {
    AVFormatContext* raw = nullptr;
    const int opened = OpenInputFormat(&raw, fileName, nullptr, nullptr);
    if (opened < 0)
        return ErrorText(opened);
    struct Closer {
        AVFormatContext* context;
        ~Closer() { CloseInputFormat(&context); }
    } closer{raw};
    {
        LibraryLock lock;
        if (avformat_find_stream_info(raw, nullptr) < 0)
            return "the file's streams cannot be read";
    }
    if (streamIndex < 0 || streamIndex >= static_cast<int>(raw->nb_streams))
        return "no such stream";
    const AVStream* stream = raw->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return "the FFmpeg libraries have no decoder for it";
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return ErrorText(AVERROR(ENOMEM));
    decoder->pkt_timebase = stream->time_base;
    {
        LibraryLock lock;
        const int ready = avcodec_open2(decoder.get(), codec, nullptr);
        if (ready < 0)
            return ErrorText(ready);
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex)
            raw->streams[i]->discard = AVDISCARD_ALL;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return ErrorText(AVERROR(ENOMEM));
    int events = 0;
    for (int read = 0; read < kPacketsRead && events < kEventsChecked; ++read) {
        const int got = av_read_frame(raw, packet.get());
        if (got < 0)
            break;
        if (packet->stream_index == streamIndex) {
            AVSubtitle subtitle{};
            int gotSubtitle = 0;
            const int decoded =
                avcodec_decode_subtitle2(decoder.get(), &subtitle, &gotSubtitle, packet.get());
            if (gotSubtitle)
                avsubtitle_free(&subtitle);
            if (decoded < 0) {
                av_packet_unref(packet.get());
                return ErrorText(decoded);
            }
            ++events;
        }
        av_packet_unref(packet.get());
    }
    return {};
}

}  // namespace kavel
