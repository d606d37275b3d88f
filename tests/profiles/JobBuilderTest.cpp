/*
 * Tests that BuildConversionJob and ConversionObstacle turn a profile's stored values, its catalog
 * entry and a probed source into output and input options. Each test makes a short synthetic media
 * file with fixtures::MakeMedia, loads it into the probe, writes profile values into the settings
 * file's section for the current code, and then builds. The catalog's format and file extension go
 * into a second ini file that the ProfileCatalog reads from the same path. Build writes into
 * output_ and input_ without clearing them, so tests reset these members between cases; the
 * prompter records every question asked while building.
 */
#include "profiles/JobBuilder.h"

#include "common/IniFile.h"
#include "editing/FilesRecord.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/options/OptionRecords.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

using namespace kavel;

namespace {

// Default profile code; its section in both ini files receives the values, and one test passes it
// directly instead of code_.
constexpr int kCode = 104;

using Values = std::map<QString, QString>;

class JobBuilderTest : public testing::Test {
protected:
    // Every test needs the engine libraries, because both the probe and the job builder call into
    // them; the load error is printed when loading fails.
    void SetUp() override { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }

    // A source of this size (video only, a fraction of a second) opened in the probe.
    void OpenSource(int width, int height, bool video = true, int rotation = 0,
                    AVRational frameRate = {25, 1}, AVRational pixelAspect = {0, 1}) {
        fixtures::MediaParams params;
        params.Seconds = 0.2;
        params.Width = width;
        params.Height = height;
        params.Rotation = rotation;
        params.FrameRate = frameRate;
        params.SampleAspectRatio = pixelAspect;
        // Without video the file becomes a wav with one 16-bit PCM audio stream, so the probe
        // finds no video stream.
        if (!video) {
            params.Container = "wav";
            params.Video = false;
            params.AudioStreams = 1;
            params.AudioCodec = "pcm_s16le";
        }
        // An ASSERT inside a void helper only leaves the helper, so the calling test keeps running
        // after a failed load.
        ASSERT_TRUE(probe_.LoadFile(fixtures::MakeMedia(params))) << probe_.LastErrMsg();
    }

    // Values are only ever added or overwritten, never removed, so keys from earlier calls stay in
    // the section unless settings_ is replaced.
    void Store(const Values& values) {
        for (const auto& [key, value] : values)
            settings_.WriteString(ProfileSection(code_), key, value);
    }

    // A null format leaves the catalog as it was, so a format written by an earlier Build still
    // applies; an empty but non-null string would be written.
    void Build(const QString& zoom, const QString& format = QString()) {
        if (!format.isNull())
            catalogIni_.WriteString(ProfileSection(code_), profile::Format, format);
        record_.Zoom = zoom;
        // The job reads the settings, catalog and prompter through one bundle and fills output_
        // and input_ in place.
        BuildConversionJob({settings_, catalog_, prompter_}, record_, code_, output_, probe_,
                           input_);
    }

    // The profile Code of the family for today's players, writing into an extension's file.
    void UseTodaysProfile(int code, const QString& fileExt) {
        // Later Store and Build calls use this code's section, so the code must be set before the
        // values are stored.
        code_ = code;
        catalogIni_.WriteString(ProfileSection(code), profile::FileExt, fileExt);
        output_ = OutputOptions();
    }

