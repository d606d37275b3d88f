// What the job builder fits to each family's players, read back from converted files: the pixel
// format, the four-character tag, the H.264 level and rate ceiling, for the list items of the
// QuickTime, general video and general audio families that the defaults never reach (other
// encoders in AVI, WMV1, 1080p, the other audio encoders) and the H.264 rate ceiling of the
// device, general and today's families, one short conversion each.

#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cctype>
#include <regex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

using namespace kavel;

namespace {

// What the libraries read back from a converted file.
struct Written {
    std::string Format;
    AVCodecID Video = AV_CODEC_ID_NONE;
    unsigned Tag = 0;
    int Width = 0, Height = 0;
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
    int Level = 0;
    long MaxRateKbps = 0;  // H.264 only: the encoder's own record of its rate ceiling, 0: none
    AVCodecID Audio = AV_CODEC_ID_NONE;

    std::string Describe() const {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string(tag, Tag);
        const char* pixels = av_get_pix_fmt_name(PixelFormat);
        return Format + " " + avcodec_get_name(Video) + " [" + tag + "] " + std::to_string(Width) +
               "x" + std::to_string(Height) + " " + (pixels ? pixels : "?") + " level " +
               std::to_string(Level) + " maxrate " + std::to_string(MaxRateKbps) + " audio " +
               avcodec_get_name(Audio);
    }
};

Written ReadBack(const std::string& path) {
    Written written;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return written;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return written;
    }
    written.Format = context->iformat->name;
    int video = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* codec = context->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
            video = int(i);
            written.Video = codec->codec_id;
            written.Tag = codec->codec_tag;
            written.Width = codec->width;
            written.Height = codec->height;
            written.PixelFormat = AVPixelFormat(codec->format);
            written.Level = codec->level;
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            written.Audio = codec->codec_id;
        }
    }
    // x264 writes its settings into the first pictures; the ceiling is there as "vbv_maxrate".
    AVPacket* packet = av_packet_alloc();
    for (int read = 0;
         written.Video == AV_CODEC_ID_H264 && read < 20 && av_read_frame(context, packet) >= 0;
         ++read) {
        if (packet->stream_index == video) {
            const std::string bytes(reinterpret_cast<const char*>(packet->data),
                                    size_t(packet->size));
            std::smatch found;
            if (std::regex_search(bytes, found, std::regex("vbv_maxrate=([0-9]+)"))) {
                written.MaxRateKbps = std::stol(found[1]);
                av_packet_unref(packet);
                break;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return written;
}

unsigned Tag(const char* text) {
    return MKTAG(text[0], text[1], text[2], text[3]);
}

struct ItemCase {
    int Code;
    ProfileParameter Parameter;
    const char* Item;
    const char* Format;  // part of the demuxer's name
    AVCodecID Video;     // AV_CODEC_ID_NONE: audio only
    const char* Tag;     // nullptr: not checked
    int Width, Height;
    // The pixel formats a player of the kind takes (the first two; NONE: not checked).
    AVPixelFormat Pixels, OrPixels;
    int MinLevel;     // H.264: the least level that covers the frame and its rate
    long MaxRate;     // H.264: the ceiling in kbit/s (0: not checked)
    AVCodecID Audio;  // NONE: not checked
};

void PrintTo(const ItemCase& c, std::ostream* out) {
    *out << c.Code << " " << c.Item;
}

constexpr ProfileParameter kSize = ProfileParameter::VideoSize;
constexpr ProfileParameter kVideo = ProfileParameter::VideoEncoder;
constexpr ProfileParameter kSound = ProfileParameter::AudioEncoder;
constexpr ProfileParameter kRate = ProfileParameter::VideoBitRate;
constexpr AVPixelFormat k420 = AV_PIX_FMT_YUV420P;
constexpr AVPixelFormat kJ420 = AV_PIX_FMT_YUVJ420P;
constexpr AVPixelFormat kAny = AV_PIX_FMT_NONE;
constexpr AVCodecID kNone = AV_CODEC_ID_NONE;

// clang-format off
const ItemCase kItems[] = {
    // The rate ceiling of H.264 in each kind of family: a device's is its list's highest rate,
    // elsewhere it follows the bit rate (half as much again, at least 1500 kbit/s).
    {1,   kRate, "256",        "mp4", AV_CODEC_ID_H264, nullptr, 320, 240, k420, k420, 30, 768, kNone},
    {205, kRate, "1500",       "mp4", AV_CODEC_ID_H264, nullptr, 1280, 720, k420, k420, 31, 5000, kNone},
    {600, kRate, "6000",       "mp4", AV_CODEC_ID_H264, nullptr, 160, 120, k420, k420, 30, 9000, kNone},
    // QuickTime: the other encoder, 1080p (level 4.0 at 29.97 fps) and the highest rate.
    {300, kVideo, "MPEG-4",    "mov", AV_CODEC_ID_MPEG4, nullptr, 640, 480, k420, k420, 0, 0, AV_CODEC_ID_AAC},
    {300, kSize, "1920x1080",  "mov", AV_CODEC_ID_H264, nullptr, 1920, 1080, k420, k420, 40, 0, kNone},
    {300, kRate, "5000",       "mov", AV_CODEC_ID_H264, nullptr, 640, 480, k420, k420, 30, 7500, kNone},
    {300, kSound, "MP3",       "mov", AV_CODEC_ID_H264, nullptr, 640, 480, k420, k420, 30, 0, AV_CODEC_ID_MP3},
    // General video: every encoder an AVI offers, with the tag its players look for.
    {402, kVideo, "H264",      "mp4", AV_CODEC_ID_H264, nullptr, 640, 480, k420, k420, 30, 1800, kNone},
    {403, kVideo, "MPEG-4",    "mp4", AV_CODEC_ID_MPEG4, nullptr, 640, 480, k420, k420, 0, 0, kNone},
    {404, kVideo, "MPEG-4",    "avi", AV_CODEC_ID_MPEG4, "FMP4", 640, 480, k420, k420, 0, 0, kNone},
    {404, kVideo, "Xvid",      "avi", AV_CODEC_ID_MPEG4, "XVID", 640, 480, k420, k420, 0, 0, kNone},
    {404, kVideo, "H264",      "avi", AV_CODEC_ID_H264, "H264", 640, 480, k420, k420, 30, 1800, kNone},
    {404, kVideo, "msmpeg4",   "avi", AV_CODEC_ID_MSMPEG4V3, "MP43", 640, 480, k420, k420, 0, 0, kNone},
    {404, kVideo, "mjpeg",     "avi", AV_CODEC_ID_MJPEG, "MJPG", 640, 480, kJ420, kJ420, 0, 0, kNone},
    {404, kSize, "1920x1080",  "avi", AV_CODEC_ID_MPEG4, "FMP4", 1920, 1080, k420, k420, 0, 0, kNone},
    {404, kSound, "MP2",       "avi", AV_CODEC_ID_MPEG4, nullptr, 640, 480, kAny, kAny, 0, 0, AV_CODEC_ID_MP2},
    {404, kSound, "AC-3",      "avi", AV_CODEC_ID_MPEG4, nullptr, 640, 480, kAny, kAny, 0, 0, AV_CODEC_ID_AC3},
    {404, kSound, "PCM_S16",   "avi", AV_CODEC_ID_MPEG4, nullptr, 640, 480, kAny, kAny, 0, 0, AV_CODEC_ID_PCM_S16LE},
    {405, kVideo, "wmv1",      "asf", AV_CODEC_ID_WMV1, nullptr, 640, 480, k420, k420, 0, 0, kNone},
    {405, kSize, "1920x1080",  "asf", AV_CODEC_ID_WMV2, nullptr, 1920, 1080, k420, k420, 0, 0, kNone},
    {405, kSound, "WMA1",      "asf", AV_CODEC_ID_WMV2, nullptr, 640, 480, kAny, kAny, 0, 0, AV_CODEC_ID_WMAV1},
    {401, kSound, "AC-3",      "mpeg", AV_CODEC_ID_MPEG2VIDEO, nullptr, 720, 480, k420, k420, 0, 0, AV_CODEC_ID_AC3},
    {406, kSound, "AC-3",      "avi", AV_CODEC_ID_MPEG4, "DIVX", 640, 480, k420, k420, 0, 0, AV_CODEC_ID_AC3},
};
// clang-format on

class FamilyListItemsTest : public testing::TestWithParam<ItemCase>,
                            protected test::ProgramFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }

    // A 4:4:4 source, as today's cameras and screen recorders give: what a player of the
    // family takes is the job builder's doing, not the source's.
    static std::string Source() {
        return fixtures::MakeMedia({.Seconds = 0.2,
                                    .PixelFormat = AV_PIX_FMT_YUV444P,
                                    .VideoCodec = "libx264",
                                    .AudioStreams = 1});
    }

    // The profile with its catalog defaults and one item of one list picked, as the parameter
    // editor stores it; the source converted through the batch run and read back.
    Written Convert(int code, ProfileParameter parameter, const QString& item) {
        settings_.SetFormat(QString::number(code), QString::fromLatin1(FindProfile(code)->Name));
        RestoreDefaults(settings_.Ini(), catalog_, code);
        const QStringList items = catalog_.Choices(code, parameter).Items;
        const int index = int(items.indexOf(item));
        if (index < 0) {
            ADD_FAILURE() << item.toStdString() << " is no item of the list";
            return {};
        }
        StoreParameter(settings_.Ini(), catalog_, code, parameter, index, item);
        list_.Clear();
        list_.Add({QString::fromStdString(Source())});
        std::string error;
        BatchRun run{engine_, list_, settings_, catalog_, prompter_};
        QObject::connect(&run, &BatchRun::TaskEnded,
                         [&](int, int, const TerminateInfo& info) { error = info.ExceptionMsg; });
        if (!run.Start()) {
            ADD_FAILURE() << "nothing started: " << prompter_.messages.join("; ").toStdString();
            return {};
        }
        WaitPumping([&run] { return !run.Running(); });
        run.Finish();
        EXPECT_EQ(list_.Row(0).Progress, "100%") << error;
        const QString output = list_.Row(0).Record.DestFile;
        Written written = ReadBack(output.toStdString());
        QFile::remove(output);
        return written;
    }
};

