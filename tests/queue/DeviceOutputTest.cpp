// Every profile converts a short clip into a file its device plays: each profile with its catalog
// defaults, and the device families also through every item of their size, bit-rate and encoder
// lists. The outputs are read back with the libraries, never compared byte by byte.

#include "common/Settings.h"
#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/FileNames.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/MainThread.h"
#include "engine/probe/MediaProbe.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

using namespace kavel;

namespace {

// What a converted file holds, as the libraries read it back.
struct OutputFacts {
    // Name of the input format that opened the file. It is only matched as a substring, because
    // one demuxer can list several formats together in its name.
    std::string Format;  // demuxer name
    std::string Brand;   // "major_brand" of MP4-family files
    bool HasVideo = false;
    AVCodecID VideoCodec = AV_CODEC_ID_NONE;
    // The container's four-character code for the video stream. It is compared with MKTAG of a
    // case's Tag and printed by Describe through av_fourcc_make_string.
    uint32_t VideoTag = 0;
    // These start at the libraries' unknown markers and keep them when the file has no video, so a
    // missing stream never passes a profile or level check.
    int VideoProfile = FF_PROFILE_UNKNOWN;
    int VideoLevel = FF_LEVEL_UNKNOWN;
    bool Reordered = false;  // a packet shown before one decoded earlier: B-frames
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
    int Width = 0;
    int Height = 0;
    // Average frame rate, or the base rate when the average is unset. For example, 30000/1001
    // reads as 29.97.
    double FrameRate = 0.0;
    bool HasAudio = false;
    AVCodecID AudioCodec = AV_CODEC_ID_NONE;
    int AudioProfile = FF_PROFILE_UNKNOWN;
    int SampleRate = 0;
    int Channels = 0;
};

// Opens the file, probes its streams and fills the facts of the best video and audio stream. If
// opening or probing fails, it returns default facts, and their empty Format and false HasVideo
// then fail the callers' expectations.
OutputFacts ReadOutput(const std::string& path) {
    OutputFacts facts;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    // The context is handed to InputFormatPtr right after a successful open, so every early return
    // below releases it.
    InputFormatPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return facts;
    facts.Format = input->iformat->name;
    // Brand stays empty when the container metadata has no major_brand entry.
    if (const AVDictionaryEntry* brand = av_dict_get(input->metadata, "major_brand", nullptr, 0))
        facts.Brand = brand->value;

    // Video and audio are picked independently. A negative result means no such stream and leaves
    // that stream's facts at their defaults.
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* stream = input->streams[video];
        const AVCodecParameters* p = stream->codecpar;
        facts.HasVideo = true;
        facts.VideoCodec = p->codec_id;
        facts.VideoTag = p->codec_tag;
        facts.VideoProfile = p->profile;
        facts.VideoLevel = p->level;
        facts.PixelFormat = AVPixelFormat(p->format);
        facts.Width = p->width;
        facts.Height = p->height;
        // avg_frame_rate has a zero numerator when the demuxer could not average it, so
        // r_frame_rate is the fallback.
        const AVRational rate =
            stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
        facts.FrameRate = av_q2d(rate);
        // A nonzero video_delay already shows reordering. The packet scan below can only set
        // Reordered, never clear it.
        facts.Reordered = p->video_delay > 0;
    }
    if (audio >= 0) {
        const AVCodecParameters* p = input->streams[audio]->codecpar;
        facts.HasAudio = true;
        facts.AudioCodec = p->codec_id;
        facts.AudioProfile = p->profile;
        facts.SampleRate = p->sample_rate;
        facts.Channels = p->ch_layout.nb_channels;
    }
    // Packets in decoding order: presentation times that go back mean reordered pictures.
    PacketPtr packet(av_packet_alloc());
    int64_t latest = AV_NOPTS_VALUE;
    // The whole file is read only when it has video; an audio-only output skips the scan.
    while (video >= 0 && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
            // latest holds the highest pts seen so far. Decode-order pts 0, 3, 1 give 1 < 3 and
            // mark B-frames. Packets without a pts are ignored.
            if (latest != AV_NOPTS_VALUE && packet->pts < latest)
                facts.Reordered = true;
            latest = std::max(latest, packet->pts);
        }
        av_packet_unref(packet.get());
    }
    return facts;
}

