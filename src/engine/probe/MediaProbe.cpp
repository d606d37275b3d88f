/*
 * Reads facts about a media container through libavformat and turns them into records and text.
 * MediaProbe holds one demuxer context: either LoadFile opens it and the probe owns it, or Attach
 * lends it. Every path that sets or clears the context ends in Refresh, which recomputes the
 * cached file size, stream counts and first-stream indexes the accessors return. Stream queries go
 * through ResolveStream, which maps -1 to the first stream of a kind and checks range and type.
 * Failures go through Fail, which stores and logs the message. Description builds the multi-line
 * text from the container, its programs and one line per stream.
 */
#include "engine/probe/MediaProbe.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/base/EngineLogger.h"
#include "engine/base/ErrorText.h"
#include "engine/base/FFmpegException.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryLock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace kavel {

namespace {

// Declared apart so the printf format attribute lets the compiler check each call's arguments
// against its format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Metadata values (comments, lyrics) can be long, so the text is sized to fit.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf consumes a va_list, so a copy is kept for the second pass that writes the text.
    va_list again;
    va_copy(again, args);
    // With a null buffer of size 0 this only measures. It returns the length without the
    // terminator, or a negative value on an encoding error, which gives an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        // Passing size + 1 lets vsnprintf put its terminator in the std::string's own terminator
        // slot, so the text holds exactly length characters.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

int ClampToInt(int64_t value) {
    // Keeps 64-bit values such as bit rates from wrapping when narrowed: 5000000000 becomes
    // 2147483647.
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string MetadataValue(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    // An absent key gives an empty string, so callers test empty() rather than null.
    return entry ? entry->value : "";
}

// The leading number of a value such as "2009", "2009-05-01" or "3/12"; -1 when there is none.
int LeadingNumber(const std::string& value) {
    // A leading sign or space is refused, so only digits reach strtoll. It stops at the first
    // non-digit, so "2009-05-01" gives 2009 and "3/12" gives 3.
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) {
        return -1;
    }
    return ClampToInt(std::strtoll(value.c_str(), nullptr, 10));
}

// Denominator 0 would make every rescaled value meaningless, so it becomes the numerator, then 1.
AVRational SafeTimeBase(AVRational timeBase) {
    if (timeBase.den == 0) {
        // Example: 1/0 becomes 1/1, and 0/0 becomes 0/1.
        timeBase.den = timeBase.num;
    }
    if (timeBase.den == 0) {
        timeBase.den = 1;
    }
    return timeBase;
}

int64_t OrNotSet(int64_t value) {
    // Maps the library's unset marker to the records' -1.
    return value == AV_NOPTS_VALUE ? -1 : value;
}

// Microseconds of a stream time, -1 when the stream does not say.
int64_t StreamMicroseconds(int64_t value, AVRational timeBase) {
    if (value == AV_NOPTS_VALUE) {
        return -1;
    }
    // Example: 90000 ticks in a 1/90000 time base give 1000000 microseconds.
    return av_rescale_q(value, SafeTimeBase(timeBase), AV_TIME_BASE_Q);
}

// Tries, in order: the decoder's name (with its long name in parentheses when there is one), a
// fixed name for MPEG-2 TS, the codec descriptor's name, and last the codec tag.
std::string CodecText(const AVCodecParameters* parameters) {
    if (const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id)) {
        if (decoder->long_name && *decoder->long_name) {
            return Format("%s(%s)", decoder->name, decoder->long_name);
        }
        return decoder->name;
    }
    if (parameters->codec_id == AV_CODEC_ID_MPEG2TS) {
        return "mpeg2ts";
    }
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id)) {
        return descriptor->name;
    }
    const uint32_t tag = parameters->codec_tag;
    // The tag's four bytes, lowest first, are shown as characters plus hex when all four are
    // printable, and as hex alone otherwise.
    const int c0 = tag & 0xFF, c1 = (tag >> 8) & 0xFF, c2 = (tag >> 16) & 0xFF, c3 = tag >> 24;
    if (std::isprint(c0) && std::isprint(c1) && std::isprint(c2) && std::isprint(c3)) {
        return Format("%c%c%c%c / 0x%04X", c0, c1, c2, c3, tag);
    }
    return Format("0x%04x", tag);
}