TEST_P(FamilyListItemsTest, ConvertsToWhatItsPlayersTake) {
    const ItemCase& c = GetParam();
    SCOPED_TRACE(std::to_string(c.Code) + " " + FindProfile(c.Code)->Name + ": " + c.Item);
    const Written w = Convert(c.Code, c.Parameter, QString::fromLatin1(c.Item));
    SCOPED_TRACE(w.Describe());
    EXPECT_NE(w.Format.find(c.Format), std::string::npos);
    EXPECT_EQ(w.Video, c.Video);
    if (c.Tag) {
        EXPECT_EQ(w.Tag, Tag(c.Tag));
    }
    EXPECT_EQ(w.Width, c.Width);
    EXPECT_EQ(w.Height, c.Height);
    if (c.Pixels != kAny) {
        EXPECT_TRUE(w.PixelFormat == c.Pixels || w.PixelFormat == c.OrPixels);
    }
    if (c.Video == AV_CODEC_ID_H264) {
        EXPECT_GE(w.Level, c.MinLevel);
        if (c.MaxRate > 0) {
            EXPECT_EQ(w.MaxRateKbps, c.MaxRate);
        }
    }
    if (c.Audio != kNone) {
        EXPECT_EQ(w.Audio, c.Audio);
    }
}

// One case per item, named by profile and item, so that they spread over the test runners.
std::string CaseName(const testing::TestParamInfo<ItemCase>& info) {
    std::string name = "p" + std::to_string(info.param.Code) + "_";
    for (const char* c = info.param.Item; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyListItemsTest, testing::ValuesIn(kItems), CaseName);

}  // namespace
