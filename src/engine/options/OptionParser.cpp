/*
 * Turns options, each a name with a text value, into the settings of one transcode task. A table
 * built once maps each name to a small handler that parses the value and either writes a field of
 * the shared TranscoderState or acts on TranscoderFiles, for example to add a stream or a video
 * hook; names with no handler go to GenericOption. SetOption and SetTextOption both dispatch
 * through that table, but only SetTextOption throws on unknown names and on values a library
 * option rejects. ApplyPreset feeds each key=value line of a preset back through SetOption or
 * GenericOption. Several handlers depend on the order of calls: crops are checked against the
 * frame size set so far, newvideo, newaudio and newsubtitle reset what was gathered for their
 * kind, and itsscale applies to the next input added.
 */
#include "engine/options/OptionParser.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <unordered_map>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegException.h"
#include "engine/options/OptionText.h"
#include "engine/options/Presets.h"

namespace kavel {

namespace {

using Handler = void (*)(OptionParser& parser, const std::string& name, const std::string& value);

// Only the exact text "0" turns a switch off; any other value, including an empty one or "false",
// turns it on.
bool SwitchValue(const std::string& value) {
    return value != "0";
}

// libavutil's av_parse_time reads the text: with duration set it takes a length, so "90" and
// "00:01:30" both give 90000000 µs, and otherwise it takes a date. A failed parse becomes an
// FFmpegException that names the option and the value.
int64_t ParseTime(const std::string& name, const std::string& value, bool duration) {
    int64_t microseconds = 0;
    if (av_parse_time(&microseconds, value.c_str(), duration ? 1 : 0) < 0)
        throw FFmpegException("Invalid " + std::string(duration ? "duration" : "date") +
                              " specification for " + name + ": " + value);
    return microseconds;
}

// Reads a decimal number at text[pos]; false when there is none.
bool ReadNumber(const std::string& text, size_t& pos, int& number) {
    // strtol skips leading white space and accepts a sign, so " -3" reads as -3, and the long is
    // narrowed to int. pos then moves past what was consumed so the caller can step over a
    // separator; when there are no digits, end equals begin and pos is left unchanged.
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin)
        return false;
    number = static_cast<int>(value);
    pos += static_cast<size_t>(end - begin);
    return true;
}

// "a.b" or "a.b:c.d" with any one character between the numbers.
std::vector<int> ReadNumberGroup(const std::string& value, int count, int required) {
    std::vector<int> numbers;
    size_t pos = 0;
    // Reads up to count numbers and skips exactly one character between them, whatever it is; it
    // stops at the end of the text or at the first place without a number.
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (pos >= value.size())
                break;
            ++pos;  // the separator
        }
        int number = 0;
        if (!ReadNumber(value, pos, number))
            break;
        numbers.push_back(number);
    }
    // The result is kept only with exactly required or exactly count numbers, and is empty
    // otherwise. With count 4 and required 2, "0.1" gives {0,1} and "0.1:0.2" gives {0,1,0,2},
    // while "0.1:0" (three numbers) and "0" both come back empty.
    if (static_cast<int>(numbers.size()) < required ||
        (static_cast<int>(numbers.size()) != count && static_cast<int>(numbers.size()) != required))
        numbers.clear();
    return numbers;
}