// The library's own one-line summary of a stream's codec ("Video: mpeg4 (Simple Profile), ...").
std::string CodecDescription(const AVCodecParameters* parameters) {
    // avcodec_string describes a codec context, not parameters, so a throwaway context is filled
    // from them and freed before returning.
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context) {
        return "";
    }
    // Zero-filled so that a failed parameter copy returns an empty string. A longer summary is cut
    // to fit the buffer.
    char text[512] = {};
    if (avcodec_parameters_to_context(context, parameters) >= 0) {
        avcodec_string(text, sizeof(text), context, 0);
    }
    avcodec_free_context(&context);
    return text;
}

std::string TimeOfDayText(int64_t microseconds) {
    const char* sign = microseconds < 0 ? "-" : "";
    // Seconds and microseconds are split from the magnitude so a negative time shows one leading
    // minus: -1500000 gives "-1.500000".
    const int64_t magnitude = std::llabs(microseconds);
    return Format("%s%d.%.6d", sign, static_cast<int>(magnitude / AV_TIME_BASE),
                  static_cast<int>(magnitude % AV_TIME_BASE));
}

std::string DurationText(int64_t microseconds) {
    // Both the unset marker and any negative value show as N/A.
    return microseconds == AV_NOPTS_VALUE || microseconds < 0 ? "N/A" : TimeText(microseconds);
}

void AppendMetadata(std::string& text, const AVDictionary* metadata, const std::string& indent) {
    const int count = av_dict_count(metadata);
    // A dictionary holding only a language prints nothing, because AppendStream already shows the
    // language beside the stream number.
    if (count == 0 || (count == 1 && av_dict_get(metadata, "language", nullptr, 0))) {
        return;
    }
    text += indent + "Metadata:\n";
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so passing the previous entry
    // back walks the whole dictionary.
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (std::string(entry->key) != "language") {
            text += Format("%s  %-16s: %s\n", indent.c_str(),
                           MetadataDisplayName(entry->key).c_str(), entry->value);
        }
    }
}

int PixelBitDepth(int format) {
    // The first component's depth stands for the whole format. A value with no descriptor gives
    // -1.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    return descriptor ? descriptor->comp[0].depth : -1;
}

void AppendStream(std::string& text, const AVFormatContext* context, int index) {
    const AVStream* stream = context->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    text += Format("Stream #%d", index);
    // Only input formats that flag their stream ids for display get the id shown, in hex.
    if (context->iformat && (context->iformat->flags & AVFMT_SHOW_IDS)) {
        text += Format("[0x%x]", stream->id);
    }
    const std::string language = MetadataValue(stream->metadata, "language");
    if (!language.empty()) {
        text += "(" + language + ")";
    }
    const AVRational timeBase = stream->time_base;
    // Reduces the time base for display, so 2/50 shows as 1/25. The max with 1 keeps a 0/0 base
    // from dividing by zero.
    const int64_t divisor = std::max<int64_t>(av_gcd(timeBase.num, timeBase.den), 1);
    text += Format(", %d/%d", static_cast<int>(timeBase.num / divisor),
                   static_cast<int>(timeBase.den / divisor));
    text += ": " + CodecDescription(parameters);
    // PAR and DAR appear only when the stream's sample aspect ratio is set and differs from the
    // codec parameters' one.
    if (stream->sample_aspect_ratio.num &&
        av_cmp_q(stream->sample_aspect_ratio, parameters->sample_aspect_ratio)) {
        AVRational display;
        // DAR is width times PAR over height, reduced with terms up to 1048576: 720x576 with PAR
        // 16:15 gives 11520:8640, that is 4:3.
        av_reduce(&display.num, &display.den,
                  static_cast<int64_t>(parameters->width) * stream->sample_aspect_ratio.num,
                  static_cast<int64_t>(parameters->height) * stream->sample_aspect_ratio.den,
                  1024 * 1024);
        text += Format(", PAR %d:%d DAR %d:%d", stream->sample_aspect_ratio.num,
                       stream->sample_aspect_ratio.den, display.num, display.den);
    }
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        auto rate = [&](AVRational fraction, const char* name) {
            if (fraction.num && fraction.den) {
                text += RateText(av_q2d(fraction), name);
            }
        };
        // fps is the average rate, tbr the stream's real rate, tbn the inverse of the stream time
        // base, and tbc the inverse of the codec time base. A rate with a zero term is skipped.
        rate(stream->avg_frame_rate, "fps");
        rate(stream->r_frame_rate, "tbr");
        rate(av_inv_q(stream->time_base), "tbn");
        rate(av_inv_q(av_stream_get_codec_timebase(stream)), "tbc");
    }
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (const int rotation = DisplayRotation(*stream)) {
            text += Format(", Rotation: %d", rotation);
        }
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            text += ", Attached Picture";
        }
    }
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        // Attached pictures are stills, so they get no colour summary.
        text += ", " + ColourSummary(StatedColour(*parameters), PixelBitDepth(parameters->format));
    }
    // The stream start appears only when set. The duration always appears, as N/A when unset.
    if (stream->start_time != AV_NOPTS_VALUE) {
        text += ", StartTime: " + TimeOfDayText(StreamMicroseconds(stream->start_time, timeBase));
    }
    text += ", Duration: " + DurationText(StreamMicroseconds(stream->duration, timeBase));
    text += "\n";
    // Stream metadata follows the stream's line, indented by two spaces.
    AppendMetadata(text, stream->metadata, "  ");
}

}  // namespace

