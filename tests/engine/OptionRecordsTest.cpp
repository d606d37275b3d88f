/*
 * Tests the record layer that feeds an OptionParser. ExtendedOptionLines splits an options text
 * into name/value lines. ApplyInputRecord and ApplyOutputRecord run a record's options text and
 * its fields through the parser and then open the file through the fake file layer.
 * TimestampSeconds turns a day-count date-time into Unix seconds. The tests pin down which of a
 * text option and a record field wins, which replaced text options are named in warnings, which
 * errors stop before a file opens, and how the record is reset when opening fails.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "engine/OptionTestSupport.h"
#include "engine/base/FFmpegException.h"
#include "engine/options/OptionRecords.h"

namespace kavel::testing {
namespace {

// Runs the output record and returns the FFmpegException message, or "" when nothing was thrown.
std::string OutputError(OptionParser& parser, OutputOptions& record) {
    try {
        ApplyOutputRecord(parser, &record, "out.mp4");
    } catch (const FFmpegException& error) {
        return error.what();
    }
    return "";
}

// Names are trimmed and lowercased ("  VCodec" becomes "vcodec"). Values keep everything after the
// first '=', spaces included (" 128 "). Lines may end in \r\n, \r, \n or the literal text
// "<CRLF>", blank lines are dropped, and a name without '=' gets an empty value.
TEST(OptionRecordsTest, ExtendedTextLines) {
    const std::vector<OptionLine> lines =
        ExtendedOptionLines("  VCodec=mpeg4\r\nmetadata=title=a=b<CRLF>an\rAB= 128 \ng=1\n\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].Name, "vcodec");
    EXPECT_EQ(lines[0].Value, "mpeg4");
    EXPECT_EQ(lines[1].Name, "metadata");
    EXPECT_EQ(lines[1].Value, "title=a=b");
    EXPECT_EQ(lines[2].Name, "an");
    EXPECT_EQ(lines[2].Value, "");
    EXPECT_EQ(lines[3].Name, "ab");
    EXPECT_EQ(lines[3].Value, " 128 ");
}

// A record used once and initialised again asks for nothing: applied, it leaves the transcoder
// as a fresh record does, whatever the earlier use had set.
TEST_F(OptionTest, InitialisedRecordsAskForNothing) {
    // The fields are given non-default values and then reinitialised. The result is compared with
    // a fresh parser applying a default-constructed record, so anything left over from the earlier
    // values would show up as a difference.
    OutputOptions output;
    output.AudioVolume = 100;
    output.MuxDelay = 0.5f;
    output.Duration = 3000000;
    output.VideoSyncMethod = 2;
    output.TargetType = 3;
    output.TargetDefaultNorm = 0;
    output.VideoBitrate = 800000;
    output.StreamInfo.Timestamp = 25569.0;
    output.StreamInfo.Title = "x";
    InitOutputOptions(output);
    ApplyOutputRecord(Parser, &output, "out.mp4");

    // The reference run: a new state, file layer and parser, with an untouched record.
    TranscoderState fresh;
    FakeFiles freshFiles(fresh);
    OptionParser freshParser(fresh, freshFiles);
    OutputOptions plain;
    ApplyOutputRecord(freshParser, &plain, "out.mp4");

    EXPECT_EQ(State.AudioVolume, fresh.AudioVolume);
    EXPECT_EQ(State.MuxMaxDelay, fresh.MuxMaxDelay);
    EXPECT_EQ(State.RecordingTime, fresh.RecordingTime);
    EXPECT_EQ(State.VideoSyncMethod, fresh.VideoSyncMethod);
    EXPECT_EQ(State.FrameHeight, fresh.FrameHeight);
    EXPECT_EQ(State.RecordingTimestamp, fresh.RecordingTimestamp);
    EXPECT_EQ(State.Metadata.size(), fresh.Metadata.size());
    EXPECT_EQ(CodecOption(AVMEDIA_TYPE_VIDEO, "b"), nullptr);
    ASSERT_EQ(Files.Outputs.size(), 1u);
    EXPECT_EQ(Files.Outputs[0].VideoCodec, freshFiles.Outputs.at(0).VideoCodec);

    // The same check for an input record: after InitInputOptions, the program id and start time
    // leave the state at a default TranscoderState's values.
    InputOptions input;
    input.ProgramID = 3;
    input.StartTime = 1500000;
    InitInputOptions(input);
    TranscoderState inputState;
    FakeFiles inputFiles(inputState);
    OptionParser inputParser(inputState, inputFiles);
    ApplyInputRecord(inputParser, &input, "in.avi");
    const TranscoderState untouched;
    EXPECT_EQ(inputState.ProgramId, untouched.ProgramId);
    EXPECT_EQ(inputState.StartTime, untouched.StartTime);
}

TEST(OptionRecordsTest, TimestampConversion) {
    EXPECT_EQ(TimestampSeconds(25569.0, 0.0), 0);
    // Noon local time at UTC+2 on 1 January 1970 is 10:00 UTC.
    EXPECT_EQ(TimestampSeconds(25569.5, 2.0 / 24.0), 10 * 3600);
    // 2009-06-15 12:30:00 local at UTC-5 (a date-time of 39979.520833...).
    EXPECT_EQ(TimestampSeconds(39979.0 + 12.5 / 24.0, -5.0 / 24.0), 1245087000);
    // The clock is read before the calls, and the 2-second tolerance covers a tick between the two
    // readings.
    const int64_t now = std::time(nullptr);
    EXPECT_NEAR(static_cast<double>(TimestampSeconds(0.0, 1.0 / 24.0)), static_cast<double>(now),
                2.0);
    EXPECT_NEAR(static_cast<double>(TimestampSeconds(0.0)), static_cast<double>(now), 2.0);
}

// The options text runs before the fields, so the field's "avi" replaces the text's f=mp4. The
// text's vcodec forces a decoder, while vf and newvideo are output options that have no effect on
// an input. FileName is set to the name passed in.
TEST_F(OptionTest, InputRecordAppliesInOrderAndOpens) {
    InputOptions record;
    record.FileFormat = "avi";
    record.StartTime = 1500000;
    record.ProgramID = 2;
    record.ExtOptions = "vcodec=h264\nvf=crop=10:10\nnewvideo=\nvpre=fast\nf=mp4";
    ApplyInputRecord(Parser, &record, "in.avi");
    EXPECT_EQ(record.FileName, "in.avi");
    ASSERT_EQ(Files.InputNames, std::vector<std::string>{"in.avi"});
    EXPECT_EQ(Files.InputFormats[0], "avi");  // the field comes after the text
    EXPECT_EQ(State.StartTime, 1500000);
    EXPECT_EQ(State.ProgramId, 2);
    EXPECT_EQ(State.VideoCodecName, "h264");  // a forced decoder
    EXPECT_TRUE(State.VideoFilters.empty());  // "vf" means nothing for an input
    EXPECT_TRUE(Files.Streams.empty());
}

// When opening fails, the file layer's message is thrown and the record keeps its earlier
// FileName. The null-record call still tries to open, and InputError is still set, so it throws
// too.
TEST_F(OptionTest, InputThatDoesNotOpen) {
    Files.InputError = "in.avi: No such file or directory";
    InputOptions record;
    record.FileName = "kept.avi";
    try {
        ApplyInputRecord(Parser, &record, "in.avi");
        FAIL() << "no error";
    } catch (const FFmpegException& error) {
        EXPECT_STREQ(error.what(), "in.avi: No such file or directory");
    }
    EXPECT_EQ(record.FileName, "kept.avi");
    EXPECT_THROW(ApplyInputRecord(Parser, nullptr, "in.avi"), FFmpegException);
}

// A default record only repeats the transcoder's defaults: a zero timestamp, no metadata, no
// generic options, one output without Join, and the custom hook off. FileName becomes the output's
// name.
TEST_F(OptionTest, DefaultRecordOnlyRepeatsTheTranscoderDefaults) {
    OutputOptions record;
    ApplyOutputRecord(Parser, &record, "out.mp4");
    const TranscoderState fresh;
    EXPECT_EQ(State.AudioSyncMethod, fresh.AudioSyncMethod);
    EXPECT_EQ(State.VideoSyncMethod, fresh.VideoSyncMethod);
    EXPECT_EQ(State.InputSync, fresh.InputSync);
    EXPECT_EQ(State.AudioVolume, fresh.AudioVolume);
    EXPECT_EQ(State.RecordingTime, fresh.RecordingTime);
    EXPECT_EQ(State.RecordingTimestamp, 0);
    EXPECT_TRUE(State.Metadata.empty());
    EXPECT_TRUE(State.Generic.SetNames.empty());
    ASSERT_EQ(Files.Outputs.size(), 1u);
    EXPECT_FALSE(Files.Outputs[0].Join);
    EXPECT_FALSE(Files.CustomHookEnabled);
    EXPECT_EQ(record.FileName, "out.mp4");
}

// A vcodec in the text becomes the output's default video codec and also serves the stream that
// newvideo adds.
TEST_F(OptionTest, TextCodecBecomesTheDefaultAndServesTheAddedStream) {
    OutputOptions record;
    record.ExtOptions = "vcodec=mpeg4\nnewvideo=";
    ApplyOutputRecord(Parser, &record, "out.mkv");
    EXPECT_EQ(Files.Outputs.at(0).VideoCodec, "mpeg4");
    ASSERT_EQ(Files.Streams.size(), 1u);
    EXPECT_EQ(Files.Streams[0].Kind, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(Files.Streams[0].Codec, "mpeg4");
}

// The AudioCodec field sets the output default. Each acodec in the text is queued for the next
// added stream in order (mp2, then ac3), and the third newaudio finds the queue empty and falls
// back to "aac".
TEST_F(OptionTest, FieldCodecWinsAndTheTextServesLaterStreams) {
    OutputOptions record;
    record.AudioCodec = "aac";
    record.ExtOptions = "acodec=mp2\nnewaudio=\nacodec=ac3\nnewaudio=\nnewaudio=";
    ApplyOutputRecord(Parser, &record, "out.mkv");
    EXPECT_EQ(Files.Outputs.at(0).AudioCodec, "aac");
    ASSERT_EQ(Files.Streams.size(), 3u);
    EXPECT_EQ(Files.Streams[0].Codec, "mp2");
    EXPECT_EQ(Files.Streams[1].Codec, "ac3");
    EXPECT_EQ(Files.Streams[2].Codec, "aac");  // queue empty: the default again
}

// The FrameSize field sets the state's 320 width. The text's s=176x144 is queued for the first
// added stream only, so the second stream gets 320 again.
TEST_F(OptionTest, AddedVideoStreamTakesItsQueuedSize) {
    OutputOptions record;
    record.FrameSize = "320x240";
    record.ExtOptions = "s=176x144\nnewvideo=\nnewvideo=";
    ApplyOutputRecord(Parser, &record, "out.mkv");
    EXPECT_EQ(State.FrameWidth, 320);  // "s" for the first streams comes from the field
    ASSERT_EQ(Files.Streams.size(), 2u);
    EXPECT_EQ(Files.Streams[0].FrameWidth, 176);
    EXPECT_EQ(Files.Streams[1].FrameWidth, 320);
}

// These fields are always applied after the text, so their defaults (async 0, vsync -1, no
// language, isync off) replace the text's values. "g" is not a record field, so the text's value
// stays.
TEST_F(OptionTest, AlwaysCopiedFieldsOverrideTheText) {
    OutputOptions record;
    record.ExtOptions = "async=1\nvsync=2\nalang=fre\nisync=1\ng=50";
    ApplyOutputRecord(Parser, &record, "out.mp4");
    EXPECT_EQ(State.AudioSyncMethod, 0);
    EXPECT_EQ(State.VideoSyncMethod, -1);
    EXPECT_EQ(State.AudioLanguage, "");
    EXPECT_FALSE(State.InputSync);
    EXPECT_EQ(*CodecOption(AVMEDIA_TYPE_VIDEO, "g"), "50");  // not a record field: stays
}

// A line of an options text is taken by some stage or fails the output with its reason: a
// typed option that silently does nothing looks like one that had no effect. Legacy names are
// still translated or skipped, and a known name with a blank value still does nothing.
TEST_F(OptionTest, TextLinesThatNoStageTakesFailTheOutput) {
    // Each case runs on a new state, once as an output and once as an input. Only the "unknown
    // option" errors are compared for the input, because the other lines in these cases are
    // checked for outputs only.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"foo=bar", "unknown option foo"},
        {"foo", "unknown option foo"},
        {"g=abc", "Invalid value \"abc\" for option \"g\""},
        {"g=50", ""},
        {"g=", ""},
        {"psnr=1", ""},                            // the engine's own
        {"wpredp=2", ""},                          // a legacy name, translated
        {"deblockalpha=1", ""},                    // a legacy name without successor, skipped
        {"movflags=+faststart", ""},               // the muxer the file's name picks
        {"newvideo=\nvcodec=mpeg4\nvf=null", ""},  // queued for the streams
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TranscoderState state;
        FakeFiles files(state);
        OptionParser parser(state, files);
        OutputOptions record;
        record.ExtOptions = c.text;
        EXPECT_EQ(OutputError(parser, record), c.error);

        TranscoderState inputState;
        FakeFiles inputFiles(inputState);
        OptionParser inputParser(inputState, inputFiles);
        InputOptions input;
        input.ExtOptions = c.text;
        std::string inputError;
        try {
            ApplyInputRecord(inputParser, &input, "in.mp4");
        } catch (const FFmpegException& error) {
            inputError = error.what();
        }
        // find(...) == 0 tests that the expected error starts with "unknown".
        if (std::string(c.error).find("unknown") == 0) {
            EXPECT_EQ(inputError, c.error);
        }
    }
}

// An option of the text that the record's own setting replaces is named in a warning saying
// which value is used; one the record leaves alone, or sets to the same value, is not.
TEST_F(OptionTest, TextOptionsTheRecordReplacesAreNamed) {
    // The record sets format, codec, size, filter, bitrate and rate fields. A text option that one
    // of these replaces is named together with the value that wins; b=300000 is reported against
    // the field's "vb". A text option with the same value, or one that no field sets, is not
    // named.
    const struct {
        const char* text;
        const char* warning;
    } cases[] = {
        {"f=nonexistent",
         "option \"f=nonexistent\" of the options text is not used: the output's own \"f=mp4\" "
         "wins"},
        {"vcodec=nonexistent",
         "option \"vcodec=nonexistent\" of the options text is not used: the output's own "
         "\"vcodec=mpeg4\" wins"},
        {"s=99999x99999",
         "option \"s=99999x99999\" of the options text is not used: the output's own "
         "\"s=320x240\" wins"},
        {"vf=hflip",
         "option \"vf=hflip\" of the options text is not used: the output's own \"vf=vflip\" "
         "wins"},
        {"b=300000",
         "option \"b=300000\" of the options text is not used: the output's own \"vb=800000\" "
         "wins"},
        {"vsync=2",
         "option \"vsync=2\" of the options text is not used: the output's own \"vsync=-1\" "
         "wins"},
        {"r=25", ""},  // the same value
        {"g=50", ""},  // no field of the record sets it
        {"vcodec=mpeg4", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TranscoderState state;
        FakeFiles files(state);
        OptionParser parser(state, files);
        OutputOptions record;
        record.FileFormat = "mp4";
        record.VideoCodec = "mpeg4";
        record.FrameSize = "320x240";
        record.VideoFilters = "vflip";
        record.VideoBitrate = 800000;
        record.FrameRate = "25";
        record.ExtOptions = c.text;
        ApplyOutputRecord(parser, &record, "out.mp4");
        const std::vector<std::string> expected =
            *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
        // Warnings() returns what this parser gathered while the record was applied, in order.
        EXPECT_EQ(parser.Warnings(), expected);
    }

    // On an input the output-only vf is reported first. The text's f is then reported as replaced
    // by the input's own "avi".
    InputOptions input;
    input.FileFormat = "avi";
    input.ExtOptions = "f=matroska\nvf=hflip";
    ApplyInputRecord(Parser, &input, "in.avi");
    EXPECT_EQ(Parser.Warnings(),
              (std::vector<std::string>{
                  "option \"vf=hflip\" of an input's options text is not used: it is one of an "
                  "output's",
                  "option \"f=matroska\" of the options text is not used: the input's own "
                  "\"f=avi\" wins"}));
}

// A volume of 0 counts as a set value and is applied. The default of -1 sets nothing, so the
// text's vol=512 stands.
TEST_F(OptionTest, AudioVolumeZeroIsApplied) {
    OutputOptions silent;
    silent.AudioVolume = 0;
    ApplyOutputRecord(Parser, &silent, "a.mp4");
    EXPECT_EQ(State.AudioVolume, 0);

    TranscoderState other;
    FakeFiles files(other);
    OptionParser parser(other, files);
    OutputOptions unset;
    unset.ExtOptions = "vol=512";
    ApplyOutputRecord(parser, &unset, "b.mp4");
    EXPECT_EQ(other.AudioVolume, 512);  // -1 applies nothing
}

// A null input record opens a 160x120 input, so CropTop 120 takes the whole height. The error is
// raised before any output is added. In the second run, CropLeft 10 crops the input picture and
// FrameSize then sets the width to 320.
TEST_F(OptionTest, CropBeyondTheInputHeightFails) {
    ApplyInputRecord(Parser, nullptr, "in.mp4");  // a 160x120 input
    OutputOptions record;
    record.CropTop = 120;
    EXPECT_EQ(OutputError(Parser, record),
              "Vertical crop dimensions are outside the range of the original image.\n"
              "Remember to crop first and scale second.");
    EXPECT_TRUE(Files.Outputs.empty());

    TranscoderState other;
    FakeFiles files(other);
    OptionParser parser(other, files);
    ApplyInputRecord(parser, nullptr, "in.mp4");
    OutputOptions ignored;
    ignored.CropTop = 0;
    ignored.CropLeft = 10;
    ignored.FrameSize = "320x240";
    ApplyOutputRecord(parser, &ignored, "out.mp4");
    EXPECT_EQ(other.FrameLeftBand, 10);  // crops the input picture, before the new size
    EXPECT_EQ(other.FrameTopBand, 0);
    EXPECT_EQ(other.FrameWidth, 320);
}

// Fields map onto the state as follows: MuxDelay goes to MuxMaxDelay, AudioBitrate to the audio
// list's "ab", VideoBitrate to the video list's "b", VideoTag to a fourcc, and Duration to
// RecordingTime. CustomHook goes to the file layer and Join to the output.
TEST_F(OptionTest, FieldsReachTheState) {
    OutputOptions record;
    record.MuxDelay = 0.3f;
    record.MuxPreload = 0.2f;
    record.AudioChannels = 1;
    record.AudioSampleRate = 22050;
    record.AudioBitrate = 64000;
    record.VideoBitrate = 800000;
    record.VideoTag = "DIVX";
    record.FrameRate = "15";
    record.AspectRatio = "4:3";
    record.DisableSubtitle = true;
    record.CopyTimestamps = true;
    record.StartTime = 2000000;
    record.Duration = 5000000;
    record.CustomHook = true;
    record.Join = true;
    ApplyOutputRecord(Parser, &record, "out.avi");
    EXPECT_FLOAT_EQ(State.MuxMaxDelay, 0.3f);
    EXPECT_FLOAT_EQ(State.MuxPreload, 0.2f);
    EXPECT_EQ(State.AudioChannels, 1);
    EXPECT_EQ(State.AudioSampleRate, 22050);
    EXPECT_EQ(*CodecOption(AVMEDIA_TYPE_AUDIO, "ab"), "64000");
    EXPECT_EQ(*CodecOption(AVMEDIA_TYPE_VIDEO, "b"), "800000");
    EXPECT_EQ(State.VideoCodecTag, MKTAG('D', 'I', 'V', 'X'));
    EXPECT_EQ(State.FrameRate.num, 15);
    EXPECT_TRUE(State.SubtitleDisable);
    EXPECT_TRUE(State.CopyTimestamps);
    EXPECT_EQ(State.StartTime, 2000000);
    EXPECT_EQ(State.RecordingTime, 5000000);
    EXPECT_TRUE(Files.CustomHookEnabled);
    EXPECT_TRUE(Files.Outputs.at(0).Join);
}

// Adding LocalOffsetDays turns the local epoch into 0 seconds. The text's title is gathered before
// the record's year, title and genre, so four entries result, with the text's title first.
TEST_F(OptionTest, TimestampAndMetadataOrder) {
    OutputOptions record;
    record.ExtOptions = "metadata=title=From text";
    record.StreamInfo.Timestamp = 25569.0 + LocalOffsetDays();  // the epoch, in local time
    record.StreamInfo.Year = 2009;
    record.StreamInfo.Title = "From record";
    record.StreamInfo.Genre = "Pop";
    ApplyOutputRecord(Parser, &record, "out.mp4");
    EXPECT_EQ(State.RecordingTimestamp, 0);
    ASSERT_EQ(State.Metadata.size(), 4u);
    EXPECT_EQ(State.Metadata[0].Value, "From text");  // gathered first: kept on write
    EXPECT_EQ(State.Metadata[1].Key, "year");
    EXPECT_EQ(State.Metadata[1].Value, "2009");
    EXPECT_EQ(State.Metadata[2].Key, "title");
    EXPECT_EQ(State.Metadata[3].Key, "genre");
}

// A timestamp of 0.0 records the current time.
TEST_F(OptionTest, TimestampZeroMeansNow) {
    OutputOptions record;
    record.StreamInfo.Timestamp = 0.0;
    ApplyOutputRecord(Parser, &record, "out.mp4");
    EXPECT_NEAR(static_cast<double>(State.RecordingTimestamp),
                static_cast<double>(std::time(nullptr)), 2.0);
}

// The first record's norm fields give PAL (a height of 576) and its target type gives mpeg2video,
// with the PAL guess logged. In the second run, norm 7 is treated as auto, so the default norm and
// the 30/1 rate give an NTSC height of 240.
TEST_F(OptionTest, TargetFromTheRecord) {
    State.FrameRate = {30, 1};  // decides nothing
    OutputOptions record;
    record.TargetType = 3;
    record.TargetNorm = 0;
    record.TargetDefaultNorm = 1;
    ApplyOutputRecord(Parser, &record, "out.mpg");
    EXPECT_EQ(State.FrameHeight, 576);
    EXPECT_EQ(Files.Outputs.at(0).VideoCodec, "mpeg2video");
    EXPECT_TRUE(Logs.Has(llVerbose, "Assuming PAL for target."));

    TranscoderState other;
    FakeFiles files(other);
    OptionParser parser(other, files);
    OutputOptions ntsc;
    ntsc.TargetType = 1;
    ntsc.TargetNorm = 7;  // not a norm: auto
    ntsc.TargetDefaultNorm = 0;
    other.FrameRate = {30, 1};
    ApplyOutputRecord(parser, &ntsc, "out.mpg");
    EXPECT_EQ(other.FrameHeight, 240);
}

// When the output fails to open, its message is thrown and the stored record is reset:
// VideoBitrate goes back to -1 and FileName is emptied.
TEST_F(OptionTest, OutputThatDoesNotOpenResetsTheStoredRecord) {
    Files.OutputError = "Unable to find a suitable output format for 'out.xyz'";
    OutputOptions record;
    record.VideoBitrate = 500000;
    EXPECT_EQ(OutputError(Parser, record), "Unable to find a suitable output format for 'out.xyz'");
    EXPECT_EQ(record.VideoBitrate, -1);
    EXPECT_TRUE(record.FileName.empty());
}

// A 3-character audio tag is rejected before the output opens. No output is added, and FileName
// keeps "out.mp4" because no reset follows.
TEST_F(OptionTest, RejectedFieldStopsBeforeTheOutputOpens) {
    OutputOptions record;
    record.AudioTag = "mp3";
    EXPECT_EQ(OutputError(Parser, record), "audio tag parameter must be 4 chars");
    EXPECT_TRUE(Files.Outputs.empty());
    EXPECT_EQ(record.FileName, "out.mp4");  // not reset: the output never opened
}

}  // namespace
}  // namespace kavel::testing
