/*
 * Turns the command-line converter's arguments into a CommandLine and builds its usage and version
 * texts. One static table of OptionEntry rows drives both. ParseCommandLine walks the arguments
 * with an ArgumentCursor, matches each option by its exact name and calls that row's handler,
 * which may take the following arguments as its value. UsageText prints the same rows with their
 * value placeholders and help. The handlers come from small factories: some set the action, some
 * store a CommandLine text, and some check a value and write it into the Convert request. When the
 * loop ends, files or a list file given without an action mean Convert.
 */
#include "cli/CommandLine.h"

#include "BuildInfo.h"
#include "engine/base/FFmpegLoader.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <sstream>

namespace kavel {

namespace {

// The arguments still to read, so that a handler can take the values its option needs.
class ArgumentCursor {
public:
    // Keeps a reference, so the argument vector must outlive the cursor. Handlers share this
    // cursor, so a value they take is never seen again as an option or a file.
    explicit ArgumentCursor(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool AtEnd() const { return next_ >= arguments_.size(); }
    // Returns the next argument and moves past it. It does not check the end itself, so every
    // caller tests AtEnd first.
    const std::string& Take() { return arguments_[next_++]; }

private:
    const std::vector<std::string>& arguments_;
    // The index of the next argument to read; it equals the vector's size once all are read.
    std::size_t next_ = 0;
};

using OptionHandler =
    std::function<bool(const std::string& name, ArgumentCursor&, CommandLine&, std::string& error)>;

// One row of the option table. Name is matched exactly against an argument, Value and Help feed
// only the usage text, and Handle does the parsing.
struct OptionEntry {
    const char* Name;
    const char* Value;  // shown in the usage text; nullptr for an option without a value
    const char* Help;
    OptionHandler Handle;
};

// Records action as the run's action. Repeating the same action is accepted, so --help then -h
// both set Help, but --info after --version fails with the combination error.
OptionHandler SetAction(CommandAction action) {
    return [action](const std::string& name, ArgumentCursor&, CommandLine& commandLine,
                    std::string& error) {
        if (commandLine.Action != CommandAction::None && commandLine.Action != action) {
            error = "option " + name + " cannot be combined with another action";
            return false;
        }
        commandLine.Action = action;
        return true;
    };
}

// Stores the next argument, whatever it holds, in a CommandLine text through the member pointer.
// For example, --settings -x stores "-x", because the value is not checked.
OptionHandler TakeValue(std::string CommandLine::*field) {
    return [field](const std::string& name, ArgumentCursor& cursor, CommandLine& commandLine,
                   std::string& error) {
        if (cursor.AtEnd()) {
            error = "option " + name + " needs a value";
            return false;
        }
        commandLine.*field = cursor.Take();
        return true;
    };
}

// The same end check as TakeValue, for handlers that validate the value before storing it. When no
// argument is left, the error names the option.
bool TakeArgument(const std::string& name, ArgumentCursor& cursor, std::string& value,
                  std::string& error) {
    if (cursor.AtEnd()) {
        error = "option " + name + " needs a value";
        return false;
    }
    value = cursor.Take();
    return true;
}

// Accepts only a whole text that is one int. std::stoi throws on no digits or on overflow, and a
// used count short of the size refuses trailing characters. For example, "12" gives 12, while
// "12x" and "" fail. The value is written only on success.
bool ParseInteger(const std::string& text, int* value) {
    int parsed = 0;
    std::size_t used = 0;
    try {
        parsed = std::stoi(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    if (used != text.size())
        return false;
    *value = parsed;
    return true;
}

// "a,b,..." with exactly count integers.
bool ParseIntegerList(const std::string& text, std::size_t count, std::vector<int>* values) {
    std::vector<int> parsed;
    std::stringstream parts(text);
    std::string part;
    // Each comma-separated part must parse on its own, so "1,,2" fails on its empty middle part.
    while (std::getline(parts, part, ',')) {
        int value = 0;
        if (!ParseInteger(part, &value))
            return false;
        parsed.push_back(value);
    }
    // getline yields no part after a final comma, so that case is tested on the text itself:
    // "1,2," gives two parts but is refused when count is 2.
    if (parsed.size() != count || (!text.empty() && text.back() == ','))
        return false;
    *values = parsed;
    return true;
}

// A handler that takes one value, checks it with parse and stores it; error names the value.
OptionHandler TakeChecked(std::function<bool(const std::string&, ConvertRequest&)> parse,
                          const char* expected) {
    // The value is taken from the cursor even when parse refuses it. A parser may already have
    // written its field before refusing, but the returned false ends parsing anyway. The error
    // quotes the value and the expected form, for example: invalid value 'x' for --zoom (expected
    // full, lbox, pan or center).
    return [parse, expected](const std::string& name, ArgumentCursor& cursor,
                             CommandLine& commandLine, std::string& error) {
        std::string value;
        if (!TakeArgument(name, cursor, value, error))
            return false;
        if (!parse(value, commandLine.Convert)) {
            error = "invalid value '" + value + "' for " + name + " (expected " + expected + ")";
            return false;
        }
        return true;
    };
}

// Both bounds are inclusive, so --alpha 255 passes and 256 fails. The optional field is set only
// when the value passes.
OptionHandler TakeInteger(std::optional<int> ConvertRequest::*field, int minimum, int maximum,
                          const char* expected) {
    return TakeChecked(
        [=](const std::string& text, ConvertRequest& request) {
            int value = 0;
            if (!ParseInteger(text, &value) || value < minimum || value > maximum)
                return false;
            request.*field = value;
            return true;
        },
        expected);
}

// Like TakeInteger, but with only a lower bound and a plain int field, so --threads 0 is accepted
// with no upper limit.
OptionHandler TakeCount(int ConvertRequest::*field, int minimum, const char* expected) {
    return TakeChecked(
        [=](const std::string& text, ConvertRequest& request) {
            int value = 0;
            if (!ParseInteger(text, &value) || value < minimum)
                return false;
            request.*field = value;
            return true;
        },
        expected);
}

// Stores the text before testing it, so an empty value is written and then refused.
OptionHandler TakeText(std::string ConvertRequest::*field) {
    return TakeChecked(
        [=](const std::string& text, ConvertRequest& request) {
            request.*field = text;
            return !text.empty();
        },
        "a text");
}

// Two non-negative integers: "10,20" becomes {10, 20}, while "10" or "-1,5" fails.
OptionHandler TakePosition(std::optional<std::vector<int>> ConvertRequest::*field) {
    return TakeChecked(
        [=](const std::string& text, ConvertRequest& request) {
            std::vector<int> values;
            if (!ParseIntegerList(text, 2, &values) || values[0] < 0 || values[1] < 0)
                return false;
            request.*field = values;
            return true;
        },
        "X,Y in pixels");
}

// Takes no value from the cursor. A repeated flag stays true, and no option sets it back to false.
OptionHandler SetFlag(bool ConvertRequest::*field) {
    return [field](const std::string&, ArgumentCursor&, CommandLine& commandLine, std::string&) {
        commandLine.Convert.*field = true;
        return true;
    };
}

// Each use adds its text as more lines of options.
OptionHandler AddOptionLines(std::string ConvertRequest::*field) {
    // Repeated uses are joined by a line break. For example, --ext-options a=1 then --ext-options
    // b=2 gives "a=1\nb=2". An empty value fails.
    return TakeChecked(
        [=](const std::string& text, ConvertRequest& request) {
            std::string& lines = request.*field;
            lines += (lines.empty() ? "" : "\n") + text;
            return !text.empty();
        },
        "name=value lines");
}

// Splits at the first comma, and both halves must be in ParseTimeText's forms. The request's trim
// fields change only when both halves parse.
bool ParseTrim(const std::string& text, ConvertRequest& request) {
    const std::size_t comma = text.find(',');
    int64_t start = 0;
    int64_t length = 0;
    if (comma == std::string::npos || !ParseTimeText(text.substr(0, comma), &start) ||
        !ParseTimeText(text.substr(comma + 1), &length))
        return false;
    request.TrimStart = start;
    request.TrimLength = length;
    return true;
}

bool ParseCrop(const std::string& text, ConvertRequest& request) {
    std::vector<int> values;
    if (!ParseIntegerList(text, 4, &values))
        return false;
    for (int& value : values) {
        if (value < 0)
            return false;
        // Halving and then doubling rounds each margin down to an even number, so 5 becomes 4 and
        // 7 becomes 6. Negatives were already refused above.
        value = value / 2 * 2;  // margins are even, as the crop editor makes them
    }
    request.Crop = values;
    return true;
}

bool ParseZoom(const std::string& text, ConvertRequest& request) {
    // An exact, case-sensitive match against the four modes.
    if (text != "full" && text != "lbox" && text != "pan" && text != "center")
        return false;
    request.Zoom = text;
    return true;
}

bool ParsePriority(const std::string& text, ConvertRequest& request) {
    // Maps each name to the number stored in Priority. Any other text, including another letter
    // case, fails the lookup.
    static const std::map<std::string, int> priorities = {
        {"idle", 0}, {"normal", 1}, {"lower", 2}, {"lowest", 3}};
    const auto found = priorities.find(text);
    if (found == priorities.end())
        return false;
    request.Priority = found->second;
    return true;
}

// "auto" is BatchRun::Automatic (0), which chooses when the run starts.
bool ParseJobs(const std::string& text, ConvertRequest& request) {
    // "auto" stores 0, while a typed number must be at least 1. So "--jobs 0" is refused even
    // though 0 is what auto stores.
    int value = 0;
    if (text == "auto")
        value = 0;
    else if (!ParseInteger(text, &value) || value < 1)
        return false;
    request.Jobs = value;
    return true;
}

bool ParseFontColor(const std::string& text, ConvertRequest& request) {
    // Requires '#' plus six characters that QColor accepts. The length test refuses short forms
    // such as #abc and named colours such as red.
    if (text.size() != 7 || text[0] != '#' ||
        !QColor::isValidColorName(QString::fromStdString(text)))
        return false;
    request.FontColor = text;
    return true;
}

bool ParseProgress(const std::string& text, ConvertRequest& request) {
    // Only the two exact words are accepted; anything else leaves Progress unchanged and fails.
    if (text == "line")
        request.Progress = ProgressOutput::Line;
    else if (text == "json")
        request.Progress = ProgressOutput::Json;
    else
        return false;
    return true;
}

bool ParseFontStyle(const std::string& text, ConvertRequest& request) {
    std::stringstream parts(text);
    std::string part;
    // Each comma-separated word must be one of the four styles. Order and repeats are not checked,
    // and the whole text is stored as given.
    while (std::getline(parts, part, ',')) {
        if (part != "bold" && part != "italic" && part != "underline" && part != "strikeout")
            return false;
    }
    request.FontStyle = text;
    return true;
}

// "2", "spa" or "1,eng": track numbers from 1 and three-letter languages.
bool IsTrackName(const std::string& name) {
    // The limit of eight characters also keeps std::stoi below int overflow for a text made only
    // of digits.
    if (name.empty() || name.size() > 8)
        return false;
    const bool digits = std::all_of(name.begin(), name.end(), ::isdigit);
    const bool letters = std::all_of(name.begin(), name.end(), ::isalpha);
    // All digits with a value of at least 1, or all letters. So "2" and "spa" pass, while "0" and
    // "a1" fail.
    return (digits && std::stoi(name) >= 1) || letters;
}

bool ParseAudioTracks(const std::string& text, ConvertRequest& request) {
    std::vector<std::string> names;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (!IsTrackName(part))
            return false;
        names.push_back(part);
    }
    // An empty text yields no parts and is refused here.
    if (names.empty())
        return false;
    request.AudioTracks = names;
    return true;
}

bool ParseHdr(const std::string& text, ConvertRequest& request) {
    // Only "keep" or "sdr", matched exactly.
    if (text != "keep" && text != "sdr")
        return false;
    request.Hdr = text;
    return true;
}

bool ParseSubtitles(const std::string& text, ConvertRequest& request) {
    // The plain choices clear any track that an earlier --subtitles burn:N set, so the last use on
    // the line wins.
    if (text == "keep" || text == "none" || text == "burn") {
        request.Subtitles = text;
        request.BurnTrack.clear();
        return true;
    }
    // rfind at position 0 tests for the "burn:" prefix. The track is the rest after its five
    // characters, so burn:eng stores "eng" and burn: alone fails.
    if (text.rfind("burn:", 0) != 0 || !IsTrackName(text.substr(5)))
        return false;
    request.Subtitles = "burn";
    request.BurnTrack = text.substr(5);
    return true;
}

const std::vector<OptionEntry>& OptionTable() {
    // Built once, on the first call. The rows' order is the usage text's order, and lookup takes
    // the first row whose name matches.
    static const std::vector<OptionEntry> table = {
        {"--info", nullptr, "describe each FILE: container, programs, streams and metadata",
         SetAction(CommandAction::Info)},
        {"--list-profiles", nullptr, "list the profiles: code, family, name and file extension",
         SetAction(CommandAction::ListProfiles)},
        {"--help", nullptr, "show this text", SetAction(CommandAction::Help)},
        {"-h", nullptr, "show this text", SetAction(CommandAction::Help)},
        {"--version", nullptr, "show the version and the FFmpeg libraries' versions",
         SetAction(CommandAction::Version)},
        {"--settings", "FILE", "use FILE as the settings file",
         TakeValue(&CommandLine::SettingsFile)},
        {"--loglevel", "LEVEL",
         "show engine and library messages up to LEVEL (quiet, panic, fatal, error, warning, "
         "info, verbose, debug)",
         TakeValue(&CommandLine::LogLevel)},
        {"--list", "FILE",
         "convert the checked rows of a list the window kept (its list.json), with their edits",
         TakeText(&ConvertRequest::ListFile)},
        {"--profile", "CODE|NAME",
         "convert with this profile (see --list-profiles); default: "
         "the current profile of the settings file",
         TakeText(&ConvertRequest::Profile)},
        {"--output-dir", "DIR",
         "write the converted files into DIR (default: the settings' "
         "output folder)",
         TakeText(&ConvertRequest::OutputDir)},
        {"--trim", "START,LENGTH",
         "convert only LENGTH from START (seconds or HH:MM:SS.mmm; "
         "LENGTH 0: to the end)",
         TakeChecked(ParseTrim, "START,LENGTH")},
        {"--crop", "T,L,B,R", "remove these margins (pixels) from the top, left, bottom, right",
         TakeChecked(ParseCrop, "TOP,LEFT,BOTTOM,RIGHT")},
        {"--zoom", "MODE", "fit the picture: full, lbox (letterbox), pan (pan and scan), center",
         TakeChecked(ParseZoom, "full, lbox, pan or center")},
        {"--priority", "LEVEL", "conversion priority: idle, normal, lower, lowest",
         TakeChecked(ParsePriority, "idle, normal, lower or lowest")},
        {"--threads", "N",
         "threads per file for the codecs and the effects; 0 (default) uses all cores",
         TakeCount(&ConvertRequest::Threads, 0, "a number of 0 or more")},
        {"--jobs", "N|auto",
         "files converted at the same time; auto (default) keeps every processor busy within "
         "the memory",
         TakeChecked(ParseJobs, "auto or a number of 1 or more")},
        {"--progress", "line|json",
         "line (default): a live line, or a line per percent off a terminal; json: JSON lines",
         TakeChecked(ParseProgress, "line or json")},
        {"--yes", nullptr, "answer every question with yes", SetFlag(&ConvertRequest::Yes)},
        {"--open-folder", nullptr, "open the output folder when every file converted",
         SetFlag(&ConvertRequest::OpenFolder)},
        {"--no-inhibit", nullptr,
         "let the computer sleep while the files convert (by default logind is asked to keep it "
         "awake until the last file ends)",
         SetFlag(&ConvertRequest::NoInhibit)},
        {"--brightness", "N", "brightness 0..512 (256 unchanged)",
         TakeInteger(&ConvertRequest::Brightness, 0, 512, "0..512")},
        {"--contrast", "N", "contrast -100..100 (0 unchanged)",
         TakeInteger(&ConvertRequest::Contrast, -100, 100, "-100..100")},
        {"--saturation", "N", "saturation 0..512 (256 unchanged)",
         TakeInteger(&ConvertRequest::Saturation, 0, 512, "0..512")},
        {"--exposure", "N", "exposure -255..512 (0 unchanged)",
         TakeInteger(&ConvertRequest::Exposure, -255, 512, "-255..512")},
        {"--text", "TEXT", "draw TEXT into every picture", TakeText(&ConvertRequest::Text)},
        {"--font", "NAME", "font of the text", TakeText(&ConvertRequest::FontName)},
        {"--font-size", "N", "font size in points",
         TakeInteger(&ConvertRequest::FontSize, 1, 500, "1..500")},
        {"--font-color", "#RRGGBB", "colour of the text", TakeChecked(ParseFontColor, "#RRGGBB")},
        {"--font-style", "LIST", "bold,italic,underline,strikeout in any combination",
         TakeChecked(ParseFontStyle, "bold, italic, underline, strikeout")},
        {"--text-pos", "X,Y", "top left corner of the text in pixels",
         TakePosition(&ConvertRequest::TextPos)},
        {"--image", "FILE", "blend this picture (BMP, PNG with its alpha, JPEG) into every picture",
         TakeText(&ConvertRequest::Image)},
        {"--image-pos", "X,Y", "top left corner of the picture in pixels",
         TakePosition(&ConvertRequest::ImagePos)},
        {"--alpha", "N", "opacity of the picture 0..255 (style 1)",
         TakeInteger(&ConvertRequest::Alpha, 0, 255, "0..255")},
        {"--style", "1|2", "blending of the picture: 1 alpha, 2 multiply",
         TakeInteger(&ConvertRequest::Style, 1, 2, "1 or 2")},
        {"--process-text", nullptr, "the colour effects also act on the text",
         SetFlag(&ConvertRequest::ProcessText)},
        {"--process-image", nullptr, "the colour effects also act on the picture",
         SetFlag(&ConvertRequest::ProcessImage)},
        {"--join", nullptr,
         "write all files, one after another, into one output named after the first",
         SetFlag(&ConvertRequest::Join)},
        {"--two-pass", nullptr,
         "convert each file twice: a first pass measures, the second meets the bit rate better",
         SetFlag(&ConvertRequest::TwoPass)},
        {"--audio-track", "N|LANG[,N|LANG...]",
         "audio tracks to write: numbers from 1 as --info lists them, or languages (the first "
         "track in each); default: the track the file marks as default",
         TakeChecked(ParseAudioTracks, "track numbers or languages, comma separated")},
        {"--subtitles", "keep|burn[:N|LANG]|none",
         "keep the subtitle tracks as soft subtitles, burn one into the pictures, or write none",
         TakeChecked(ParseSubtitles, "keep, burn, burn:N, burn:LANG or none")},
        {"--quality", "N",
         "constant quality (the encoder's rate factor, 18 archive .. 28 small) instead of the "
         "profile's bit rate, for H.264, HEVC, VP9 and AV1 profiles",
         TakeInteger(&ConvertRequest::Quality, 0, 63, "0..63")},
        {"--hdr", "keep|sdr",
         "an HDR source (HLG or PQ) with today's HEVC, VP9 and AV1 profiles: keep it in 10 "
         "bits, or convert it to 8-bit SDR (BT.709); other profiles always convert; default: "
         "the profile's choice",
         TakeChecked(ParseHdr, "keep or sdr")},
        {"--ext-options", "TEXT", "engine options for every output (see below)",
         AddOptionLines(&ConvertRequest::ExtOptions)},
        {"--input-options", "TEXT", "engine options for every input (see below)",
         AddOptionLines(&ConvertRequest::InputOptions)},
    };
    return table;
}

// What each exit status means, as main and the commands return them. A signal is caught only
// while files are probed and converted (CancelSignals in ConvertCommand.cpp).
std::string ExitStatusText() {
    return "\n"
           "Exit status:\n"
           "  0  every file converted (with --info: every file described; --help, --version\n"
           "     and --list-profiles too)\n"
           "  1  some file failed, was skipped or was not converted, or the run was stopped\n"
           "     by Ctrl-C, SIGTERM, SIGHUP or a closed output (the summary says which);\n"
           "     also: no profile catalog, the libraries or the settings file failing\n"
           "  2  a usage error: an unknown option, a missing or wrong value, no FILE, an\n"
           "     unknown profile or log level\n"
           "A signal that comes while no file is probed or converted (before that, or once\n"
           "the summary is written) ends the program at once, which a shell shows as 128 plus\n"
           "its number: 130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP.\n";
}

}  // namespace

// Reads the arguments left to right, with options and files mixed in any order. On the first error
// it returns false with error set, leaving commandLine partly filled.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error) {
    ArgumentCursor cursor(arguments);
    bool optionsEnded = false;
    while (!cursor.AtEnd()) {
        const std::string& argument = cursor.Take();
        // Everything after "--" is a file, and so is a lone "-" or any text that does not start
        // with '-'. For example, "a.mp4 -- --info" gives two files and no Info action.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            commandLine.Files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionEntry* entry = nullptr;
        // A linear search by exact name, with no prefixes or name=value forms, so --zoom=full is
        // an unknown option.
        for (const OptionEntry& candidate : OptionTable()) {
            if (argument == candidate.Name) {
                entry = &candidate;
                break;
            }
        }
        if (!entry) {
            error = "unknown option " + argument;
            return false;
        }
        // The handler may take following arguments through the shared cursor, and those are
        // skipped by this loop.
        if (!entry->Handle(argument, cursor, commandLine, error)) {
            return false;
        }
    }
    // With no explicit action, files or a list file mean Convert. With neither, the action stays
    // None.
    if (commandLine.Action == CommandAction::None &&
        (!commandLine.Files.empty() || !commandLine.Convert.ListFile.empty()))
        commandLine.Action = CommandAction::Convert;
    // Copied after the loop, so the request gets every file and the settings file wherever they
    // appeared on the line.
    commandLine.Convert.Files = commandLine.Files;
    commandLine.Convert.SettingsFile = commandLine.SettingsFile;
    return true;
}

std::string UsageText() {
    std::string text =
        "Usage: kavel-convert [options] FILE...   convert the files\n"
        "       kavel-convert --info FILE...      describe the files\n"
        "       kavel-convert --list FILE         convert a list kept by the window\n"
        "       kavel-convert --list-profiles\n"
        "       kavel-convert --help | --version\n"
        "\n"
        "Options:\n";
    for (const OptionEntry& entry : OptionTable()) {
        std::string name = entry.Name;
        if (entry.Value) {
            name += std::string(" ") + entry.Value;
        }
        // Pads the option column to 24 characters, or to two spaces past a longer name. For
        // example, "--font-color #RRGGBB" (20 characters) becomes 24, and a 30-character name
        // becomes 32.
        name.resize(std::max<std::size_t>(name.size() + 2, 24), ' ');
        text += "  " + name + entry.Help + "\n";
    }
    text +=
        "\n"
        "--ext-options and --input-options reach every option of the engine without a flag of its\n"
        "own: one option a line, as name=value, lines apart by a line break or \"<CRLF>\"; the\n"
        "options may be given more than once. For example:\n"
        "  kavel-convert --ext-options \"vbsf=dump_extra<CRLF>psnr=1\" --input-options "
        "\"itsoffset=2\" "
        "FILE\n"
        "\n"
        "A video hook module (--ext-options \"vhook=MODULE.so ARGS\") runs inside kavel-convert\n"
        "itself, not in a process of its own: a module that crashes ends the program at once, and\n"
        "the files after it are not converted. Give only modules you trust. The next run removes\n"
        "what the ended one left: its unfinished output and its pass-log folder.\n";
    text += ExitStatusText();
    return text;
}

std::string VersionText() {
    std::string text = std::string("kavel-convert ") + build::PackageVersion + "\n" +
                       "Licence: " + build::Licence + "\n";
    // The FFmpeg release and the libraries' versions come from RunningFFmpegRelease and
    // RunningLibraryReleases, one line per library with a "lib" prefix.
    text += "Running with FFmpeg " + RunningFFmpegRelease() + ":\n";
    for (const LibraryRelease& library : RunningLibraryReleases())
        text += "  lib" + library.Name + " " + library.Version + "\n";
    return text;
}

}  // namespace kavel