MediaProbe::MediaProbe() = default;

MediaProbe::~MediaProbe() {
    // Closing here frees a context that LoadFile opened. An attached context is only forgotten.
    Close();
}

void MediaProbe::CheckLibraries() const {
    // Checked in this order, so the first missing library names the exception.
    static const struct {
        LibraryIndex Library;
        const char* Message;
    } required[] = {
        {libAvcodec, "LibAVCodec not loaded."},
        {libAvformat, "LibAVFormat not loaded."},
        {libAvutil, "LibAVUtil not loaded."},
        {libSwscale, "LibSwScale not loaded."},
    };
    for (const auto& item : required) {
        if (!LibrariesLoaded(LibraryBit(item.Library))) {
            throw FFmpegException(item.Message);
        }
    }
}

bool MediaProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
    CheckLibraries();
    // The previous file is dropped before the new one is tried, so a failed load leaves the probe
    // with no file.
    Close();
    const AVInputFormat* format = nullptr;
    if (!formatName.empty()) {
        format = av_find_input_format(formatName.c_str());
        if (!format) {
            // An unknown forced format is reported before anything is allocated.
            return Fail(llError, "Unknown input format: " + formatName);
        }
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return Fail(llError, ErrorText(fileName, AVERROR(ENOMEM)));
    }
    context->flags |= AVFMT_FLAG_NONBLOCK;
    // On failure the opener frees the context.
    const int opened = OpenInputFormat(&context, fileName, format, nullptr);
    if (opened < 0) {
        Fail(llError, ErrorText(fileName, opened));
        // context_ is still null here, so this Close only resets the cached values.
        Close();
        return false;
    }
    context_ = context;
    // Owned from here on, so Close and the destructor will close it.
    ownsContext_ = true;
    int found;
    {
        // Stream analysis runs while a LibraryLock is held, as FrameSampler does before it opens a
        // decoder.
        LibraryLock lock;
        found = avformat_find_stream_info(context_, nullptr);
    }
    if (found < 0) {
        Fail(llError, fileName + ": could not find codec parameters");
        // The context is owned by now, so this Close frees it.
        Close();
        return false;
    }
    Refresh();
    // Set only on success, so FormatName stays empty after any failed load.
    formatName_ = formatName;
    return true;
}

void MediaProbe::Attach(AVFormatContext* context) {
    CheckLibraries();
    Close();
    ownsContext_ = false;
    context_ = context;
    // A null context makes Refresh leave every cached value at -1, the same state as after Close.
    Refresh();
}

void MediaProbe::Close() {
    formatName_.clear();
    if (context_ && ownsContext_) {
        CloseInputFormat(&context_);
    }
    // Nulled for a lent context too, so a later call never touches a context the caller may have
    // freed.
    context_ = nullptr;
    ownsContext_ = false;
    Refresh();
}