// Builds the one-line summary given to SCOPED_TRACE, so any failed expectation prints what the
// file really holds.
std::string Describe(const OutputFacts& f) {
    std::string text = f.Format + " [" + f.Brand + "]";
    if (f.HasVideo) {
        text += " video " + std::string(avcodec_get_name(f.VideoCodec));
        // av_get_profile_name needs a codec. The descriptor lookup skips ids the libraries do not
        // know, and a null name leaves the profile out of the text.
        if (const AVCodecDescriptor* d = avcodec_descriptor_get(f.VideoCodec))
            if (const char* name = av_get_profile_name(avcodec_find_decoder(d->id), f.VideoProfile))
                text += std::string(" ") + name;
        text += " level " + std::to_string(f.VideoLevel);
        text += f.Reordered ? " B-frames" : " no B-frames";
        const char* pix = av_get_pix_fmt_name(f.PixelFormat);
        text += std::string(" ") + (pix ? pix : "?");
        text += " " + std::to_string(f.Width) + "x" + std::to_string(f.Height);
        text += " " + std::to_string(f.FrameRate) + " fps";
        // The buffer must hold AV_FOURCC_MAX_STRING_SIZE bytes; av_fourcc_make_string writes the
        // tag into it and returns it.
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        text += std::string(" tag ") + av_fourcc_make_string(tag, f.VideoTag);
    }
    if (f.HasAudio) {
        text += " audio " + std::string(avcodec_get_name(f.AudioCodec));
        text += " profile " + std::to_string(f.AudioProfile);
        text += " " + std::to_string(f.SampleRate) + " Hz " + std::to_string(f.Channels) + " ch";
    }
    return text;
}

// The limits of the device families, as the players' specifications give them.
constexpr int kIpod = 0, kIphone = 1, kAppleTv = 2;

// Caps that ExpectDevicePlays holds an output to. MaxH264Level uses the libraries' numbering (30
// for 3.0, 31 for 3.1) and is 0 where the codec is not H.264.
struct DeviceLimits {
    int MaxWidth;
    int MaxHeight;
    int MaxKbps;
    int MaxH264Level;
};

// Profiles made for the small screen: their bit rate stays at 768 kbit/s.
bool IsSmallScreenProfile(int code) {
    // Codes are compared one by one; any code not listed gets the 2500 kbit/s cap in LimitsOf.
    for (int small : {2, 3, 4, 7, 102, 203})
        if (code == small)
            return true;
    return false;
}

// Starts from the iPod and iPhone caps (640 x 480, level 3.0, 768 or 2500 kbit/s), widens the
// picture for code 104, and replaces everything for Apple TV codes according to the codec. For
// example, 203 with H.264 gives 1280 x 720, 5000 kbit/s and level 3.1, while 203 with MPEG-4 gives
// 720 x 480 at 3000 kbit/s.
DeviceLimits LimitsOf(int code, AVCodecID codec) {
    // The family is the hundreds of the code: 0-99 iPod, 100-199 iPhone, 200-299 Apple TV.
    const int family = code / 100;
    DeviceLimits limits{640, 480, IsSmallScreenProfile(code) ? 768 : 2500, 30};
    // The comma operator sets both fields under the single if.
    if (code == 104)
        limits.MaxWidth = 720, limits.MaxHeight = 576;
    if (family == kAppleTv) {
        // The level of the non-H.264 Apple TV limits is 0 and is never read, because the level
        // check applies only to H.264.
        limits = codec == AV_CODEC_ID_H264 ? DeviceLimits{1280, 720, 5000, 31}
                                           : DeviceLimits{720, 480, 3000, 0};
    }
    return limits;
}

// Only codes 0 to 299 count. Profiles of families 4, 5 and 6 are checked against their DefaultCase
// alone.
bool IsDeviceFamily(int code) {
    const int family = code / 100;
    return family == kIpod || family == kIphone || family == kAppleTv;
}

