/*
 * Turns an input's or output's option record, plus its extended options text, into calls on an
 * OptionParser, then opens the file. For an output, the text is split into OptionLine entries, and
 * a WorkingList collects per-stream defaults and queued per-stream values. The target, the stream
 * defaults, the text lines and the record fields are then applied in that order; TextSettings
 * warns whenever a record field replaces a differing text value. After the output opens,
 * "newaudio"/"newvideo"/"newsubtitle" lines add streams that consume the queued values, and queued
 * values left over are reported. Dates in days since 1899 are also converted to Unix seconds.
 */
#include "engine/options/OptionRecords.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

extern "C" {
#include <libavutil/parseutils.h>
}

#include "engine/base/FFmpegException.h"
#include "engine/options/OptionParser.h"
#include "engine/options/OptionText.h"

namespace kavel {

namespace {

// Days between 30 December 1899 and 1 January 1970.
constexpr double UnixEpochDays = 25569.0;

// Exact, case-sensitive comparison; names reach here already lower-cased by ExtendedOptionLines.
bool Among(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

std::string Decimal(int value) {
    return std::to_string(value);
}

// Lines an input's text never applies: streams and presets belong to outputs.
bool SkippedForInput(const std::string& name) {
    return Among(name,
                 {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"});
}

// Lines of an output's text that the working list or the stream pass apply.
bool SkippedForOutput(const std::string& name) {
    return Among(name, {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters",
                        "vf", "acodec", "vcodec", "scodec", "s"});
}

// The per-stream names WorkingList collects from an output's text. "vfilters" is mapped to "vf"
// before this test, so it need not be listed.
bool Queued(const std::string& name) {
    return Among(name, {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vf"});
}

// %g gives at most six significant digits and no trailing zeros, so 2500000 µs / 1e6 prints as
// "2.5". This is the form a text line would use, which SameValue can compare.
std::string Seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Whether two values of an option mean the same: the same text, the same time for "ss" and
// "t", or the same number.
bool SameValue(const std::string& name, const std::string& a, const std::string& b) {
    // Trimmed first, so "vb= 1000 " and "1000" count as the same text.
    const std::string left = TrimText(a);
    const std::string right = TrimText(b);
    if (left == right)
        return true;
    // av_parse_time in duration mode reads "90", "1:30" and "00:01:30" all as 90000000 µs, so
    // these forms are not reported as different values.
    if (name == "ss" || name == "t") {
        int64_t x = 0, y = 0;
        return av_parse_time(&x, left.c_str(), 1) >= 0 &&
               av_parse_time(&y, right.c_str(), 1) >= 0 && x == y;
    }
    // Numeric compare makes "1000" and "1000.0" equal. Text that is not a plain decimal number,
    // such as a codec name, throws inside ParseFloat and counts as different.
    try {
        return ParseFloat(left) == ParseFloat(right);
    } catch (const FFmpegException&) {
        return false;
    }
}

// owner: "input" or "output"; the text's name=value lost to the record's usedName=used.
std::string OverriddenText(const char* owner, const std::string& name, const std::string& value,
                           const std::string& usedName, const std::string& used) {
    // For example, ("output", "vb", "800", "vb", "1000") yields: option "vb=800" of the options
    // text is not used: the output's own "vb=1000" wins.
    return "option \"" + name + "=" + value + "\" of the options text is not used: the " + owner +
           "'s own \"" + usedName + "=" + used + "\" wins";
}

// What an extended options text set, so that a record field applied after it can say that it
// replaced the text's value: a typed option that silently did nothing would look like one that
// had no effect on the output.
class TextSettings {
public:
    // owner: "input" or "output", whose record it is.
    explicit TextSettings(const char* owner) : owner_(owner) {}

    // Keyed by canonical name, so "b" and "vb" share one slot. A later line of the same name
    // overwrites an earlier one, keeping the last value.
    void Set(const std::string& name, const std::string& value) {
        values_[Canonical(name)] = {name, value};
    }

    // The record applies name=value after the text.
    void Replace(OptionParser& parser, const std::string& name, const std::string& value) {
        // Nothing happens unless the text set this option. The warning appears only when the
        // values differ. The entry is erased either way, so a second Replace of the same name
        // stays silent.
        const auto found = values_.find(Canonical(name));
        if (found == values_.end())
            return;
        if (!SameValue(name, found->second.Value, value))
            parser.Warn(
                OverriddenText(owner_, found->second.Name, found->second.Value, name, value));
        values_.erase(found);
    }

private:
    // Names that set the same thing.
    static std::string Canonical(const std::string& name) {
        // A text line "b=800" is thus reported when the record's VideoBitrate sets "vb", and
        // "vfilters" lines are matched with "vf".
        if (name == "b")
            return "vb";
        if (name == "vfilters")
            return "vf";
        return name;
    }

    // Points at the literal "input" or "output" given to the constructor and is used only in
    // warning texts.
    const char* owner_;
    // Canonical name to the line as written, so the warning can quote the text's own name and
    // value.
    std::map<std::string, OptionLine> values_;
};

// Defaults of the per-stream options of an output and the per-stream values
// queued from its text, consumed by the streams added after it opened.
class WorkingList {
public:
    // The record's fields are the starting defaults. Each queued text line may then fill a default
    // the record left empty.
    WorkingList(const OutputOptions& record, const std::vector<OptionLine>& lines) {
        defaults_ = {{"acodec", record.AudioCodec},    {"vcodec", record.VideoCodec},
                     {"scodec", record.SubtitleCodec}, {"apre", record.AudioPreset},
                     {"vpre", record.VideoPreset},     {"spre", record.SubtitlePreset},
                     {"s", record.FrameSize},          {"vf", record.VideoFilters}};
        for (const OptionLine& line : lines) {
            // "vfilters" is stored as "vf", so both spellings share one default and one queue.
            const std::string name = line.Name == "vfilters" ? "vf" : line.Name;
            // Other option names and blank values are left to the normal text pass.
            if (!Queued(name) || TrimText(line.Value).empty())
                continue;
            // Only the first text value fills an empty default. With VideoCodec empty,
            // "vcodec=libx264" then "vcodec=mpeg4" gives the default libx264.
            if (defaults_[name].empty())
                defaults_[name] = line.Value;
            // Every value is queued, including the one that became the default, so each "newvideo"
            // etc. can take them in order.
            queue_.push_back({name, line.Value});
        }
    }

    // operator[] inserts an empty default for a name not seen yet, so an unknown name yields "".
    const std::string& Default(const std::string& name) { return defaults_[name]; }

    // The text's entries that no stream took and whose value differs from the default used.
    std::vector<OptionLine> Unused() {
        std::vector<OptionLine> unused;
        for (const OptionLine& entry : queue_)
            if (entry.Value != defaults_[entry.Name])
                unused.push_back(entry);
        return unused;
    }

    // The first queued value of name (removed from the queue), else its default.
    std::string Take(const std::string& name) {
        for (auto entry = queue_.begin(); entry != queue_.end(); ++entry) {
            if (entry->Name != name)
                continue;
            std::string value = entry->Value;
            queue_.erase(entry);
            return value;
        }
        return defaults_[name];
    }

private:
    std::map<std::string, std::string> defaults_;
    std::vector<OptionLine> queue_;
};

// Applies a queued or default per-stream option.
void ApplyStreamOption(OptionParser& parser, const std::string& name, const std::string& value) {
    // An empty value means nothing was set, so nothing is applied.
    if (value.empty())
        return;
    // name[0] passes the preset kind: 'a', 'v' or 's'.
    if (name == "apre" || name == "vpre" || name == "spre")
        parser.ApplyPreset(name[0], value);
    else
        parser.SetOption(name, value);
}

// Values other than 1 and 2, negative ones included, map to Auto.
TargetNorm RecordNorm(int norm) {
    if (norm == 1)
        return TargetNorm::Pal;
    if (norm == 2)
        return TargetNorm::Ntsc;
    return TargetNorm::Auto;
}

// Each field tagged by setIf is checked against the text and then applied by name. Fields written
// straight into the state, or applied unconditionally further down, are only checked against the
// text up front.
void ApplyOutputFields(OptionParser& parser, const OutputOptions& r, TextSettings& text) {
    TranscoderState& state = parser.State();
    auto setIf = [&](bool condition, const char* name, const std::string& value) {
        if (condition) {
            text.Replace(parser, name, value);
            parser.SetOption(name, value);
        }
    };
    // Fields stored straight into the option state, and those always applied.
    auto replaced = [&](bool condition, const char* name, const std::string& value) {
        if (condition)
            text.Replace(parser, name, value);
    };
    // MuxDelay 0.7f widens to 0.69999998 and %g prints "0.7", so a text line "muxdelay=0.7" is not
    // reported.
    replaced(r.MuxDelay > 0.0f, "muxdelay", Seconds(r.MuxDelay));
    replaced(r.MuxPreload > 0.0f, "muxpreload", Seconds(r.MuxPreload));
    // Zero is a set volume here; only negative values mean unset.
    replaced(r.AudioVolume >= 0, "vol", Decimal(r.AudioVolume));
    // Checked even when AudioLanguage is empty, so a text line "alang=eng" against an empty field
    // is reported as lost.
    replaced(true, "alang", r.AudioLanguage);
    replaced(true, "async", Decimal(r.AudioSyncMethod));
    replaced(true, "vsync", Decimal(r.VideoSyncMethod));
    replaced(true, "vlang", r.VideoLanguage);
    replaced(true, "slang", r.SubtitleLanguage);
    replaced(true, "isync", r.InputSync ? "1" : "0");
    // Microseconds are shown as seconds: 90000000 gives "90", which matches a text "ss=00:01:30"
    // through av_parse_time.
    replaced(r.StartTime != NoTime, "ss", Seconds(double(r.StartTime) / 1e6));
    replaced(r.Duration != NoTime, "t", Seconds(double(r.Duration) / 1e6));
    setIf(!r.FileFormat.empty(), "f", r.FileFormat);
    setIf(r.PacketSize > 0, "packetsize", Decimal(r.PacketSize));
    setIf(r.MuxRate > 0, "muxrate", Decimal(r.MuxRate));
    // Mux delay and preload go straight into the transcoder state rather than through SetOption.
    if (r.MuxDelay > 0.0f)
        state.MuxMaxDelay = r.MuxDelay;
    if (r.MuxPreload > 0.0f)
        state.MuxPreload = r.MuxPreload;
    setIf(r.DisableAudio, "an", "1");
    if (r.AudioVolume >= 0)
        state.AudioVolume = r.AudioVolume;
    setIf(r.AudioChannels > 0, "ac", Decimal(r.AudioChannels));
    setIf(r.AudioSampleRate > 0, "ar", Decimal(r.AudioSampleRate));
    setIf(r.AudioBitrate > 0, "ab", Decimal(r.AudioBitrate));
    setIf(r.AudioBitrateTolerance > 0, "abt", Decimal(r.AudioBitrateTolerance));
    // Applied unconditionally, as the header marks for the language fields.
    parser.SetOption("alang", r.AudioLanguage);
    state.AudioSyncMethod = r.AudioSyncMethod;
    setIf(!r.AudioTag.empty(), "atag", r.AudioTag);
    setIf(r.DisableVideo, "vn", "1");
    setIf(!r.FrameRate.empty(), "r", r.FrameRate);
    setIf(!r.AspectRatio.empty(), "aspect", r.AspectRatio);
    setIf(r.CropTop > 0, "croptop", Decimal(r.CropTop));
    setIf(r.CropBottom > 0, "cropbottom", Decimal(r.CropBottom));
    setIf(r.CropLeft > 0, "cropleft", Decimal(r.CropLeft));
    setIf(r.CropRight > 0, "cropright", Decimal(r.CropRight));
    setIf(r.GopSize > 0, "g", Decimal(r.GopSize));
    setIf(r.VideoBitrate > 0, "vb", Decimal(r.VideoBitrate));
    setIf(r.VideoMaxRate > 0, "maxrate", Decimal(r.VideoMaxRate));
    setIf(r.VideoMinRate > 0, "minrate", Decimal(r.VideoMinRate));
    setIf(r.VideoBitrateTolerance > 0, "bt", Decimal(r.VideoBitrateTolerance));
    setIf(r.VideoBufSize > 0, "bufsize", Decimal(r.VideoBufSize));
    state.VideoSyncMethod = r.VideoSyncMethod;
    setIf(!r.VideoTag.empty(), "vtag", r.VideoTag);
    parser.SetOption("vlang", r.VideoLanguage);
    setIf(r.DisableSubtitle, "sn", "1");
    parser.SetOption("slang", r.SubtitleLanguage);
    state.InputSync = r.InputSync;
    setIf(r.CopyTimestamps, "copyts", "1");
    // NoTime, the library's "no timestamp" value, leaves the state's start time and recording time
    // as they are.
    if (r.StartTime != NoTime)
        state.StartTime = r.StartTime;
    if (r.Duration != NoTime)
        state.RecordingTime = r.Duration;

    const kavel::StreamInfo& info = r.StreamInfo;
    // A negative Timestamp is unset. 0 asks TimestampSeconds for the current moment.
    if (info.Timestamp >= 0.0)
        state.RecordingTimestamp = TimestampSeconds(info.Timestamp);
    // Entries are appended in the fixed order below, one for each set field; unset fields add
    // none.
    auto metadata = [&](bool condition, const char* key, const std::string& value) {
        if (condition)
            state.Metadata.push_back({key, value});
    };
    metadata(info.Year > 0, "year", Decimal(info.Year));
    metadata(info.Track > 0, "track", Decimal(info.Track));
    metadata(!info.Title.empty(), "title", info.Title);
    metadata(!info.Author.empty(), "author", info.Author);
    metadata(!info.Copyright.empty(), "copyright", info.Copyright);
    metadata(!info.Comment.empty(), "comment", info.Comment);
    metadata(!info.Album.empty(), "album", info.Album);
    metadata(!info.Genre.empty(), "genre", info.Genre);
}

// The streams asked for by the text, each with its own queued settings.
void AddQueuedStreams(OptionParser& parser, const std::vector<OptionLine>& lines,
                      WorkingList& list) {
    // For each stream line, the queued names applied just before that stream is requested.
    static const std::map<std::string, std::vector<std::string>> streamOptions = {
        {"newaudio", {"acodec", "apre"}},
        {"newvideo", {"vcodec", "vpre", "s", "vf"}},
        {"newsubtitle", {"scodec", "spre"}},
    };
    for (const OptionLine& line : lines) {
        const auto names = streamOptions.find(line.Name);
        if (names == streamOptions.end())
            continue;
        // Take consumes one queued value per name, so two "newvideo" lines can get different
        // codecs.
        for (const std::string& name : names->second)
            ApplyStreamOption(parser, name, list.Take(name));
        // "newsubtitle=eng": the new stream's language, for a stream whose input has none.
        if (const std::string language = TrimText(line.Value); !language.empty())
            parser.SetOption(std::string(1, line.Name[3]) + "lang", language);
        // Comes last, after the stream's codec, preset, size, filters and language are in place.
        parser.SetOption(line.Name, line.Value);
    }
}

}  // namespace

void InitInputOptions(InputOptions& record) {
    // Assigning a fresh record resets every field, the strings and StreamInfo included.
    record = InputOptions();
}

void InitOutputOptions(OutputOptions& record) {
    record = OutputOptions();
}

std::vector<OptionLine> ExtendedOptionLines(const std::string& text) {
    // Trimmed before normalising, so leading and trailing blank lines vanish.
    const std::string breaks = NormaliseLineBreaks(TrimText(text));
    // "<CRLF>" lets a whole option list live on one line of a settings file.
    std::string normalised;
    size_t start = 0;
    // Each literal "<CRLF>", matched case-sensitively, becomes a line feed, so
    // "vcodec=libx264<CRLF>s=640x480" gives two lines.
    for (size_t pos = breaks.find("<CRLF>"); pos != std::string::npos;
         pos = breaks.find("<CRLF>", start)) {
        normalised.append(breaks, start, pos - start);
        normalised += '\n';
        // Six is the length of "<CRLF>".
        start = pos + 6;
    }
    // Appends the text after the last marker, or the whole text when there was none.
    normalised.append(breaks, start, std::string::npos);
    std::vector<OptionLine> lines;
    // An empty line between two others gives an entry with an empty name and value.
    for (const std::string& line : SplitLines(normalised)) {
        // Splits at the first '=', so "vf=scale=640:480" gives name "vf" and value
        // "scale=640:480". The name is lower-cased but not trimmed.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            lines.push_back({LowerText(line), ""});
        else
            lines.push_back({LowerText(line.substr(0, equals)), line.substr(equals + 1)});
    }
    return lines;
}

// tm_gmtoff is seconds east of UTC, so UTC+2 gives 7200 / 86400 ≈ 0.0833 days. It is today's
// offset, not the offset in force on the converted date.
double LocalOffsetDays() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<double>(local.tm_gmtoff) / 86400.0;
}

// For example, 25569.5 with offset 1/24 gives (0.5 − 0.041667) × 86400 = 39600 s, i.e. 11:00 UTC
// on 1 January 1970.
int64_t TimestampSeconds(double dateTime, double localOffsetDays) {
    // Exactly 0.0 means now. The current Unix time is turned into local days so the same formula
    // below turns it back.
    if (dateTime == 0.0) {
        // The current moment as a local date-time.
        dateTime =
            static_cast<double>(std::time(nullptr)) / 86400.0 + UnixEpochDays + localOffsetDays;
    }
    // llround rounds to the nearest whole second.
    return std::llround((dateTime - UnixEpochDays - localOffsetDays) * 86400.0);
}

int64_t TimestampSeconds(double dateTime) {
    return TimestampSeconds(dateTime, LocalOffsetDays());
}

void ApplyInputRecord(OptionParser& parser, InputOptions* record, const std::string& fileName) {
    if (record) {
        // The record is changed in place, so the caller sees the file name actually used.
        if (record->FileName.empty())
            record->FileName = fileName;
        TextSettings text("input");
        // Text lines go first so the record's fields, applied afterwards, take precedence.
        for (const OptionLine& line : ExtendedOptionLines(record->ExtOptions))
            if (SkippedForInput(line.Name)) {
                // Output-only lines with no value, such as a bare "newvideo", are dropped without
                // a warning.
                if (!TrimText(line.Value).empty())
                    parser.Warn("option \"" + line.Name + "=" + line.Value +
                                "\" of an input's options text is not used: it is one of an "
                                "output's");
            } else {
                // The parser may throw here for a rejected option. TextSettings only records lines
                // the parser accepted.
                parser.SetTextOption(line.Name, line.Value);
                text.Set(line.Name, line.Value);
            }
        // Each record field first reports a differing text value, then overrides it.
        if (!record->FileFormat.empty()) {
            text.Replace(parser, "f", record->FileFormat);
            parser.SetOption("f", record->FileFormat);
        }
        if (record->StartTime != NoTime) {
            text.Replace(parser, "ss", Seconds(double(record->StartTime) / 1e6));
            // Stored directly in the state rather than passed as "ss" text.
            parser.State().StartTime = record->StartTime;
        }
        if (record->ProgramID >= 0) {
            text.Replace(parser, "programid", Decimal(record->ProgramID));
            parser.SetOption("programid", Decimal(record->ProgramID));
        }
    }
    // The input is opened even when record is null, so a bare file name still works.
    if (!parser.Files().OpenInputFile(fileName))
        throw FFmpegException(parser.Files().ErrorText());
}

// The order is output name, target, stream defaults, text lines, record fields, size and filters,
// open, then queued streams. Each step can override the ones before it.
int ApplyOutputRecord(OptionParser& parser, OutputOptions* record, const std::string& fileName) {
    bool join = false;
    std::vector<OptionLine> lines;
    if (record) {
        if (record->FileName.empty())
            record->FileName = fileName;
        const OutputOptions& r = *record;
        parser.SetOutputName(fileName);
        lines = ExtendedOptionLines(r.ExtOptions);
        WorkingList list(r, lines);

        // TargetType 1 to 3 indexes types[]; any other value applies no target. TargetDefaultNorm
        // 1 is PAL and anything else NTSC.
        if (r.TargetType >= 1 && r.TargetType <= 3) {
            const char* types[] = {"vcd", "svcd", "dvd"};
            parser.ApplyTarget(types[r.TargetType - 1], RecordNorm(r.TargetNorm),
                               r.TargetDefaultNorm == 1 ? TargetNorm::Pal : TargetNorm::Ntsc);
        }
        // Default codecs and presets come before the text lines, so text options can refine what a
        // preset set.
        for (const char* name : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"})
            ApplyStreamOption(parser, name, list.Default(name));
        TextSettings text("output");
        // Lines skipped here are handled by WorkingList and AddQueuedStreams instead.
        for (const OptionLine& line : lines)
            if (!SkippedForOutput(line.Name)) {
                parser.SetTextOption(line.Name, line.Value);
                text.Set(line.Name, line.Value);
            }
        ApplyOutputFields(parser, r, text);
        // Set after the record fields. The value is the record's field, or the first text value
        // when the field is empty.
        parser.SetOption("s", list.Default("s"));
        parser.SetOption("vf", list.Default("vf"));
        if (r.CustomHook)
            parser.Files().EnableCustomHook();
        join = r.Join;

        // A negative index means the open failed.
        const int index = parser.Files().OpenOutputFile(fileName, join);
        if (index < 0) {
            // Resets the whole record, FileName included, before throwing, as the header promises.
            InitOutputOptions(*record);
            throw FFmpegException(parser.Files().ErrorText());
        }
        // Only after the output exists can "newaudio" and similar lines add streams to it.
        AddQueuedStreams(parser, lines, list);
        // Each reported entry is compared with the default it lost to.
        for (const OptionLine& unused : list.Unused())
            parser.Warn(OverriddenText("output", unused.Name, unused.Value, unused.Name,
                                       list.Default(unused.Name)));
        return index;
    }
    // With no record, the output opens without joining.
    const int index = parser.Files().OpenOutputFile(fileName, join);
    if (index < 0)
        throw FFmpegException(parser.Files().ErrorText());
    return index;
}

}  // namespace kavel