void MediaProbe::Refresh() {
    // Every cached value is reset first, so a probe without a file reports -1 throughout, with a
    // default start time of 0.
    fileSize_ = -1;
    streamCount_ = -1;
    programCount_ = -1;
    audioStreamCount_ = -1;
    videoStreamCount_ = -1;
    subtitleStreamCount_ = -1;
    firstAudioStream_ = -1;
    firstVideoStream_ = -1;
    firstSubtitleStream_ = -1;
    defaultStream_ = -1;
    defaultStartTime_ = 0;
    if (!context_) {
        return;
    }
    // A context without an I/O layer counts as size 0, which sends the lookup to the file system.
    const int64_t containerSize = context_->pb ? avio_size(context_->pb) : 0;
    fileSize_ = containerSize;
    // When the I/O layer cannot tell the size (0 or a negative error), a regular file's size is
    // used instead. If that lookup fails, the layer's value stays.
    if (containerSize <= 0) {
        // The error_code overloads keep a missing or unreadable file from throwing.
        std::error_code error;
        const std::filesystem::path path(FileName());
        if (std::filesystem::is_regular_file(path, error)) {
            const auto size = std::filesystem::file_size(path, error);
            if (!error) {
                fileSize_ = static_cast<int64_t>(size);
            }
        }
    }
    streamCount_ = static_cast<int>(context_->nb_streams);
    programCount_ = static_cast<int>(context_->nb_programs);
    // Counters move from -1 to 0 only once a file is known.
    audioStreamCount_ = 0;
    videoStreamCount_ = 0;
    subtitleStreamCount_ = 0;
    for (int i = 0; i < streamCount_; ++i) {
        auto count = [i](int& counter, int& first) {
            // A kind's first index is set when its counter goes from 0 to 1; later streams only
            // count.
            if (counter++ == 0) {
                first = i;
            }
        };
        switch (context_->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                count(videoStreamCount_, firstVideoStream_);
                break;
            case AVMEDIA_TYPE_AUDIO:
                count(audioStreamCount_, firstAudioStream_);
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                count(subtitleStreamCount_, firstSubtitleStream_);
                break;
            default:
                break;
        }
    }
    // Video takes precedence: with audio at #0 and video at #1, the default stream is 1.
    defaultStream_ = firstVideoStream_ >= 0 ? firstVideoStream_ : firstAudioStream_;
    const int64_t start =
        defaultStream_ >= 0 ? context_->streams[defaultStream_]->start_time : context_->start_time;
    defaultStartTime_ = start == AV_NOPTS_VALUE ? 0 : start;
}

bool MediaProbe::Fail(int logLevel, const std::string& message) {
    lastErrMsg_ = message;
    // Logged with this probe as the source. It always returns false, so callers can return its
    // result directly.
    EngineLogger::Instance().Log(this, static_cast<LogLevel>(logLevel), message);
    return false;
}

int MediaProbe::ResolveStream(int index, int mediaType, bool minusOneIsFirst) {
    if (!context_) {
        Fail(llWarning, "file not loaded.");
        return -1;
    }
    const bool audio = mediaType == AVMEDIA_TYPE_AUDIO;
    // Only the info getters map -1 to the first stream. IsAudioStream and IsVideoStream pass
    // false, so -1 there is rejected as an invalid index.
    if (index == -1 && minusOneIsFirst) {
        index = audio ? firstAudioStream_ : firstVideoStream_;
        if (index < 0) {
            Fail(llError, audio ? "no audio stream." : "no video stream.");
            return -1;
        }
    }
    if (index < 0 || index >= streamCount_) {
        Fail(llError, Format("stream index #%d is invalid.", index));
        return -1;
    }
    // A valid index of the wrong kind is rejected too, with a message naming the kind expected.
    if (context_->streams[index]->codecpar->codec_type != mediaType) {
        Fail(llError,
             Format(audio ? "stream #%d is not audio stream." : "stream #%d is not video stream.",
                    index));
        return -1;
    }
    return index;
}

bool MediaProbe::GetFileStreamInfo(FileStreamInfo& info) {
    // Reset first, so a failed call leaves the record at its defaults.
    info = FileStreamInfo();
    if (!context_) {
        return Fail(llWarning, "file not loaded.");
    }
    const AVDictionary* metadata = context_->metadata;
    info.StartTime = OrNotSet(context_->start_time);
    info.Duration = OrNotSet(context_->duration);
    // Clamped from the 64-bit container rate. An unknown rate arrives as 0, not -1.
    info.BitRate = ClampToInt(context_->bit_rate);
    int64_t created = 0;
    const std::string creationTime = MetadataValue(metadata, "creation_time");
    // Parsed as a date, not a duration, which gives microseconds since the epoch. Unparsable text
    // leaves Timestamp at -1.
    if (!creationTime.empty() && av_parse_time(&created, creationTime.c_str(), 0) >= 0) {
        info.Timestamp = created / AV_TIME_BASE;
    }
    // Today's demuxers keep the year in "date" and the author in "artist" where older ones had
    // "year" and "author".
    const std::string year = MetadataValue(metadata, "year");
    // Example: with no "year" key but "date" = "2009-05-01", Year is 2009.
    info.Year = LeadingNumber(year.empty() ? MetadataValue(metadata, "date") : year);
    info.Track = LeadingNumber(MetadataValue(metadata, "track"));
    info.Title = MetadataValue(metadata, "title");
    info.Author = MetadataValue(metadata, "author");
    if (info.Author.empty()) {
        info.Author = MetadataValue(metadata, "artist");
    }
    info.Copyright = MetadataValue(metadata, "copyright");
    info.Comment = MetadataValue(metadata, "comment");
    info.Album = MetadataValue(metadata, "album");
    info.Genre = MetadataValue(metadata, "genre");
    return true;
}