// What every output of an iPod, iPhone or Apple TV profile must be to play on its device.
void ExpectDevicePlays(int code, const OutputFacts& f) {
    const int family = code / 100;
    SCOPED_TRACE(Describe(f));
    // A substring match, because the demuxer that reads MP4 names several related formats at once.
    EXPECT_NE(f.Format.find("mp4"), std::string::npos);
    // Apple TV outputs carry the generic "isom" brand; iPod and iPhone outputs carry "M4V " with
    // its trailing space.
    EXPECT_EQ(f.Brand, family == kAppleTv ? "isom" : "M4V ");
    // ASSERT returns from this function on a missing stream, since every check below would
    // otherwise read default facts.
    ASSERT_TRUE(f.HasVideo);
    const DeviceLimits limits = LimitsOf(code, f.VideoCodec);
    if (f.VideoCodec == AV_CODEC_ID_H264) {
        if (family == kAppleTv) {
            EXPECT_EQ(f.VideoProfile, FF_PROFILE_H264_MAIN);
        } else {
            // Masking out the constraint flag accepts both Baseline and Constrained Baseline.
            // These small-device streams must also have no B-frames.
            EXPECT_EQ(f.VideoProfile & ~FF_PROFILE_H264_CONSTRAINED, FF_PROFILE_H264_BASELINE);
            EXPECT_FALSE(f.Reordered);
        }
        // Bounded on both sides, since an unknown level is negative and would otherwise pass the
        // upper bound.
        EXPECT_LE(f.VideoLevel, limits.MaxH264Level);
        EXPECT_GT(f.VideoLevel, 0);
    } else {
        // Every codec other than H.264 must be MPEG-4 in Simple profile, without B-frames.
        EXPECT_EQ(f.VideoCodec, AV_CODEC_ID_MPEG4);
        EXPECT_EQ(f.VideoProfile, FF_PROFILE_MPEG4_SIMPLE);
        EXPECT_FALSE(f.Reordered);
    }
    EXPECT_EQ(f.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_LE(f.Width, limits.MaxWidth);
    EXPECT_LE(f.Height, limits.MaxHeight);
    // The small margin lets exactly 30 fps through despite rounding of the rational rate.
    EXPECT_LE(f.FrameRate, 30.001);
    ASSERT_TRUE(f.HasAudio);
    EXPECT_EQ(f.AudioCodec, AV_CODEC_ID_AAC);
    // Every device output needs AAC Low Complexity at no more than 48 kHz, in mono or stereo.
    EXPECT_EQ(f.AudioProfile, FF_PROFILE_AAC_LOW);
    EXPECT_LE(f.SampleRate, 48000);
    EXPECT_GE(f.Channels, 1);
    EXPECT_LE(f.Channels, 2);
}

// The profile of each codec that today's phones, televisions and browsers all decode.
int TodaysVideoProfile(AVCodecID codec) {
    // Used for the video profiles of the 600 family. Any codec outside these four gives
    // FF_PROFILE_UNKNOWN, which the output would then have to report as well.
    switch (codec) {
        case AV_CODEC_ID_H264:
            return FF_PROFILE_H264_HIGH;
        case AV_CODEC_ID_HEVC:
            return FF_PROFILE_HEVC_MAIN;
        case AV_CODEC_ID_VP9:
            return FF_PROFILE_VP9_0;
        case AV_CODEC_ID_AV1:
            return FF_PROFILE_AV1_MAIN;
        default:
            return FF_PROFILE_UNKNOWN;
    }
}

class DeviceOutputTest : public testing::Test, protected test::ProgramFixture {
protected:
    // The libraries load once for the whole suite; if loading fails, the suite setup fails with
    // the loader's message.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }

    void SetUp() override {
        settings_.SetOutPutDir(dir_.filePath("out"));
        // Only the last task's ExceptionMsg is kept. Convert clears it before each run and prints
        // it when progress is not 100%.
        QObject::connect(&run_, &BatchRun::TaskEnded, [this](int, int, const TerminateInfo& info) {
            taskError_ = info.ExceptionMsg;
        });
        // Keeps only warnings containing "Profile ". The callback captures this, so TearDown must
        // remove it before the fixture is destroyed.
        EngineLogger::Instance().SetOnLog(
            [this](const void*, uint32_t, LogLevel level, const std::string& message) {
                if (level == llWarning && message.find("Profile ") != std::string::npos)
                    warnings_.push_back(message);
            });
    }

    void TearDown() override { EngineLogger::Instance().SetOnLog(nullptr); }

    // A 4:4:4 source with a stereo tone: today's encoders keep 4:4:4 unless told otherwise,
    // and what iPods refuse first is exactly that. Intra-only pictures give a large one a bit
    // rate above what the small screens take.
    static std::string Source(double seconds, int width = 320, int height = 240,
                              bool intraOnly = false) {
        fixtures::MediaParams params;
        params.Seconds = seconds;
        params.Width = width;
        params.Height = height;
        params.VideoCodec = "libx264";
        params.PixelFormat = AV_PIX_FMT_YUV444P;
        if (intraOnly) {
            params.GopSize = 1;
            params.VideoBitRate = 4000000;
        }
        params.AudioStreams = 1;
        params.Channels = 2;
        params.SampleRate = 44100;
        return fixtures::MakeMedia(params);
    }

    // Restores the profile's defaults as the "Default" button does, and chooses the profile.
    void UseProfile(int code) {
        settings_.SetFormat(QString::number(code), QString::fromLatin1(FindProfile(code)->Name));
        // Called before every StoreParameter in the item loop, so each item is tried on top of the
        // defaults alone and not on items stored before it.
        RestoreDefaults(settings_.Ini(), catalog_, code);
    }

    // Reads the value stored for the profile's section; it is empty when the key is unset.
    QString Stored(int code, const QString& key) const {
        return settings_.Ini().ReadString(ProfileSection(code), key, QString());
    }

    // Converts the source through the batch run and reads the output back; empty facts and a
    // failure when the run did not convert.
    OutputFacts Convert(const std::string& source) {
        // Clearing first makes the source row 0, which the checks below read. It also keeps Add
        // from dropping the source as a file already in the list.
        list_.Clear();
        list_.Add({QString::fromStdString(source)});
        taskError_.clear();
        warnings_.clear();
        // When Start returns false, no task began; the prompter's messages say why.
        if (!run_.Start()) {
            ADD_FAILURE() << "nothing started: " << prompter_.messages.join("; ").toStdString();
            return {};
        }
        WaitPumping([this] { return !run_.Running(); });
        // The row is read only after the run has stopped and Finish has been called.
        run_.Finish();
        const QString output = list_.Row(0).Record.DestFile;
        EXPECT_EQ(list_.Row(0).Progress, "100%") << taskError_;
        OutputFacts facts = ReadOutput(output.toStdString());
        // Each output is deleted once it is read, so later conversions in the same test meet no
        // earlier file in the out folder.
        QFile::remove(output);
        return facts;
    }

    // Built from the base fixture's members, which are constructed before this one and outlive it.
    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
    std::string taskError_;
    std::vector<std::string> warnings_;
};

// What each profile gives with its catalog defaults.
struct DefaultCase {
    int Code;
    const char* Format;  // part of the demuxer's name
    const char* Brand;   // "major_brand", "" where the container has none
    AVCodecID Video;     // AV_CODEC_ID_NONE: audio only
    const char* Tag;     // four-character tag, nullptr: not checked
    // Zero for audio-only cases, where they are not checked.
    int Width, Height;
    // Matched within 0.01, so 29.97 accepts the 30000/1001 rate.
    double FrameRate;
    AVPixelFormat PixelFormat;
    AVCodecID Audio;
    int SampleRate;
};

// Short names keep the table below to one line per profile.
constexpr AVCodecID kNoVideo = AV_CODEC_ID_NONE;
constexpr AVPixelFormat k420 = AV_PIX_FMT_YUV420P;
constexpr AVPixelFormat kNone = AV_PIX_FMT_NONE;

// clang-format off
const DefaultCase kDefaults[] = {
    {0,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {1,   "mp4", "M4V ", AV_CODEC_ID_H264,  nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {2,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {3,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {4,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {5,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {6,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 480, 320, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {7,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {8,   "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 480, 272, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {100, "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 480, 320, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {101, "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 480, 272, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {102, "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {103, "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {104, "mp4", "M4V ", AV_CODEC_ID_MPEG4, nullptr, 720, 576, 25.0,  k420, AV_CODEC_ID_AAC, 48000},
    {200, "mp4", "isom", AV_CODEC_ID_MPEG4, nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {201, "mp4", "isom", AV_CODEC_ID_MPEG4, nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {202, "mp4", "isom", AV_CODEC_ID_MPEG4, nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {203, "mp4", "isom", AV_CODEC_ID_H264,  nullptr, 320, 240, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {204, "mp4", "isom", AV_CODEC_ID_H264,  nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {205, "mp4", "isom", AV_CODEC_ID_H264,  nullptr, 1280, 720, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {300, "mov", "qt  ", AV_CODEC_ID_H264,  nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {400, "mpeg", "", AV_CODEC_ID_MPEG1VIDEO, nullptr, 352, 240, 29.97, k420, AV_CODEC_ID_MP2, 44100},
    {401, "mpeg", "", AV_CODEC_ID_MPEG2VIDEO, nullptr, 720, 480, 29.97, k420, AV_CODEC_ID_MP2, 48000},
    {402, "mp4", "isom", AV_CODEC_ID_MPEG4, nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {403, "mp4", "isom", AV_CODEC_ID_H264,  nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_AAC, 44100},
    {404, "avi", "", AV_CODEC_ID_MPEG4,     nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_MP3, 44100},
    {405, "asf", "", AV_CODEC_ID_WMV2,      nullptr, 640, 480, 29.97, k420, AV_CODEC_ID_WMAV2, 44100},
    {406, "avi", "", AV_CODEC_ID_MPEG4,     "DIVX",  640, 480, 29.97, k420, AV_CODEC_ID_MP3, 44100},
    {407, "avi", "", AV_CODEC_ID_MPEG4,     "XVID",  640, 480, 29.97, k420, AV_CODEC_ID_MP3, 44100},
    {408, "dv", "", AV_CODEC_ID_DVVIDEO,    nullptr, 720, 480, 29.97, AV_PIX_FMT_YUV411P, AV_CODEC_ID_PCM_S16LE, 48000},
    {409, "dv", "", AV_CODEC_ID_DVVIDEO,    nullptr, 720, 576, 25.0,  k420, AV_CODEC_ID_PCM_S16LE, 48000},
    {500, "mp3", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_MP3, 44100},
    {501, "aac", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_AAC, 44100},
    {502, "mp4", "M4A ", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_AAC, 44100},
    {503, "asf", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_WMAV2, 44100},
    {504, "wav", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_PCM_S16LE, 44100},
    {505, "ogg", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_VORBIS, 44100},
    {506, "ac3", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_AC3, 48000},
    {600, "mp4", "isom", AV_CODEC_ID_H264, nullptr, 320, 240, 25.0, k420, AV_CODEC_ID_AAC, 48000},
    {601, "mp4", "isom", AV_CODEC_ID_H264, nullptr, 320, 240, 25.0, k420, AV_CODEC_ID_AAC, 48000},
    {602, "mp4", "isom", AV_CODEC_ID_HEVC, "hvc1",  320, 240, 25.0, k420, AV_CODEC_ID_AAC, 48000},
    {603, "mp4", "isom", AV_CODEC_ID_HEVC, "hvc1",  320, 240, 25.0, k420, AV_CODEC_ID_AAC, 48000},
    {604, "webm", "", AV_CODEC_ID_VP9,     nullptr, 320, 240, 25.0, k420, AV_CODEC_ID_OPUS, 48000},
    {605, "webm", "", AV_CODEC_ID_AV1,     nullptr, 320, 240, 25.0, k420, AV_CODEC_ID_OPUS, 48000},
    {606, "ogg", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_OPUS, 48000},
    {607, "flac", "", kNoVideo, nullptr, 0, 0, 0, kNone, AV_CODEC_ID_FLAC, 44100},
};
// clang-format on

TEST_F(DeviceOutputTest, EveryProfileHasADefaultsCase) {
    // Checks both directions: the table has as many rows as the catalog has profiles, and every
    // catalog code appears in it. A duplicate row therefore breaks one of the two checks.
    EXPECT_EQ(std::size(kDefaults), size_t(ProfileCount()));
    for (const ProfileFamily& family : ProfileFamilies()) {
        for (const ProfileEntry& entry : family.Profiles) {
            EXPECT_TRUE(std::any_of(std::begin(kDefaults), std::end(kDefaults),
                                    [&](const DefaultCase& c) { return c.Code == entry.Code; }))
                << entry.Code;
        }
    }
}

// One case per profile, so that the cases spread over the test runners.
class ProfileDefaultsTest : public DeviceOutputTest,
                            public testing::WithParamInterface<DefaultCase> {};

// Converts a half-second 4:4:4 stereo source with the profile's defaults and compares the facts
// read back with the case's row.
TEST_P(ProfileDefaultsTest, ConvertsWithItsDefaults) {
    const DefaultCase& c = GetParam();
    const std::string source = Source(0.5);
    SCOPED_TRACE(std::to_string(c.Code) + " " + FindProfile(c.Code)->Name);
    UseProfile(c.Code);
    const OutputFacts f = Convert(source);
    SCOPED_TRACE(Describe(f));
    EXPECT_NE(f.Format.find(c.Format), std::string::npos);
    if (*c.Brand) {  // other containers may carry the source's brand as a plain tag
        EXPECT_EQ(f.Brand, c.Brand);
    }
    EXPECT_EQ(f.HasVideo, c.Video != kNoVideo);
    if (c.Video != kNoVideo) {
        EXPECT_EQ(f.VideoCodec, c.Video);
        if (c.Tag) {
            EXPECT_EQ(f.VideoTag, MKTAG(c.Tag[0], c.Tag[1], c.Tag[2], c.Tag[3]));
        }
        EXPECT_EQ(f.PixelFormat, c.PixelFormat);
        EXPECT_EQ(f.Width, c.Width);
        EXPECT_EQ(f.Height, c.Height);
        EXPECT_NEAR(f.FrameRate, c.FrameRate, 0.01);
    }
    ASSERT_TRUE(f.HasAudio);
    EXPECT_EQ(f.AudioCodec, c.Audio);
    if (c.Audio == AV_CODEC_ID_AAC) {
        EXPECT_EQ(f.AudioProfile, FF_PROFILE_AAC_LOW);
    }
    EXPECT_EQ(f.SampleRate, c.SampleRate);
    // The stereo source must stay stereo under every profile's defaults.
    EXPECT_EQ(f.Channels, 2);
    // Device-family outputs must also meet the device limits, and video outputs of the 600 family
    // must use the profile listed in TodaysVideoProfile.
    if (IsDeviceFamily(c.Code))
        ExpectDevicePlays(c.Code, f);
    if (c.Code / 100 == 6 && c.Video != kNoVideo) {
        EXPECT_EQ(f.VideoProfile, TodaysVideoProfile(c.Video));
    }
}

// The name generator names each test after its profile code, for example Profile205.
INSTANTIATE_TEST_SUITE_P(EveryProfile, ProfileDefaultsTest, testing::ValuesIn(kDefaults),
                         [](const testing::TestParamInfo<DefaultCase>& info) {
                             return "Profile" + std::to_string(info.param.Code);
                         });

// The codes of the iPod, iPhone and Apple TV profiles, in catalog order.
std::vector<int> DeviceProfileCodes() {
    // Walks the catalog families in order, so the parameterised cases follow catalog order.
    std::vector<int> codes;
    for (const ProfileFamily& family : ProfileFamilies()) {
        for (const ProfileEntry& entry : family.Profiles) {
            if (IsDeviceFamily(entry.Code))
                codes.push_back(entry.Code);
        }
    }
    return codes;
}

// One case per device profile, so that the cases spread over the test runners.
class DeviceListItemsTest : public DeviceOutputTest, public testing::WithParamInterface<int> {};

// A user who picks another item of a device profile's lists still gets a file the device plays.
TEST_P(DeviceListItemsTest, EveryListItemOfTheProfilePlays) {
    // Stores each item of the size, bit-rate and encoder lists on top of the defaults, one at a
    // time, and converts with it.
    const int code = GetParam();
    const ProfileEntry* entry = FindProfile(code);
    ASSERT_NE(entry, nullptr);
    const std::string source = Source(0.3);
    // The source's own bit rate is probed once, to decide whether an "as source" rate goes beyond
    // the device cap.
    MediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(source));
    VideoStreamInfo sourceVideo;
    ASSERT_TRUE(probe.GetVideoStreamInfo(probe.FirstVideoStream(), sourceVideo));

    int converted = 0;
    for (ProfileParameter parameter : {ProfileParameter::VideoSize, ProfileParameter::VideoBitRate,
                                       ProfileParameter::VideoEncoder}) {
        // StoreParameter receives both the item's index in the catalog list and its text.
        const QStringList items = catalog_.Choices(code, parameter).Items;
        for (int index = 0; index < items.size(); ++index) {
            const QString& item = items[index];
            SCOPED_TRACE(std::to_string(code) + " " + entry->Name + ": item " + item.toStdString());
            UseProfile(code);
            StoreParameter(settings_.Ini(), catalog_, code, parameter, index, item);
            const OutputFacts f = Convert(source);
            ++converted;
            ExpectDevicePlays(code, f);

            if (parameter == ProfileParameter::VideoSize) {
                // An "as source" size must keep the source's 320 x 240; any other item is the WxH
                // text the output must match.
                const QString size = IsFrameSizeAsSource(item) ? "320x240" : item;
                EXPECT_EQ(QString("%1x%2").arg(f.Width).arg(f.Height), size);
            }
            if (parameter == ProfileParameter::VideoEncoder) {
                // Any encoder item other than "H264" must produce MPEG-4.
                EXPECT_EQ(f.VideoCodec, item == "H264" ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
            }
            // The rates the profile offers are the device's; "as source" beyond them is
            // reported.
            const QString bitrate = Stored(code, profile::paraVideoBitRate);
            // The limit follows the codec actually written, since an encoder item can change it.
            const int limit = LimitsOf(code, f.VideoCodec).MaxKbps;
            if (!IsAsSource(bitrate)) {
                EXPECT_LE(bitrate.toInt(), limit);
            }
            // A warning is expected exactly when the rate is "as source" and the source's bit/s
            // exceeds the cap in kbit/s. For example, 900000 bit/s against 768 gives 900000 >
            // 768000.
            if (IsAsSource(bitrate) && sourceVideo.BitRate > limit * 1000) {
                EXPECT_FALSE(warnings_.empty());
            } else {
                // The streamed front() is evaluated only when the expectation fails, that is, only
                // when the vector is not empty.
                EXPECT_TRUE(warnings_.empty()) << warnings_.front();
            }
            // The audio bit rate stored for any item stays at or below 160 kbit/s.
            EXPECT_LE(Stored(code, profile::paraAudioBitRate).toDouble(), 160.0);
        }
    }
    // Fails a device profile whose three lists are all empty.
    EXPECT_GT(converted, 0) << "a device profile without list items";
}

INSTANTIATE_TEST_SUITE_P(DeviceProfiles, DeviceListItemsTest,
                         testing::ValuesIn(DeviceProfileCodes()),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Profile" + std::to_string(info.param);
                         });

// A source larger than the device takes, converted "as source", is said so in the log, in lines
// that name the task.
TEST_F(DeviceOutputTest, AsSourceBeyondTheDeviceIsReported) {
    // A 1280 x 720 intra-only source with a 4 Mbit/s target. Its rate must exceed the 768 kbit/s
    // cap of small-screen profile 2.
    const std::string source = Source(0.3, 1280, 720, true);
    MediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(source));
    VideoStreamInfo sourceVideo;
    ASSERT_TRUE(probe.GetVideoStreamInfo(probe.FirstVideoStream(), sourceVideo));
    // Guards the premise: without a rate above 768 kbit/s, the second warning would not be due.
    ASSERT_GT(sourceVideo.BitRate, 768000);

    UseProfile(2);
    // The index and text must match an entry of profile 2's lists; indexes 5 and 7 are taken to
    // hold "as source".
    StoreParameter(settings_.Ini(), catalog_, 2, ProfileParameter::VideoSize, 5, "as source");
    StoreParameter(settings_.Ini(), catalog_, 2, ProfileParameter::VideoBitRate, 7, "as source");
    const OutputFacts f = Convert(source);
    EXPECT_EQ(f.Width, 1280);
    EXPECT_EQ(f.Height, 720);
    // Exactly two warnings: the size one first, then the bit-rate one, each starting with the task
    // number and profile code.
    ASSERT_EQ(warnings_.size(), 2u);
    for (const std::string& warning : warnings_)
        EXPECT_EQ(warning.rfind("task 0: Profile 2: ", 0), 0u) << warning;
    EXPECT_NE(warnings_[0].find("1280x720"), std::string::npos) << warnings_[0];
    EXPECT_NE(warnings_[0].find("320x240"), std::string::npos) << warnings_[0];
    EXPECT_NE(warnings_[1].find("768 kbit/s"), std::string::npos) << warnings_[1];
}

}  // namespace