    // Declared before dir_ because it needs no directory; the IniFile members below must come
    // after dir_, since members are built in declaration order and filePath needs the directory.
    int code_ = kCode;
    QTemporaryDir dir_;
    IniFile settings_{dir_.filePath("settings.ini")};
    IniFile catalogIni_{dir_.filePath("catalog.ini")};
    // Reads the same file that catalogIni_ writes, so format and extension written through
    // catalogIni_ reach the job.
    ProfileCatalog catalog_{dir_.filePath("catalog.ini")};
    test::ScriptedPrompter prompter_;
    FilesRecord record_;
    MediaProbe probe_;
    OutputOptions output_;
    InputOptions input_;
};

// Inputs first (source size, zoom, stored size, codec, the row's crop), then the expected output
// frame size, aspect, filters and crop.
struct GeometryCase {
    const char* name;
    int sourceWidth, sourceHeight;
    const char* zoom;
    const char* size;
    const char* codec;
    int cropTop, cropLeft, cropBottom, cropRight;  // the row's crop margins
    const char* frameSize;
    const char* aspect;
    const char* filters;
    // The crop the job passes on: the row's margins plus whatever pan and scan cuts away.
    int outCropTop, outCropLeft, outCropBottom, outCropRight;
};

// Worked lbox case: 1280x720 into 320x240 scales to 320x180, and the pad puts it (240-180)/2 = 30
// lines down. Pan on 1280x720 keeps 720*4/3 = 960 columns, cutting (1280-960)/2 = 160 from each
// side; on 720x720 it keeps 540 rows and cuts 90 from top and bottom. Center on 160x120 does not
// grow the picture and pads it by 80 and 60. The h263 cases show a size that is not listed moving
// up to 352x288 or 704x576, while 176x144 stays.
const GeometryCase kGeometry[] = {
    {"lbox wide source", 1280, 720, "lbox", "320x240", "mpeg4", 0, 0, 0, 0, "320x180", "320:180",
     "pad=320:240:0:30", 0, 0, 0, 0},
    {"lbox tall source", 720, 576, "lbox", "320x240", "mpeg4", 0, 0, 0, 0, "300x240", "300:240",
     "pad=320:240:10:0", 0, 0, 0, 0},
    // The engine cuts the row's margins off; the zoom frames the part that is left.
    {"lbox with crop", 1280, 720, "lbox", "320x240", "mpeg4", 10, 20, 30, 40, "320x180", "320:180",
     "pad=320:240:0:30", 10, 20, 30, 40},
    {"lbox with top and bottom crop", 640, 360, "lbox", "320x240", "mpeg4", 44, 0, 44, 0, "320x136",
     "320:136", "pad=320:240:0:52", 44, 0, 44, 0},
    {"lbox with left and right crop", 640, 360, "lbox", "320x240", "mpeg4", 0, 140, 0, 140,
     "240x240", "240:240", "pad=320:240:40:0", 0, 140, 0, 140},
    {"lbox as source", 320, 240, "lbox", "as source", "mpeg4", 0, 0, 0, 0, "320x240", "320:240",
     "pad=320:240:0:0", 0, 0, 0, 0},
    {"full as source", 640, 480, "full", "As Source", "mpeg4", 0, 0, 0, 0, "640x480", "640:480", "",
     0, 0, 0, 0},
    {"full with crop", 640, 480, "full", "320x240", "mpeg4", 2, 4, 6, 8, "320x240", "320:240", "",
     2, 4, 6, 8},
    // Pan and scan keeps the middle of the picture that has the frame's shape.
    {"pan wide source", 1280, 720, "pan", "320x240", "mpeg4", 0, 0, 0, 0, "320x240", "320:240", "",
     0, 160, 0, 160},
    {"pan tall source", 720, 720, "pan", "320x240", "mpeg4", 0, 0, 0, 0, "320x240", "320:240", "",
     90, 0, 90, 0},
    {"pan with crop", 640, 360, "pan", "320x240", "mpeg4", 44, 0, 44, 0, "320x240", "320:240", "",
     44, 138, 44, 138},
    {"pan 4:3 source", 640, 480, "pan", "320x240", "mpeg4", 0, 0, 0, 0, "320x240", "320:240", "", 0,
     0, 0, 0},
    {"center wide source", 1280, 720, "center", "320x240", "mpeg4", 0, 0, 0, 0, "320x180",
     "320:180", "pad=320:240:0:30:black", 0, 0, 0, 0},
    {"center tall source", 720, 576, "center", "320x240", "mpeg4", 0, 0, 0, 0, "300x240", "300:240",
     "pad=320:240:10:0:black", 0, 0, 0, 0},
    {"center small source", 160, 120, "center", "320x240", "mpeg4", 0, 0, 0, 0, "160x120",
     "160:120", "pad=320:240:80:60:black", 0, 0, 0, 0},
    {"center with crop", 640, 360, "center", "320x240", "mpeg4", 44, 0, 44, 0, "320x136", "320:136",
     "pad=320:240:0:52:black", 44, 0, 44, 0},
    {"center small source with crop", 160, 120, "center", "320x240", "mpeg4", 0, 10, 0, 10,
     "140x120", "140:120", "pad=320:240:90:60:black", 0, 10, 0, 10},
    {"center small portrait source", 90, 160, "center", "320x240", "mpeg4", 0, 0, 0, 0, "90x160",
     "90:160", "pad=320:240:114:40:black", 0, 0, 0, 0},
    {"h263 size moves up to 4CIF", 352, 288, "full", "400x300", "h263", 0, 0, 0, 0, "704x576",
     "704:576", "", 0, 0, 0, 0},
    {"h263 listed size stays", 352, 288, "full", "176x144", "h263", 0, 0, 0, 0, "176x144",
     "176:144", "", 0, 0, 0, 0},
    {"h263 size moves up to CIF", 352, 288, "full", "180x150", "h263", 0, 0, 0, 0, "352x288",
     "352:288", "", 0, 0, 0, 0},
    {"unknown zoom sets no size", 352, 288, "zoomed", "320x240", "mpeg4", 0, 0, 0, 0, "", "", "", 0,
     0, 0, 0},
};

TEST_F(JobBuilderTest, Geometry) {
    for (const GeometryCase& c : kGeometry) {
        SCOPED_TRACE(c.name);
        OpenSource(c.sourceWidth, c.sourceHeight);
        Store({{profile::paraVideoEncoder, c.codec}, {profile::paraVideoSize, c.size}});
        // Reset for each case, because Build only fills fields and would leave the previous case's
        // values behind.
        output_ = OutputOptions();
        record_.CropTop = c.cropTop;
        record_.CropLeft = c.cropLeft;
        record_.CropBottom = c.cropBottom;
        record_.CropRight = c.cropRight;
        Build(c.zoom);
        EXPECT_EQ(output_.VideoCodec, c.codec);
        EXPECT_EQ(output_.FrameSize, c.frameSize);
        EXPECT_EQ(output_.AspectRatio, c.aspect);
        EXPECT_EQ(output_.VideoFilters, c.filters);
        EXPECT_EQ(output_.CropTop, c.outCropTop);
        EXPECT_EQ(output_.CropLeft, c.outCropLeft);
        EXPECT_EQ(output_.CropBottom, c.outCropBottom);
        EXPECT_EQ(output_.CropRight, c.outCropRight);
    }
    // None of these sizes, including "as source" in either case, may lead to a question.
    EXPECT_TRUE(prompter_.questions.isEmpty());
}

// A phone recording turned by its display matrix is fitted as it is shown: portrait.
TEST_F(JobBuilderTest, RotatedSourceIsFittedUpright) {
    // 160x120 turned by 90 or 270 is shown as 120x160. Letterbox scales it to 240 high and 180
    // wide and pads (320-180)/2 = 70 on the left. Center keeps 120x160 and pads 100 and 40. A turn
    // of 180 stays landscape and fills 320x240 with no offset.
    struct Case {
        int rotation;
        const char* zoom;
        const char* frameSize;
        const char* filters;
    } cases[] = {
        {90, "lbox", "180x240", "pad=320:240:70:0"},
        {270, "center", "120x160", "pad=320:240:100:40:black"},
        {180, "lbox", "320x240", "pad=320:240:0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        OpenSource(160, 120, true, c.rotation);
        Store({{profile::paraVideoEncoder, "mpeg4"}, {profile::paraVideoSize, "320x240"}});
        output_ = OutputOptions();
        Build(c.zoom);
        EXPECT_EQ(output_.FrameSize, c.frameSize);
        EXPECT_EQ(output_.VideoFilters, c.filters);
    }
}

// An upper-case X is not read as a size, so the job asks; the fixture's prompter leads to the
// 320x240 default being used.
TEST_F(JobBuilderTest, SizeWithoutLowerCaseXAsksForTheDefault) {
    OpenSource(640, 480);
    Store({{profile::paraVideoEncoder, "mpeg4"}, {profile::paraVideoSize, "320X240"}});
    Build("full");
    EXPECT_EQ(output_.FrameSize, "320x240");
    ASSERT_EQ(prompter_.questions.size(), 1);
    EXPECT_EQ(prompter_.questions[0],
              "Confirm: Error output Video Size.Use the default size 320x240?");

    // A prompter built with false leads to the source's own 640x480 instead of the default;
    // record_ still has the zoom "full" from the first build.
    test::ScriptedPrompter no(false);
    OutputOptions output;
    BuildConversionJob({settings_, catalog_, no}, record_, kCode, output, probe_, input_);
    EXPECT_EQ(output.FrameSize, "640x480");
}

// Format names are matched without regard to case, as "PAL-VCD" shows; with zoom "none" no aspect
// is set by the zoom, so the target's own aspect shows through, and FileFormat stays empty for
// every disc target.
TEST_F(JobBuilderTest, DiscTargets) {
    struct Case {
        const char* format;
        const char* codec;
        const char* size;
        int type, norm;
        const char* aspect;  // with a zoom that sets no aspect of its own
    } cases[] = {
        {"ntsc-dvd", "mpeg2video", "720x480", 3, 2, "16:9"},
        {"pal-dvd", "mpeg2video", "352x288", 3, 1, "4:3"},
        {"pal-svcd", "mpeg2video", "480x576", 3, 1, "4:3"},
        {"ntsc-vcd", "mpeg1video", "352x240", 1, 2, "4:3"},
        {"PAL-VCD", "mpeg1video", "352x288", 1, 1, "4:3"},
    };
    // Opened once, since the source is the same for every case.
    OpenSource(352, 288);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Store({{profile::paraVideoEncoder, c.codec}, {profile::paraVideoSize, c.size}});
        output_ = OutputOptions();
        Build("none", c.format);
        EXPECT_EQ(output_.TargetType, c.type);
        EXPECT_EQ(output_.TargetNorm, c.norm);
        EXPECT_EQ(output_.AspectRatio, c.aspect);
        EXPECT_EQ(output_.FileFormat, "");
    }
    // The zoom step replaces the target's aspect.
    output_ = OutputOptions();
    // The last case stored 352x288, which is still in the section, so the full zoom sets the
    // aspect from that size: 352:288.
    Build("full", "ntsc-vcd");
    EXPECT_EQ(output_.AspectRatio, "352:288");
}

// ipod and PSP keep the format as the file format, ps3 and mp4 leave it empty, and mov keeps it;
// the preset follows the lower-cased format, with mov using the mp4 preset.
TEST_F(JobBuilderTest, ContainerAndH264Preset) {
    struct Case {
        const char* format;
        const char* fileFormat;
        const char* preset;
    } cases[] = {{"ipod", "ipod", "libx264-ipod"},
                 {"PSP", "PSP", "libx264-psp"},
                 {"ps3", "", "libx264-ps3"},
                 {"mp4", "", "libx264-mp4"},
                 {"mov", "mov", "libx264-mp4"}};
    OpenSource(320, 240);
    Store({{profile::paraVideoEncoder, "libx264"}, {profile::paraVideoSize, "320x240"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        output_ = OutputOptions();
        Build("full", c.format);
        EXPECT_EQ(output_.FileFormat, c.fileFormat);
        EXPECT_EQ(output_.VideoPreset, c.preset);
    }
}

// Bit rates are stored in kbit/s and come out in bit/s, so 96.5 gives 96500. With nothing stored
// the defaults appear; zero, a volume of 256 and "as source" come out as -1, except the frame
// rate, which becomes the source's 25/1.
TEST_F(JobBuilderTest, RatesAndVolume) {
    struct Case {
        const char* name;
        Values values;
        int videoBitrate, audioBitrate, volume, channels, sampleRate;
        const char* frameRate;
    } cases[] = {
        {"stored values",
         {{"paraVideoBitRate", "768"},
          {"paraAudioBitRate", "96.5"},
          {"paraVolume", "128"},
          {"paraChannel", "1"},
          {"paraSampleRate", "22050"},
          {"paraFrameRate", "25"}},
         768000,
         96500,
         128,
         1,
         22050,
         "25"},
        {"read defaults", {}, 512000, 128000, 3, 2, 44100, "29.97"},
        {"unchanged and zero",
         {{"paraVideoBitRate", "0"},
          {"paraAudioBitRate", "0"},
          {"paraVolume", "256"},
          {"paraChannel", "as source"},
          {"paraSampleRate", "as source"},
          {"paraFrameRate", "as source"}},
         -1,
         -1,
         -1,
         -1,
         -1,
         "25/1"},
    };
    OpenSource(320, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file for each case, named after the case, so values stored by an earlier case do
        // not leak into the next.
        settings_ = IniFile(dir_.filePath(QString("%1.ini").arg(c.name)));
        Store(c.values);
        Store({{profile::paraVideoEncoder, "mpeg4"}, {profile::paraAudioEncoder, "libfaac"}});
        output_ = OutputOptions();
        Build("full");
        EXPECT_EQ(output_.VideoBitrate, c.videoBitrate);
        EXPECT_EQ(output_.AudioBitrate, c.audioBitrate);
        EXPECT_EQ(output_.AudioVolume, c.volume);
        EXPECT_EQ(output_.AudioChannels, c.channels);
        EXPECT_EQ(output_.AudioSampleRate, c.sampleRate);
        EXPECT_EQ(output_.FrameRate, c.frameRate);
        EXPECT_EQ(output_.AudioCodec, "libfaac");
        EXPECT_FALSE(output_.DisableAudio);
    }

    // "as source" copies the source stream's bit rate, whatever the probe says of it.
    VideoStreamInfo info;
    ASSERT_TRUE(probe_.GetVideoStreamInfo(probe_.FirstVideoStream(), info));
    Store({{profile::paraVideoEncoder, "mpeg4"}, {"paraVideoBitRate", "as source"}});
    output_ = OutputOptions();
    Build("full");
    EXPECT_EQ(output_.VideoBitrate, info.BitRate);

    // A value that is not a number makes Build throw instead of falling back to a default.
    Store({{"paraVolume", "loud"}});
    EXPECT_THROW(Build("full"), InvalidIntegerError);
}

// Fresh settings hold no video encoder, so even a video source gives an audio-only job; "vn=1" on
// the input drops the video stream, and the audio values match the defaults of the rates test.
TEST_F(JobBuilderTest, AudioOnlyJobs) {
    // No stored video encoder: audio only, even for a video source.
    OpenSource(320, 240);
    Build("lbox");
    EXPECT_EQ(input_.ExtOptions, "vn=1");
    EXPECT_TRUE(output_.DisableVideo);
    EXPECT_TRUE(output_.DisableSubtitle);
    EXPECT_EQ(output_.AudioCodec, "libfaac");
    EXPECT_EQ(output_.AudioChannels, 2);
    EXPECT_EQ(output_.AudioSampleRate, 44100);
    EXPECT_EQ(output_.AudioBitrate, 128000);
    EXPECT_EQ(output_.AudioVolume, 3);
    EXPECT_EQ(output_.FrameSize, "");

    // A video profile on a source without pictures keeps the job's audio.
    OpenSource(0, 0, false);
    Store({{profile::paraVideoEncoder, "mpeg4"},
           {profile::paraVideoSize, "320x240"},
           {profile::paraAudioEncoder, "libamr_nb"}});
    output_ = OutputOptions();
    // Reset because the first part left "vn=1" here; the empty result shows that a source with no
    // video gets no such option.
    input_ = InputOptions();
    Build("lbox");
    EXPECT_TRUE(output_.DisableVideo);
    EXPECT_EQ(output_.VideoFilters, "");
    EXPECT_EQ(output_.FrameSize, "");
    // The stored libamr_nb comes out under the libopencore_amrnb name.
    EXPECT_EQ(output_.AudioCodec, "libopencore_amrnb");
    EXPECT_EQ(input_.ExtOptions, "");

    // An encoder name of only a space turns audio off.
    Store({{profile::paraAudioEncoder, " "}});
    output_ = OutputOptions();
    Build("lbox");
    EXPECT_TRUE(output_.DisableAudio);
}

// "fit WxH": the picture as it is shown keeps its shape, and its size when it fits; it shrinks to
// fit and never grows; even sides; a portrait picture fits the box turned upright.
TEST_F(JobBuilderTest, FitSizes) {
    // Worked cases: 3840x1600 into 1920x1080 halves to 1920x800. 702x502 into 351x351 halves to
    // 351x251, then both sides are made even, giving 350x250. Pixels of 8:9 show 720 columns as
    // 640. Cropping 80 from each side of 640 leaves 480x480, which fits unchanged. A 1280x720
    // recording turned by 90 is shown as 720x1280 and halves into the turned box, 360x640.
    struct Case {
        const char* name;
        int sourceWidth, sourceHeight, rotation;
        AVRational pixelAspect;
        const char* zoom;
        const char* box;
        int cropLeft, cropRight;
        const char* frameSize;
        const char* filters;
    } cases[] = {
        {"fits: kept", 640, 480, 0, {0, 1}, "full", "fit 1920x1080", 0, 0, "640x480", ""},
        {"wide: shrunk", 3840, 1600, 0, {0, 1}, "full", "fit 1920x1080", 0, 0, "1920x800", ""},
        {"letterbox adds no bars",
         3840,
         1600,
         0,
         {0, 1},
         "lbox",
         "fit 1920x1080",
         0,
         0,
         "1920x800",
         "pad=1920:800:0:0"},
        {"portrait fits the turned box",
         1080,
         1920,
         0,
         {0, 1},
         "full",
         "FIT 1920x1080",
         0,
         0,
         "1080x1920",
         ""},
        {"turned recording", 1280, 720, 90, {0, 1}, "full", "fit 640x360", 0, 0, "360x640", ""},
        {"odd sides made even", 702, 502, 0, {0, 1}, "full", "fit 351x351", 0, 0, "350x250", ""},
        {"wide pixels shown square",
         720,
         480,
         0,
         {8, 9},
         "full",
         "fit 1920x1080",
         0,
         0,
         "640x480",
         ""},
        {"crop margins change the shape",
         640,
         480,
         0,
         {0, 1},
         "full",
         "fit 1920x1080",
         80,
         80,
         "480x480",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenSource(c.sourceWidth, c.sourceHeight, true, c.rotation, {25, 1}, c.pixelAspect);
        Store({{profile::paraVideoEncoder, "mpeg4"}, {profile::paraVideoSize, c.box}});
        output_ = OutputOptions();
        // Top and bottom crop stay zero, because record_ is new for each test and only left and
        // right are set here.
        record_.CropLeft = c.cropLeft;
        record_.CropRight = c.cropRight;
        Build(c.zoom);
        EXPECT_EQ(output_.FrameSize, c.frameSize);
        EXPECT_EQ(output_.VideoFilters, c.filters);
    }
    EXPECT_TRUE(prompter_.questions.isEmpty());
}

// "as source" keeps the source's exact rate, 30000/1001 included.
TEST_F(JobBuilderTest, FrameRateAsSource) {
    const AVRational rates[] = {{30000, 1001}, {60, 1}, {25, 1}};
    for (const AVRational rate : rates) {
        SCOPED_TRACE(rate.num);
        OpenSource(160, 120, true, 0, rate);
        Store({{profile::paraVideoEncoder, "mpeg4"}, {profile::paraFrameRate, "as source"}});
        output_ = OutputOptions();
        Build("full");
        // The expected rate is always written as numerator/denominator, so 30000/1001 is never
        // rounded.
        EXPECT_EQ(output_.FrameRate, QString("%1/%2").arg(rate.num).arg(rate.den).toStdString());
    }
}

// An encoder that the profile names and the libraries lack stops the file before any output
// is made, named; the job never falls back to the container's default encoder. Names that
// stand for a kind of file still leave the choice to the container.
TEST_F(JobBuilderTest, MissingEncoderIsNamedNeverReplaced) {
    // The source has video and no sound, so a missing audio encoder does not block this first
    // loop.
    OpenSource(160, 120);
    struct Case {
        const char* video;
        const char* audio;
        const char* obstacle;
        const char* videoCodec;
    } cases[] = {
        {"libnosuchvideo", "libfaac", "the FFmpeg libraries lack the encoder \"libnosuchvideo\"",
         "libnosuchvideo"},
        {"libsvtav1", "libfaac", "", "libsvtav1"},
        {"mov", "libfaac", "", ""},
        {"libx264", "libnosuchaudio", "", "libx264"},  // the source has no sound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        Store({{profile::paraVideoEncoder, c.video}, {profile::paraAudioEncoder, c.audio}});
        // An empty string means nothing blocks the file; otherwise the text names the missing
        // encoder.
        EXPECT_EQ(ConversionObstacle({settings_, catalog_, prompter_}, record_, code_, probe_),
                  c.obstacle);
        output_ = OutputOptions();
        // Build still sets the named encoder even when the libraries lack it; "mov" names a kind
        // of file, so no video codec is set.
        Build("full");
        EXPECT_EQ(output_.VideoCodec, c.videoCodec);
    }

    // A default source with one audio stream; the last case's libnosuchaudio is still stored, so
    // now the missing audio encoder is named.
    fixtures::MediaParams withSound;
    withSound.Seconds = 0.2;
    withSound.AudioStreams = 1;
    ASSERT_TRUE(probe_.LoadFile(fixtures::MakeMedia(withSound)));
    EXPECT_EQ(ConversionObstacle({settings_, catalog_, prompter_}, record_, code_, probe_),
              "the FFmpeg libraries lack the encoder \"libnosuchaudio\"");
}

// A picture size that the profile's encoder refuses (after the profile's size box) stops the
// file before anything is made, with the encoder's limit named; the libraries would only say
// "maybe incorrect parameters" once converting began.
TEST_F(JobBuilderTest, EncoderSizeLimitIsNamedBeforeConverting) {
    // 8000x64 fitted into 1920x1080 shrinks by 1920/8000, so the height becomes 64*0.24 = 15.36,
    // which the expected text gives as 14. A source of 8x8 is never grown, so it stays 8x8;
    // libx264 accepts it, while 4800 columns as source is over mpeg1video's limit.
    const struct {
        const char* encoder;
        int width, height;
        const char* size;
        const char* obstacle;
    } cases[] = {
        {"libx265", 8, 8, "fit 1920x1080",
         "the HEVC encoder (libx265) takes pictures of 16x16 at least; this file's would be 8x8"},
        {"libx265", 8000, 64, "fit 1920x1080",
         "the HEVC encoder (libx265) takes pictures of 16x16 at least; this file's would be "
         "1920x14"},
        {"libsvtav1", 8000, 64, "fit 1920x1080",
         "the AV1 encoder (libsvtav1) takes pictures of 64x64 at least; this file's would be "
         "1920x14"},
        {"mpeg1video", 4800, 64, "as source",
         "the MPEG-1 encoder (mpeg1video) takes pictures of 4095x4095 at most; this file's would "
         "be 4800x64"},
        {"libsvtav1", 320, 240, "fit 1920x1080", ""},
        {"libx265", 16, 16, "as source", ""},
        {"libx264", 8, 8, "fit 1920x1080", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(c.width));
        OpenSource(c.width, c.height);
        Store({{profile::paraVideoEncoder, c.encoder}, {profile::paraVideoSize, c.size}});
        EXPECT_EQ(ConversionObstacle({settings_, catalog_, prompter_}, record_, code_, probe_),
                  c.obstacle);
    }
    // Size limits are found without asking the user anything.
    EXPECT_TRUE(prompter_.questions.isEmpty());
}

// The H.264 level covers size, rate and the rate ceiling, and the ceiling follows the profile's
// bit rate instead of holding it at the preset's 1500 kbit/s.
TEST_F(JobBuilderTest, H264LevelAndRateCeiling) {
    // The ceiling is 1.5 times the bit rate, but never below the preset's 1500 kbit/s: 6000 gives
    // 9000000 with a buffer of twice that, while 800 would give 1200000 and so keeps 1500000 and
    // 3000000. At 12000 the buffer is 20000000 rather than twice the ceiling.
    struct Case {
        const char* size;
        const char* frameRate;
        const char* bitrate;
        const char* level;  // the level line of the options, "" for the preset's 3.0
        int maxRate, bufSize;
    } cases[] = {
        {"1920x1080", "30", "6000", "level=40", 9000000, 18000000},
        {"1920x1080", "60", "6000", "level=42", 9000000, 18000000},
        {"1280x720", "30", "3500", "level=31", 5250000, 10500000},
        {"640x480", "29.97", "800", "", 1500000, 3000000},
        {"640x480", "29.97", "12000", "level=32", 18000000, 20000000},
    };
    OpenSource(160, 120);
    // Set before the loop, so every Store below goes into code 600's section.
    UseTodaysProfile(600, "mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.frameRate + " " + c.bitrate);
        Store({{profile::paraVideoEncoder, "libx264"},
               {profile::paraVideoSize, c.size},
               {profile::paraFrameRate, c.frameRate},
               {profile::paraVideoBitRate, c.bitrate}});
        output_ = OutputOptions();
        Build("full", "mp4");
        EXPECT_EQ(output_.VideoPreset, "libx264-mp4");
        const QString options = QString::fromStdString(output_.ExtOptions);
        // A non-empty level must be its own line among the options; otherwise no level line may
        // appear at all.
        if (*c.level)
            EXPECT_TRUE(options.split('\n').contains(c.level)) << options.toStdString();
        else
            EXPECT_FALSE(options.contains("level=")) << options.toStdString();
        EXPECT_EQ(output_.VideoMaxRate, c.maxRate);
        EXPECT_EQ(output_.VideoBufSize, c.bufSize);
    }
}

// Today's players: HEVC under "hvc1" in MP4, MP4 index at the front, 4:2:0 for every encoder.
TEST_F(JobBuilderTest, TodaysPlayersExtras) {
    // Only the listed today's-player codes get the extras; code 403 with libx265 in mp4 gets no
    // tag, no fast start and no pixel format.
    struct Case {
        int code;
        const char* fileExt;
        const char* encoder;
        const char* tag;
        bool fastStart;
    } cases[] = {
        {600, "mp4", "libx264", "", true},      {602, "mp4", "libx265", "hvc1", true},
        {604, "webm", "libvpx-vp9", "", false}, {605, "webm", "libsvtav1", "", false},
        {403, "mp4", "libx265", "", false},  // other families are left as they were
    };
    OpenSource(320, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UseTodaysProfile(c.code, c.fileExt);
        Store({{profile::paraVideoEncoder, c.encoder}, {profile::paraVideoSize, "fit 1920x1080"}});
        // The catalog format "null" is written for every case; the expectations depend only on the
        // code, extension and encoder.
        Build("full", "null");
        const QStringList options = QString::fromStdString(output_.ExtOptions).split('\n');
        EXPECT_EQ(output_.VideoCodec, c.encoder);
        EXPECT_EQ(output_.VideoTag, c.tag);
        EXPECT_EQ(options.contains("movflags=+faststart"), c.fastStart);
        // The muxer is named before its option, or the option would find no muxer.
        if (c.fastStart) {
            // The mp4 muxer line must come directly before the fast start flag.
            EXPECT_EQ(options.indexOf("f=mp4") + 1, options.indexOf("movflags=+faststart"));
        }
        // Each of today's families forces 4:2:0, whatever its encoder.
        EXPECT_EQ(options.contains("pix_fmt=yuv420p"), c.code != 403);
    }
}

}  // namespace