// The fields that video and audio stream records share.
template <typename StreamRecord>
void FillStreamCommon(const AVStream& stream, StreamRecord& info) {
    info.Language = MetadataValue(stream.metadata, "language");
    info.Codec = CodecText(stream.codecpar);
    info.StartTime = OrNotSet(stream.start_time);
    // StartTime and Duration stay in stream ticks while the US fields are converted, so both forms
    // come from the same stream values.
    info.StartTimeUS = StreamMicroseconds(stream.start_time, stream.time_base);
    info.Duration = OrNotSet(stream.duration);
    info.DurationUS = StreamMicroseconds(stream.duration, stream.time_base);
    info.BitRate = ClampToInt(stream.codecpar->bit_rate);
}

bool MediaProbe::GetVideoStreamInfo(int index, VideoStreamInfo& info) {
    info = VideoStreamInfo();
    index = ResolveStream(index, AVMEDIA_TYPE_VIDEO, true);
    if (index < 0) {
        return false;
    }
    const AVStream* stream = context_->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    FillStreamCommon(*stream, info);
    info.Height = parameters->height;
    info.Width = parameters->width;
    const AVRational aspect = parameters->sample_aspect_ratio;
    // Example: 720x576 with aspect 16/15 gives about 1.3333. A zero or negative term, or a zero
    // height, leaves -1.
    if (aspect.num > 0 && aspect.den > 0 && parameters->height > 0) {
        info.DisplayAspectRatio =
            static_cast<float>(av_q2d(aspect) * parameters->width / parameters->height);
    }
    info.PixelFormat = parameters->format;
    // Both rates are copied as the stream states them, zero terms included.
    info.FrameRateNum = stream->r_frame_rate.num;
    info.FrameRateDen = stream->r_frame_rate.den;
    info.AverageFrameRateNum = stream->avg_frame_rate.num;
    info.AverageFrameRateDen = stream->avg_frame_rate.den;
    info.Rotation = DisplayRotation(*stream);
    info.AttachedPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    info.Colour = StatedColour(*parameters);
    info.BitDepth = PixelBitDepth(parameters->format);
    return true;
}

bool MediaProbe::GetAudioStreamInfo(int index, AudioStreamInfo& info) {
    info = AudioStreamInfo();
    index = ResolveStream(index, AVMEDIA_TYPE_AUDIO, true);
    if (index < 0) {
        return false;
    }
    const AVStream* stream = context_->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    FillStreamCommon(*stream, info);
    // The channel count comes from the channel layout.
    info.Channels = parameters->ch_layout.nb_channels;
    info.SampleRate = parameters->sample_rate;
    info.SampleFormat = parameters->format;
    return true;
}

bool MediaProbe::IsAudioStream(int index) {
    // Like every ResolveStream rejection, a false answer here also sets LastErrMsg and logs.
    return ResolveStream(index, AVMEDIA_TYPE_AUDIO, false) >= 0;
}

bool MediaProbe::IsVideoStream(int index) {
    return ResolveStream(index, AVMEDIA_TYPE_VIDEO, false) >= 0;
}

std::string MediaProbe::FileName() const {
    return context_ && context_->url ? DisplayName(context_->url) : "";
}

std::string MediaProbe::FormatShortName() const {
    return context_ && context_->iformat ? context_->iformat->name : "";
}

std::string MediaProbe::FormatLongName() const {
    return context_ && context_->iformat && context_->iformat->long_name
               ? context_->iformat->long_name
               : "";
}