// Packs the four characters little-endian, first character in the low byte: for "abcd", 'a' fills
// bits 0–7 and 'd' fills bits 24–31. SetTag checks the length first. The last byte is widened to
// uint32_t before the shift by 24, so a byte of 128 or more does not reach the sign bit of int.
uint32_t FourCharacterTag(const std::string& value) {
    return static_cast<uint8_t>(value[0]) | static_cast<uint8_t>(value[1]) << 8 |
           static_cast<uint8_t>(value[2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(value[3])) << 24;
}

// 64 comma-separated coefficients; text after the 64th is ignored.
std::vector<uint16_t> ParseMatrix(const std::string& value) {
    // Splits at every comma and keeps empty pieces, so "1,,2" gives three pieces and the empty
    // middle one fails below as a missing number.
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        pieces.push_back(value.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    std::vector<uint16_t> matrix;
    for (int i = 0; i < 64; ++i) {
        const std::string& piece = pieces[static_cast<size_t>(i)];
        char* end = nullptr;
        const long number = std::strtol(piece.c_str(), &end, 10);
        // Apart from white space, nothing may follow the number, except on the 64th coefficient,
        // where any trailing text is accepted.
        const bool wholePiece = TrimText(end).empty() || i == 63;
        // A zero coefficient would make the quantiser divide by zero.
        const bool valid = end != piece.c_str() && wholePiece && number >= 1 && number <= 255;
        // Coefficient i is accepted only if piece i+1 exists, which keeps pieces[i] in range on
        // the next pass. For example, 63 pieces fail at coefficient 62 instead of reading past the
        // end.
        const bool more = i == 63 || static_cast<size_t>(i + 1) < pieces.size();
        if (!valid || !more)
            throw FFmpegException("Syntax error in matrix \"" + value + "\" at coeff " +
                                  std::to_string(i));
        matrix.push_back(static_cast<uint16_t>(number));
    }
    return matrix;
}

// Accepts names that only make sense on a command line, so a task given them does not fail; the
// only effect is one info log line.
void LogNothing(OptionParser&, const std::string& name, const std::string&) {
    LogText(llInfo, "Do nothing: option - " + name);
}

// The logger decides which level names it accepts; if it refuses one, the option fails.
void SetLogLevelOption(OptionParser&, const std::string&, const std::string& value) {
    if (!EngineLogger::Instance().SetLogLevel(value))
        throw FFmpegException("Invalid loglevel \"" + value + "\"");
}

// "pgmyuv" becomes the image2 muxer with PgmYuv set, so later code sees both together. Any other
// muxer name is stored as given, without being checked here.
void SetFormat(OptionParser& parser, const std::string&, const std::string& value) {
    TranscoderState& state = parser.State();
    if (value == "pgmyuv") {
        state.ForcedFormat = "image2";
        state.PgmYuv = true;
        LogText(llInfo, "pgmyuv format is deprecated, use image2");
    } else {
        state.ForcedFormat = value;
    }
}

// Accepts "file.stream" or "file.stream:syncfile.syncstream". Without the sync pair the stream
// syncs to itself, so "1.0" stores {1,0,1,0}.
void AddStreamMap(OptionParser& parser, const std::string& name, const std::string& value) {
    const std::vector<int> numbers = ReadNumberGroup(value, 4, 2);
    if (numbers.empty())
        throw FFmpegException("Invalid value \"" + value + "\" for option \"" + name + "\"");
    StreamMap map;
    map.FileIndex = numbers[0];
    map.StreamIndex = numbers[1];
    map.SyncFileIndex = numbers.size() == 4 ? numbers[2] : numbers[0];
    map.SyncStreamIndex = numbers.size() == 4 ? numbers[3] : numbers[1];
    parser.State().StreamMaps.push_back(map);
}

// Needs exactly two numbers, which are stored in the order given.
void AddMetaDataMap(OptionParser& parser, const std::string& name, const std::string& value) {
    const std::vector<int> numbers = ReadNumberGroup(value, 2, 2);
    if (numbers.empty())
        throw FFmpegException("Invalid value \"" + value + "\" for option \"" + name + "\"");
    parser.State().MetaDataMaps.push_back({numbers[0], numbers[1]});
}

// t, ss and itsoffset each store a duration in microseconds; repeating one of these options
// overwrites the earlier value.
void SetRecordingTime(OptionParser& parser, const std::string& name, const std::string& value) {
    parser.State().RecordingTime = ParseTime(name, value, true);
}

void SetStartTime(OptionParser& parser, const std::string& name, const std::string& value) {
    parser.State().StartTime = ParseTime(name, value, true);
}

void SetInputOffset(OptionParser& parser, const std::string& name, const std::string& value) {
    parser.State().InputTimestampOffset = ParseTime(name, value, true);
}

// timestamp is read as a date, not a duration. Its microseconds are rounded to whole seconds, half
// away from zero, so 1500000 µs becomes 2.
void SetTimestamp(OptionParser& parser, const std::string& name, const std::string& value) {
    const int64_t microseconds = ParseTime(name, value, false);
    parser.State().RecordingTimestamp = std::llround(static_cast<double>(microseconds) / 1000000.0);
}

// The size is parsed as a 64-bit integer; no range is checked here.
void SetFileSizeLimit(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().FileSizeLimit = ParseInteger64(value);
}

// The value is "index:scale", for example "1:0.5". The index must lie in [0, MaxStreams).
void SetTimestampScale(OptionParser& parser, const std::string& name, const std::string& value) {
    TranscoderState& state = parser.State();
    size_t pos = 0;
    int index = 0;
    if (!ReadNumber(value, pos, index))
        throw FFmpegException("Invalid value \"" + value + "\" for option \"" + name + "\"");
    if (index < 0 || index >= MaxStreams)
        throw FFmpegException("stream index over MAX_STREAMS(" + std::to_string(MaxStreams) + ")");
    // The scale belongs to the input opened next; there is none after the last one.
    if (state.InputFiles.size() >= static_cast<size_t>(MaxInputFiles))
        throw FFmpegException("max input files " + std::to_string(MaxInputFiles) + " reached");
    // Steps over one separator character of any kind; if no scale text follows, ParseFloat gets an
    // empty string.
    if (pos < value.size())
        ++pos;
    const double scale = ParseFloat(value.substr(pos));
    // The row is the number of inputs already added, which is the position the next input will
    // take. With two inputs open, "1:0.5" sets row 2, column 1 to 0.5.
    state.InputTimestampScales[state.InputFiles.size()][index] = scale;
}

// Splits at the first '=', so "title=a=b" stores key "title" and value "a=b". An empty key or an
// empty value is kept as it is.
void AddMetadata(OptionParser& parser, const std::string&, const std::string& value) {
    const size_t equals = value.find('=');
    if (equals == std::string::npos)
        throw FFmpegException("Missing =");
    parser.State().Metadata.push_back({value.substr(0, equals), value.substr(equals + 1)});
}

// Kind is an AVMediaType value and serves as the index into MaxFrames, giving one frame limit per
// media kind.
template <int Kind>
void SetFrameLimit(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().MaxFrames[Kind] = ParseInteger(value);
}

// A limit on the process's processor time would end every task of the process, not only the
// one that asked for it; the recording time ("t") is the task's own limit.
void RefuseTimeLimit(OptionParser&, const std::string&, const std::string&) {
    throw FFmpegException(
        "Option timelimit is not supported: it would limit the whole program; use \"t\" to limit "
        "the recording time");
}

// copyts and xerror ignore their value, so even "0" turns them on, unlike the options that go
// through SwitchValue.
void SetCopyTimestamps(OptionParser& parser, const std::string&, const std::string&) {
    parser.State().CopyTimestamps = true;
}

void SetExitOnError(OptionParser& parser, const std::string&, const std::string&) {
    parser.State().ExitOnError = true;
}

// A "pal-", "ntsc-" or "film-" prefix fixes the norm and is removed, so " pal-dvd " becomes type
// "dvd" with Pal. Without a prefix the norm is Auto and ApplyTarget is given Ntsc as the default.
void SetTarget(OptionParser& parser, const std::string&, const std::string& value) {
    std::string type = TrimText(value);
    TargetNorm norm = TargetNorm::Auto;
    const std::pair<std::string_view, TargetNorm> prefixes[] = {
        {"pal-", TargetNorm::Pal}, {"ntsc-", TargetNorm::Ntsc}, {"film-", TargetNorm::Film}};
    for (const auto& [prefix, prefixNorm] : prefixes) {
        if (type.rfind(prefix, 0) == 0) {
            norm = prefixNorm;
            type = type.substr(prefix.size());
            break;
        }
    }
    parser.ApplyTarget(type, norm, TargetNorm::Ntsc);
}

// Zero is stored as it is; only negative counts fail.
void SetThreads(OptionParser& parser, const std::string& name, const std::string& value) {
    const int count = ParseInteger(value);
    if (count < 0)
        throw FFmpegException("Invalid value \"" + value + "\" for option \"" + name +
                              "\": a thread count is 0 (automatic) or more");
    parser.State().CodecThreads = count;
}

void SetBitrate(OptionParser& parser, const std::string& name, const std::string& value) {
    // The bitrate is stored through GenericOption first; if that returns false, nothing more
    // happens here.
    if (!parser.GenericOption(name, value))
        return;
    // The value is read back as "b" from the codec object of the kind: "ab" is audio, while "b"
    // and "vb" are video. A value under 1000, such as "b=500" meant as 500 kbit/s, logs the
    // warning but is kept.
    const int kind = name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    int64_t bitrate = 0;
    av_opt_get_int(parser.State().Generic.CodecObjects[kind].get(), "b", 0, &bitrate);
    if (bitrate < 1000)
        LogText(llWarning,
                "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
                "kbits/s");
}

// An empty value keeps the earlier rate. Otherwise av_parse_video_rate must accept the text, for
// example a fraction such as "30000/1001".
void SetFrameRate(OptionParser& parser, const std::string&, const std::string& value) {
    if (value.empty())
        return;
    AVRational rate{0, 0};
    if (av_parse_video_rate(&rate, value.c_str()) < 0)
        throw FFmpegException("Incorrect frame rate");
    parser.State().FrameRate = rate;
}

// As with the rate, an empty value changes nothing. "640x480" sets the width and the height
// together.
void SetFrameSize(OptionParser& parser, const std::string&, const std::string& value) {
    if (value.empty())
        return;
    int width = 0;
    int height = 0;
    if (av_parse_video_size(&width, &height, value.c_str()) < 0)
        throw FFmpegException("Incorrect frame size");
    parser.State().FrameWidth = width;
    parser.State().FrameHeight = height;
}

// "W:H" needs the digits to end right at the colon and both sides to be positive: "16:9" gives
// about 1.778, while "16:0" or ":9" leave the ratio at 0 and fail. Without a colon the text is
// read as a decimal, so "abc" gives 0 and fails.
void SetAspect(OptionParser& parser, const std::string&, const std::string& value) {
    if (value.empty())
        return;
    double ratio = 0.0;
    const size_t colon = value.find(':');
    if (colon != std::string::npos) {
        char* end = nullptr;
        const long width = std::strtol(value.c_str(), &end, 10);
        const long height = std::strtol(value.c_str() + colon + 1, nullptr, 10);
        if (end == value.c_str() + colon && width > 0 && height > 0)
            ratio = static_cast<double>(width) / static_cast<double>(height);
    } else {
        ratio = std::strtod(value.c_str(), nullptr);
    }
    // This one test rejects zero, negative, infinite and NaN ratios.
    if (ratio == 0.0 || !std::isfinite(ratio) || ratio < 0.0)
        throw FFmpegException("Incorrect aspect ratio specification.");
    parser.State().FrameAspectRatio = ratio;
}

void SetPixelFormat(OptionParser& parser, const std::string&, const std::string& value) {
    // "list" logs every pixel format name that libavutil knows and changes no setting.
    if (value == "list") {
        for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d;
             d = av_pix_fmt_desc_next(d))
            LogText(llInfo, d->name);
        return;
    }
    const AVPixelFormat format = av_get_pix_fmt(value.c_str());
    if (format == AV_PIX_FMT_NONE)
        throw FFmpegException("Unknown pixel format requested: " + value);
    parser.State().FramePixelFormat = format;
}

constexpr const char* VerticalCropMessage =
    "Vertical crop dimensions are outside the range of the original image.\nRemember to crop "
    "first and scale second.";
constexpr const char* HorizontalCropMessage =
    "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop "
    "first and scale second.";

// A crop band against the current frame size, which it reduces.
void CropBand(int value, int& band, int& size, const char* outsideMessage, const char* label) {
    // A crop of zero or less means no crop and is ignored.
    if (value <= 0)
        return;
    // The band must leave at least one line or column. With a height of 576, croptop 16 leaves
    // 560, and a later cropbottom is checked against 560. While the size is still 0 any positive
    // crop fails, so the crop options work only after "s".
    if (value >= size)
        throw FFmpegException(outsideMessage);
    band = value;
    size -= value;
    Log(llWarning, "Crop%s is deprecated in favor of the crop avfilter", label);
}

// Top and bottom share FrameHeight, and left and right share FrameWidth, so each pair reduces the
// same size in the order the options are given.
void SetCropTop(OptionParser& parser, const std::string&, const std::string& value) {
    TranscoderState& s = parser.State();
    CropBand(ParseInteger(value), s.FrameTopBand, s.FrameHeight, VerticalCropMessage, "Top");
}
void SetCropBottom(OptionParser& parser, const std::string&, const std::string& value) {
    TranscoderState& s = parser.State();
    CropBand(ParseInteger(value), s.FrameBottomBand, s.FrameHeight, VerticalCropMessage, "Bottom");
}
void SetCropLeft(OptionParser& parser, const std::string&, const std::string& value) {
    TranscoderState& s = parser.State();
    CropBand(ParseInteger(value), s.FrameLeftBand, s.FrameWidth, HorizontalCropMessage, "Left");
}
void SetCropRight(OptionParser& parser, const std::string&, const std::string& value) {
    TranscoderState& s = parser.State();
    CropBand(ParseInteger(value), s.FrameRightBand, s.FrameWidth, HorizontalCropMessage, "Right");
}

// Every pad option fails whatever its value, pointing the user to the pad filter.
void RefusePadding(OptionParser&, const std::string&, const std::string&) {
    throw FFmpegException("Please use vfilters=pad");
}

void SetQScale(OptionParser& parser, const std::string&, const std::string& value) {
    const double scale = ParseFloat(value);
    // The negated test also rejects NaN, which fails both comparisons: 0 and 256 fail, while 1 and
    // 255 pass.
    if (!(scale > 0.0 && scale <= 255.0))
        throw FFmpegException("qscale must be > 0.0 and <= 255");
    parser.State().VideoQScale = static_cast<float>(scale);
}

// "copy" asks for the stream to be copied; any other text names the codec.
template <std::string TranscoderState::*Name, bool TranscoderState::*Copy>
void SetCodec(OptionParser& parser, const std::string&, const std::string& value) {
    // "copy" sets only the copy flag and leaves the codec name as it was. Any other text is stored
    // as the name without being checked against the codecs.
    if (value == "copy")
        parser.State().*Copy = true;
    else
        parser.State().*Name = value;
}

void SetPass(OptionParser& parser, const std::string&, const std::string& value) {
    const int pass = ParseInteger(value);
    if (pass != 1 && pass != 2)
        throw FFmpegException("pass number can be only 1 or 2");
    parser.State().Pass = pass;
}

// "passes=2" asks the task for both passes; "passes=1" for one.
void SetPasses(OptionParser& parser, const std::string&, const std::string& value) {
    // passes=2 sets Pass to 2 and BothPasses to true; passes=1 clears both. Either overrides an
    // earlier "pass".
    const int passes = ParseInteger(value);
    if (passes != 1 && passes != 2)
        throw FFmpegException("passes can be only 1 or 2");
    parser.State().Pass = passes == 2 ? 2 : 0;
    parser.State().BothPasses = passes == 2;
}

void SetVideoStats(OptionParser& parser, const std::string&, const std::string&) {
    // The value is ignored. The file name comes from the local clock as HHMMSS, so 14:05:09 gives
    // "vstats_140509.log". Unlike localtime, localtime_r fills the caller's tm rather than a
    // shared static one.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H%M%S", &local);
    // Beside the output rather than beside the program, where the user may not write.
    parser.State().VideoStatsFile = std::string("vstats_") + clock + ".log";
    parser.State().VideoStatsInOutputFolder = true;
}

// A file name given here is used as it is and turns off placing the file beside the output.
void SetVideoStatsFile(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().VideoStatsFile = value;
    parser.State().VideoStatsInOutputFolder = false;
}

void AddVideoHook(OptionParser& parser, const std::string&, const std::string& value) {
    // Arguments are split on '|' when the value contains one and on spaces otherwise, so a path
    // with spaces needs the '|' form.
    const char separator = value.find('|') != std::string::npos ? '|' : ' ';
    std::vector<std::string> args;
    size_t start = 0;
    // start passes value.size() only after the last piece, which ends the loop. Empty pieces from
    // doubled separators are dropped, so "hook.so||-x|1" gives three arguments; at most 254 are
    // kept.
    while (start <= value.size() && args.size() < 254) {
        size_t end = value.find(separator, start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            args.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    // The loader's reason (a folder, a missing entry point) is logged; the error text says it.
    ClearRecentErrorLines();
    if (args.empty() || !parser.Files().AddVideoHook(args))
        throw FFmpegException(WithRecentErrorLines("Failed to add video hook function: " + value));
}

// An empty value keeps the earlier filter chain. vf and vfilters write the same field, so the
// later option wins.
void SetVideoFilters(OptionParser& parser, const std::string&, const std::string& value) {
    if (!value.empty())
        parser.State().VideoFilters = value;
}

void SetHdrChoice(OptionParser& parser, const std::string&, const std::string& value) {
    // Only the exact words "keep" and "sdr" are accepted, in lower case.
    if (value == "keep")
        parser.State().HdrToSdr = false;
    else if (value == "sdr")
        parser.State().HdrToSdr = true;
    else
        throw FFmpegException("Unknown HDR choice \"" + value + "\" (keep or sdr)");
}

void SetIntraMatrix(OptionParser& parser, const std::string&, const std::string& value) {
    // A new matrix replaces the earlier one whole. A parse failure throws before the assignment,
    // so the old matrix stays.
    parser.State().IntraMatrix = ParseMatrix(value);
}

void SetInterMatrix(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().InterMatrix = ParseMatrix(value);
}

// There is one instance per codec tag field. The error names the kind by the option's first
// letter: v is video, a is audio, and anything else is subtitle.
template <uint32_t TranscoderState::*Tag>
void SetTag(OptionParser& parser, const std::string& name, const std::string& value) {
    if (value.size() != 4) {
        const char* kind = name[0] == 'v' ? "video" : name[0] == 'a' ? "audio" : "subtitle";
        throw FFmpegException(std::string(kind) + " tag parameter must be 4 chars");
    }
    parser.State().*Tag = FourCharacterTag(value);
}

// These small templates bind one handler to one TranscoderState field through a member pointer, so
// the table needs no separate function for each field.
template <std::string TranscoderState::*Text>
void SetText(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().*Text = value;
}

template <bool TranscoderState::*Flag>
void SetSwitch(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().*Flag = SwitchValue(value);
}

template <int TranscoderState::*Number>
void SetInteger(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().*Number = ParseInteger(value);
}

template <float TranscoderState::*Number>
void SetFloat(OptionParser& parser, const std::string&, const std::string& value) {
    parser.State().*Number = static_cast<float>(ParseFloat(value));
}

template <AVMediaType Kind>
void NewStream(OptionParser& parser, const std::string&, const std::string&) {
    TranscoderState& state = parser.State();
    // New streams attach to the last output, so at least one output must already exist.
    if (state.OutputFiles.empty())
        throw FFmpegException("At least one output file must be specified");
    // The reset below comes after Files().NewStream, so that call still sees the codec, copy and
    // disable settings given before it, and the next stream of the same kind starts from defaults.
    parser.Files().NewStream(Kind);
    // What was gathered for this stream applies to it only.
    switch (Kind) {
        case AVMEDIA_TYPE_VIDEO:
            state.VideoDisable = false;
            state.VideoCodecName.clear();
            state.VideoStreamCopy = false;
            // Only video also resets its pixel format; no other field of any kind is reset here.
            state.FramePixelFormat = AV_PIX_FMT_NONE;
            break;
        case AVMEDIA_TYPE_AUDIO:
            state.AudioDisable = false;
            state.AudioCodecName.clear();
            state.AudioStreamCopy = false;
            break;
        default:
            state.SubtitleDisable = false;
            state.SubtitleCodecName.clear();
            state.SubtitleStreamCopy = false;
            break;
    }
}

// "0:257" stores id 257 for stream index 0.
void SetStreamId(OptionParser& parser, const std::string& name, const std::string& value) {
    const size_t colon = value.find(':');
    const std::string syntax = "Invalid value \"" + value + "\" for option \"" + name +
                               "\", required syntax is \"index:value\"";
    // There must be text on both sides of the first colon; each side then goes through
    // ParseInteger.
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
        throw FFmpegException(syntax);
    const int index = ParseInteger(value.substr(0, colon));
    const int id = ParseInteger(value.substr(colon + 1));
    if (index < 0 || index >= MaxStreams)
        throw FFmpegException("stream index over MAX_STREAMS(" + std::to_string(MaxStreams) + ")");
    parser.State().StreamIdMap[index] = id;
}

void SetSampleRate(OptionParser& parser, const std::string&, const std::string& value) {
    const int rate = ParseInteger(value);
    // A zero or negative sample rate or channel count is ignored without an error, and the earlier
    // value stays.
    if (rate > 0)
        parser.State().AudioSampleRate = rate;
}

void SetChannels(OptionParser& parser, const std::string&, const std::string& value) {
    const int channels = ParseInteger(value);
    if (channels > 0)
        parser.State().AudioChannels = channels;
}

void SetSampleFormat(OptionParser& parser, const std::string&, const std::string& value) {
    if (value == "list") {
        // "list" logs these five fixed names rather than asking libavutil, and sets nothing.
        for (const char* name : {"u8", "s16", "s32", "flt", "dbl"}) LogText(llInfo, name);
        return;
    }
    const AVSampleFormat format = av_get_sample_fmt(value.c_str());
    if (format == AV_SAMPLE_FMT_NONE)
        throw FFmpegException("Unknown sample format requested: " + value);
    parser.State().AudioSampleFormat = format;
}

template <std::vector<std::string> TranscoderState::*Chain>
void AddBitstreamFilter(OptionParser& parser, const std::string&, const std::string& value) {
    // A value that starts with '=' names no filter and is ignored silently.
    if (!value.empty() && value[0] == '=')
        return;
    // The name ends at the first '=' and anything after it is dropped, so "name=args" keeps only
    // "name". Each option appends one filter, in the order given.
    const std::string filter = value.substr(0, value.find('='));
    if (!av_bsf_get_by_name(filter.c_str()))
        throw FFmpegException("Unknown bitstream filter " + filter);
    (parser.State().*Chain).push_back(filter);
}

void ApplyPresetOption(OptionParser& parser, const std::string& name, const std::string& value) {
    // The option's first letter (a, v, s or f) tells ApplyPreset which codec name the preset is
    // matched against.
    parser.ApplyPreset(name[0], value);
}

using S = TranscoderState;

const std::unordered_map<std::string_view, Handler>& Handlers() {
    // The table is built once, on the first call, and C++11 makes that first initialisation safe
    // across threads. The string_view keys point at string literals, which last for the whole
    // program. Lookup is exact and case-sensitive.
    static const std::unordered_map<std::string_view, Handler> handlers = {
        // Informational options of the command line: nothing to do in a task.
        {"L", LogNothing},
        {"h", LogNothing},
        {"version", LogNothing},
        {"formats", LogNothing},
        {"codecs", LogNothing},
        {"bsfs", LogNothing},
        {"protocols", LogNothing},
        {"filters", LogNothing},
        {"i", LogNothing},
        {"y", LogNothing},
        {"benchmark", LogNothing},
        {"loglevel", SetLogLevelOption},
        // Container and timing
        {"f", SetFormat},
        {"map", AddStreamMap},
        {"map_meta_data", AddMetaDataMap},
        {"t", SetRecordingTime},
        {"ss", SetStartTime},
        {"itsoffset", SetInputOffset},
        {"timestamp", SetTimestamp},
        {"fs", SetFileSizeLimit},
        {"itsscale", SetTimestampScale},
        {"metadata", AddMetadata},
        {"dframes", SetFrameLimit<AVMEDIA_TYPE_DATA>},
        {"vframes", SetFrameLimit<AVMEDIA_TYPE_VIDEO>},
        {"aframes", SetFrameLimit<AVMEDIA_TYPE_AUDIO>},
        {"timelimit", RefuseTimeLimit},
        {"dump", SetSwitch<&S::PacketDump>},
        {"hex", SetSwitch<&S::HexDump>},
        {"re", SetSwitch<&S::ReadAtNativeRate>},
        {"loop_input", SetSwitch<&S::LoopInput>},
        {"shortest", SetSwitch<&S::Shortest>},
        {"intra", SetSwitch<&S::IntraOnly>},
        {"vn", SetSwitch<&S::VideoDisable>},
        {"sameq", SetSwitch<&S::SameQuality>},
        {"deinterlace", SetSwitch<&S::Deinterlace>},
        {"psnr", SetSwitch<&S::DoPsnr>},
        {"qphist", SetSwitch<&S::QpHistogram>},
        {"force_fps", SetSwitch<&S::ForceFps>},
        {"an", SetSwitch<&S::AudioDisable>},
        {"sn", SetSwitch<&S::SubtitleDisable>},
        {"isync", SetSwitch<&S::InputSync>},
        {"loop_output", SetInteger<&S::LoopOutput>},
        {"v", SetInteger<&S::Verbose>},
        {"vsync", SetInteger<&S::VideoSyncMethod>},
        {"async", SetInteger<&S::AudioSyncMethod>},
        {"vglobal", SetInteger<&S::VideoGlobalHeader>},
        {"programid", SetInteger<&S::ProgramId>},
        {"copyinkf", SetInteger<&S::CopyInitialNonKeyFrames>},
        {"vdt", SetInteger<&S::VideoDiscard>},
        {"dc", SetInteger<&S::IntraDcPrecision>},
        {"top", SetInteger<&S::TopFieldFirst>},
        {"me_threshold", SetInteger<&S::MeThreshold>},
        {"vc", SetInteger<&S::VideoChannel>},
        {"vol", SetInteger<&S::AudioVolume>},
        {"adrift_threshold", SetFloat<&S::AudioDriftThreshold>},
        {"dts_delta_threshold", SetFloat<&S::DtsDeltaThreshold>},
        {"aq", SetFloat<&S::AudioQScale>},
        {"muxdelay", SetFloat<&S::MuxMaxDelay>},
        {"muxpreload", SetFloat<&S::MuxPreload>},
        {"copyts", SetCopyTimestamps},
        {"xerror", SetExitOnError},
        {"target", SetTarget},
        {"threads", SetThreads},
        // Video
        {"b", SetBitrate},
        {"vb", SetBitrate},
        {"ab", SetBitrate},
        {"r", SetFrameRate},
        {"s", SetFrameSize},
        {"aspect", SetAspect},
        {"pix_fmt", SetPixelFormat},
        {"croptop", SetCropTop},
        {"cropbottom", SetCropBottom},
        {"cropleft", SetCropLeft},
        {"cropright", SetCropRight},
        {"padtop", RefusePadding},
        {"padbottom", RefusePadding},
        {"padleft", RefusePadding},
        {"padright", RefusePadding},
        {"padcolor", RefusePadding},
        {"qscale", SetQScale},
        {"rc_override", SetText<&S::VideoRcOverride>},
        {"vcodec", SetCodec<&S::VideoCodecName, &S::VideoStreamCopy>},
        {"acodec", SetCodec<&S::AudioCodecName, &S::AudioStreamCopy>},
        {"scodec", SetCodec<&S::SubtitleCodecName, &S::SubtitleStreamCopy>},
        {"pass", SetPass},
        {"passes", SetPasses},
        {"passlogfile", SetText<&S::PassLogFilePrefix>},
        {"vstats", SetVideoStats},
        {"vstats_file", SetVideoStatsFile},
        {"vhook", AddVideoHook},
        {"vfilters", SetVideoFilters},
        {"vf", SetVideoFilters},
        {"hdr", SetHdrChoice},
        {"intra_matrix", SetIntraMatrix},
        {"inter_matrix", SetInterMatrix},
        {"vtag", SetTag<&S::VideoCodecTag>},
        {"atag", SetTag<&S::AudioCodecTag>},
        {"stag", SetTag<&S::SubtitleCodecTag>},
        {"vlang", SetText<&S::VideoLanguage>},
        {"alang", SetText<&S::AudioLanguage>},
        {"slang", SetText<&S::SubtitleLanguage>},
        {"tvstd", SetText<&S::VideoStandard>},
        // Streams of the last output
        {"newvideo", NewStream<AVMEDIA_TYPE_VIDEO>},
        {"newaudio", NewStream<AVMEDIA_TYPE_AUDIO>},
        {"newsubtitle", NewStream<AVMEDIA_TYPE_SUBTITLE>},
        {"streamid", SetStreamId},
        {"ar", SetSampleRate},
        {"ac", SetChannels},
        {"sample_fmt", SetSampleFormat},
        {"absf", AddBitstreamFilter<&S::AudioBitstreamFilters>},
        {"vbsf", AddBitstreamFilter<&S::VideoBitstreamFilters>},
        {"sbsf", AddBitstreamFilter<&S::SubtitleBitstreamFilters>},
        {"burnsub", SetInteger<&S::BurnSubtitleStream>},
        {"apre", ApplyPresetOption},
        {"vpre", ApplyPresetOption},
        {"spre", ApplyPresetOption},
        {"fpre", ApplyPresetOption},
    };
    return handlers;
}

}  // namespace

std::vector<std::string> OptionParser::HandledOptionNames() {
    std::vector<std::string> names;
    // The names come out in the unordered map's order, which is unspecified.
    for (const auto& [name, handler] : Handlers()) names.emplace_back(name);
    return names;
}

// Only references are kept, so the state and the files must outlive the parser.
OptionParser::OptionParser(TranscoderState& state, TranscoderFiles& files)
    : state_(state), files_(files) {}

void OptionParser::SetOption(const std::string& name, const std::string& value) {
    const auto& handlers = Handlers();
    const auto handler = handlers.find(name);
    // A name with a handler never reaches GenericOption. For any other name, GenericOption's
    // result is dropped, so unknown names and rejected values do not throw here.
    if (handler != handlers.end())
        handler->second(*this, name, value);
    else
        GenericOption(name, value);
}

void OptionParser::SetTextOption(const std::string& name, const std::string& value) {
    const auto& handlers = Handlers();
    const auto handler = handlers.find(name);
    if (handler != handlers.end()) {
        handler->second(*this, name, value);
        return;
    }
    // A name that is blank after trimming is skipped silently, before any library lookup.
    if (TrimText(name).empty())
        return;
    switch (SetGeneric(name, value)) {
        case GenericResult::Set:
            return;
        // A known name with a blank value is accepted and does nothing. An unknown name with a
        // blank value falls through to "unknown option".
        case GenericResult::Blank:
            if (KnowsGeneric(name))
                return;
            break;
        case GenericResult::Unknown:
            break;
        case GenericResult::Rejected:
            throw FFmpegException("Invalid value \"" + value + "\" for option \"" + name + "\"");
    }
    throw FFmpegException("unknown option " + name);
}

void OptionParser::ApplyPreset(char kind, const std::string& name) {
    if (name.empty())
        return;
    // An f preset, or any other kind, has no codec, so the preset is looked up with an empty codec
    // name.
    const std::string* codecName = kind == 'v'   ? &state_.VideoCodecName
                                   : kind == 'a' ? &state_.AudioCodecName
                                   : kind == 's' ? &state_.SubtitleCodecName
                                                 : nullptr;
    const std::string codec = codecName ? *codecName : std::string();
    bool fromFile = false;
    const std::string text = PresetText(kind, name, codec, &fromFile);
    // For a libx264 preset, each legacy default is applied only if the video option list does not
    // already hold its current name, so options set before the preset take precedence over these
    // defaults.
    if (IsLibx264Preset(kind, name, codec)) {
        const OptionList& video = state_.Generic.Codec[AVMEDIA_TYPE_VIDEO];
        for (const LegacyDefault& setting : Libx264LegacyDefaults())
            if (!FindListOption(video, setting.CurrentName))
                GenericOption(setting.Name, setting.Value);
    }
    // A file may be anything the user pointed at (a password file, say): its errors name the
    // line by number and never quote it. The built-in texts are ours to quote.
    const auto where = [&](int number, const std::string& line) {
        return fromFile ? " in line " + std::to_string(number) : ": \"" + line + "\"";
    };
    // Every line is counted, blank ones included, so a reported line number matches the line's
    // position in the file.
    int number = 0;
    for (const std::string& untrimmed : SplitLines(NormaliseLineBreaks(text))) {
        ++number;
        const std::string line = TrimText(untrimmed);
        if (line.empty())
            continue;
        const size_t equals = line.find('=');
        const std::string key =
            equals == std::string::npos ? line : TrimText(line.substr(0, equals));
        const std::string value =
            equals == std::string::npos ? "" : TrimText(line.substr(equals + 1));
        // Each non-blank line must be key=value with both sides non-empty after trimming, so "x=",
        // "=1" and a line without '=' all fail.
        if (equals == std::string::npos || key.empty() || value.empty())
            throw FFmpegException(name + ": Invalid syntax" + where(number, line));
        const std::string lowerKey = LowerText(key);
        // Codec keys match in any case and go through SetOption, so "VCODEC=copy" sets the copy
        // flag. Other keys go to GenericOption as written, and a false result ends the preset with
        // an error while the earlier lines stay applied.
        if (lowerKey == "acodec" || lowerKey == "vcodec" || lowerKey == "scodec") {
            SetOption(lowerKey, value);
        } else if (!GenericOption(key, value)) {
            throw FFmpegException(
                name + ": Invalid option or argument" + where(number, line) +
                (fromFile ? std::string() : ", parsed as \"" + key + "\" = \"" + value + "\""));
        }
    }
}

}  // namespace kavel