std::string MediaProbe::Description() {
    if (!context_) {
        Fail(llWarning, "file not loaded.");
        return "";
    }
    // A const view, so the stream helpers that take a const context can be handed it.
    const AVFormatContext* context = context_;
    std::string text;
    text += "File Name: " + FileName() + "\n";
    text += "Format Name: " + FormatShortName() + "\n";
    text += "Format Long Name: " + FormatLongName() + "\n";
    text += "File Size: " + FileSizeText(fileSize_) + "\n";
    text += "Duration: " + DurationText(context->duration) + "\n";
    // A negative start time is left out of the file lines, although stream lines show one with a
    // minus sign.
    if (context->start_time != AV_NOPTS_VALUE && context->start_time >= 0) {
        text += "StartTime: " + TimeOfDayText(context->start_time) + "\n";
    }
    if (context->bit_rate >= 1) {
        // Kilobits are thousands, truncated: 1499999 bit/s shows as 1499 kb/s.
        text += Format("Bit Rate: %d kb/s\n", static_cast<int>(context->bit_rate / 1000));
    } else {
        text += "Bit Rate: N/A\n";
    }
    FileStreamInfo info;
    // The context was checked above, so this call succeeds. It is used here only for the parsed
    // creation time.
    GetFileStreamInfo(info);
    if (info.Timestamp > 0) {
        const std::time_t seconds = static_cast<std::time_t>(info.Timestamp);
        std::tm local{};
        // Shown in local time, using POSIX localtime_r.
        localtime_r(&seconds, &local);
        char stamp[32];
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
        text += std::string("Time Stamp: ") + stamp + "\n";
    }
    AppendMetadata(text, context->metadata, "");

    // Streams listed under a program are marked, so the loop after the programs lists every other
    // stream once. A stream in two programs appears under both.
    std::vector<bool> listed(context->nb_streams, false);
    for (unsigned p = 0; p < context->nb_programs; ++p) {
        const AVProgram* program = context->programs[p];
        std::string provider = MetadataValue(program->metadata, "service_provider");
        std::string name = MetadataValue(program->metadata, "service_name");
        text +=
            Format("Program %d %s@%s\n", program->id, provider.empty() ? "N/A" : provider.c_str(),
                   name.empty() ? "N/A" : name.c_str());
        AppendMetadata(text, program->metadata, "  ");
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
            const unsigned index = program->stream_index[k];
            // Indexes past the stream count are skipped rather than read.
            if (index < context->nb_streams) {
                AppendStream(text, context, static_cast<int>(index));
                listed[index] = true;
            }
        }
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (!listed[i]) {
            AppendStream(text, context, static_cast<int>(i));
        }
    }
    return text;
}

int DisplayRotation(const AVStream& stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Side data shorter than a 3x3 matrix of 32-bit values counts as no rotation.
    if (!data || size < 9 * sizeof(int32_t)) {
        return 0;
    }
    // The matrix gives the angle counter-clockwise; players turn the other way.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
    if (std::isnan(angle)) {
        return 0;
    }
    // Rounded to the nearest quarter turn and folded into 0..270: -90 becomes 270, 450 becomes 90,
    // and 44 becomes 0.
    const long quarters = std::lround(angle / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

std::string FileSizeText(int64_t bytes) {
    constexpr int64_t kKiB = 1024;
    constexpr int64_t kMiB = kKiB * 1024;
    constexpr int64_t kGiB = kMiB * 1024;
    // Boundaries are inclusive: exactly 1024 shows as "1024 Byte", and 1025 as "1.00 KB".
    if (bytes <= kKiB) {
        return Format("%" PRId64 " Byte", bytes);
    }
    if (bytes <= kMiB) {
        return Format("%.2f KB", static_cast<double>(bytes) / kKiB);
    }
    if (bytes <= kGiB) {
        return Format("%.2f MB", static_cast<double>(bytes) / kMiB);
    }
    return Format("%.2f GB", static_cast<double>(bytes) / kGiB);
}

std::string RateText(double value, const char* name) {
    // Judged in hundredths: 29.97 keeps two decimals, 25 shows whole, and a whole multiple of 1000
    // such as 90000 becomes "90k".
    const int64_t hundredths = std::llrint(value * 100);
    if (hundredths % 100) {
        return Format(", %3.2f %s", value, name);
    }
    if (hundredths % (100 * 1000)) {
        return Format(", %1.0f %s", value, name);
    }
    return Format(", %1.0fk %s", value / 1000, name);
}

std::string MetadataDisplayName(const std::string& key) {
    static const struct {
        const char* Key;
        const char* Name;
    } names[] = {
        {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
        {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
        {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
        {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
        {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
        {"TSOT", "titlesort"}, {"TYER", "year"},
    };
    // Linear search over a short table. The key must match exactly, case included.
    for (const auto& item : names) {
        if (key == item.Key) {
            return item.Name;
        }
    }
    // Keys not in the table are shown as they are.
    return key;
}

}  // namespace kavel
