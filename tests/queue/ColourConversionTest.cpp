// Every output says what its colours are, in the numbers its player assumes: phone HDR clips
// (HLG, PQ) are tone-mapped to BT.709 SDR for 8-bit outputs as the libraries' own chain maps
// them, kept in 10 bits where today's HEVC plays them, and an HD source's BT.709 numbers become
// BT.601 ones for an SD device. Outputs are read back with the libraries.

#include "common/Settings.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/LibraryHandles.h"
#include "engine/base/MainThread.h"
#include "profiles/ProfileCatalog.h"
#include "profiles/ProfileTable.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/ColourFixtures.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
}

using namespace kavel;

namespace {

// What the libraries' own tone mapping makes of an HDR picture: linear light, the gamut mapped
// to BT.709, the Hable curve at the peak the pictures' metadata give, BT.709 video range.
const char* const kLibrariesToneMapping =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";

// The patches of a picture as 8-bit RGB, read with the matrix the picture is tagged with.
std::vector<fixtures::RgbMean> RgbPatches(const AVFrame& picture) {
    std::vector<fixtures::RgbMean> rgb;
    for (const fixtures::PatchMean& mean : fixtures::PatchMeans(picture))
        rgb.push_back(fixtures::ToRgb(mean, picture.colorspace));
    return rgb;
}

// The output's video stream parameters as the libraries read them back (container and
// bitstream), with the stream's side data.
struct OutputVideo {
    AVCodecID Codec = AV_CODEC_ID_NONE;
    int Profile = -1;
    AVPixelFormat Format = AV_PIX_FMT_NONE;
    AVColorPrimaries Primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic Transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;
    bool StreamMastering = false;
};

OutputVideo ReadOutputVideo(const std::string& path) {
    OutputVideo video;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return video;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    avformat_find_stream_info(input.get(), nullptr);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return video;
    const AVStream* stream = input->streams[index];
    const AVCodecParameters* p = stream->codecpar;
    video.Codec = p->codec_id;
    video.Profile = p->profile;
    video.Format = static_cast<AVPixelFormat>(p->format);
    video.Primaries = p->color_primaries;
    video.Transfer = p->color_trc;
    video.Matrix = p->color_space;
    video.Range = p->color_range;
    video.StreamMastering =
        av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr) != nullptr;
    return video;
}

class ColourConversionTest : public testing::Test, protected test::ProgramFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError(); }

    void SetUp() override {
        QObject::connect(&run_, &BatchRun::TaskEnded, [this](int, int, const TerminateInfo& info) {
            taskError_ = info.ExceptionMsg;
        });
    }

    void UseProfile(int code) {
        settings_.SetFormat(QString::number(code), QString::fromLatin1(FindProfile(code)->Name));
        RestoreDefaults(settings_.Ini(), catalog_, code);
    }

    std::string Convert(const std::string& source) {
        list_.Clear();
        list_.Add({QString::fromStdString(source)});
        taskError_.clear();
        if (!run_.Start())
            return {};
        WaitPumping([this] { return !run_.Running(); });
        run_.Finish();
        if (list_.Row(0).Progress != "100%")
            return {};
        return list_.Row(0).Record.DestFile.toStdString();
    }

    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
    std::string taskError_;
};

struct HdrCase {
    const char* Name;
    fixtures::ColourClipParams (*Clip)();
    AVColorTransferCharacteristic Transfer;
};

const HdrCase kHdrCases[] = {
    {"HLG", &fixtures::HlgClip, AVCOL_TRC_ARIB_STD_B67},
    {"PQ", &fixtures::PqClip, AVCOL_TRC_SMPTE2084},
};

// The tolerance, in 8-bit RGB levels of a patch's mean: the greys come out exact; H.264 at the
// iPod profile's rate, the scaling to 320x240, the BT.601 re-coding and our one-step
// linearisation (transfer and gamut at once) move the colours beyond the BT.709 gamut (which
// the chain leaves unclipped, as the libraries' own does) by up to 5.4 levels (PQ blue). The
// picture squeezed into 8 bits without tone mapping is 200 levels off.
constexpr double kToneTolerance = 6.0;

TEST_F(ColourConversionTest, HdrBecomesBt709SdrForEightBitDevices) {
    UseProfile(1);
    for (const HdrCase& c : kHdrCases) {
        SCOPED_TRACE(c.Name);
        const std::string source = fixtures::MakeColourClip(c.Clip());
        const std::string output = Convert(source);
        ASSERT_FALSE(output.empty()) << taskError_;

        const OutputVideo video = ReadOutputVideo(output);
        EXPECT_EQ(video.Format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(video.Primaries, AVCOL_PRI_BT709);
        EXPECT_EQ(video.Transfer, AVCOL_TRC_BT709);
        // 320x240: an SD player reads BT.601 numbers.
        EXPECT_EQ(video.Matrix, AVCOL_SPC_SMPTE170M);
        EXPECT_EQ(video.Range, AVCOL_RANGE_MPEG);

        FramePtr original = fixtures::DecodePicture(source);
        ASSERT_TRUE(original);
        FramePtr reference =
            fixtures::FilterPicture(*original, kLibrariesToneMapping, AV_PIX_FMT_YUV420P);
        ASSERT_TRUE(reference);
        FramePtr converted = fixtures::DecodePicture(output);
        ASSERT_TRUE(converted);
        const auto expected = RgbPatches(*reference);
        const auto actual = RgbPatches(*converted);
        EXPECT_LE(fixtures::LargestDifference(expected, actual), kToneTolerance);
    }
}

TEST_F(ColourConversionTest, TodaysHevcVp9AndAv1KeepHdrInTenBits) {
    const struct {
        int Profile;
        AVCodecID Codec;
        int CodecProfile;
    } profiles[] = {{602, AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN_10},
                    {604, AV_CODEC_ID_VP9, FF_PROFILE_VP9_2},
                    {605, AV_CODEC_ID_AV1, FF_PROFILE_AV1_MAIN}};
    for (const auto& p : profiles) {
        UseProfile(p.Profile);
        for (const HdrCase& c : kHdrCases) {
            SCOPED_TRACE(std::to_string(p.Profile) + " " + c.Name);
            const std::string source = fixtures::MakeColourClip(c.Clip());
            const std::string output = Convert(source);
            ASSERT_FALSE(output.empty()) << taskError_;
            const OutputVideo video = ReadOutputVideo(output);
            EXPECT_EQ(video.Codec, p.Codec);
            EXPECT_EQ(video.Profile, p.CodecProfile);
            EXPECT_EQ(video.Format, AV_PIX_FMT_YUV420P10LE);
            EXPECT_EQ(video.Primaries, AVCOL_PRI_BT2020);
            EXPECT_EQ(video.Transfer, c.Transfer);
            EXPECT_EQ(video.Matrix, AVCOL_SPC_BT2020_NCL);
            // The mastering display travels in the pictures or in the container.
            FramePtr picture = fixtures::DecodePicture(output);
            ASSERT_TRUE(picture);
            const AVFrameSideData* mastering =
                av_frame_get_side_data(picture.get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
            EXPECT_TRUE(mastering || video.StreamMastering);
            if (mastering) {
                const auto* display =
                    reinterpret_cast<const AVMasteringDisplayMetadata*>(mastering->data);
                EXPECT_NEAR(av_q2d(display->max_luminance), 1000.0, 1.0);
            }
            if (p.Codec == AV_CODEC_ID_HEVC) {
                const AVFrameSideData* light =
                    av_frame_get_side_data(picture.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
                ASSERT_TRUE(light);
                EXPECT_EQ(reinterpret_cast<const AVContentLightMetadata*>(light->data)->MaxCLL,
                          1000u);
            }
        }
    }
}

TEST_F(ColourConversionTest, TodaysHevcConvertsWhenAsked) {
    UseProfile(602);
    settings_.Ini().WriteString(profile::SectionPrefix + "602", profile::paraHdr,
                                profile::HdrToSdr);
    const std::string output = Convert(fixtures::MakeColourClip(fixtures::HlgClip()));
    ASSERT_FALSE(output.empty()) << taskError_;
    const OutputVideo video = ReadOutputVideo(output);
    EXPECT_EQ(video.Format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video.Transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(video.Primaries, AVCOL_PRI_BT709);
}

TEST_F(ColourConversionTest, HdSourceGetsBt601NumbersForAnSdDevice) {
    UseProfile(1);
    const std::string source = fixtures::MakeColourClip(fixtures::Bt709HdClip());
    const std::string output = Convert(source);
    ASSERT_FALSE(output.empty()) << taskError_;
    const OutputVideo video = ReadOutputVideo(output);
    EXPECT_EQ(video.Matrix, AVCOL_SPC_SMPTE170M);
    EXPECT_EQ(video.Primaries, AVCOL_PRI_BT709);
    FramePtr converted = fixtures::DecodePicture(output);
    ASSERT_TRUE(converted);
    const std::vector<fixtures::PatchMean> patches = fixtures::PatchMeans(*converted);
    // Pure red in BT.601 numbers is 81/90/240 (BT.709's 63/102/240 would look orange-pink on
    // the device).
    EXPECT_NEAR(patches[6].Y, 81.0, 3.0);
    EXPECT_NEAR(patches[6].Cb, 90.0, 3.0);
    EXPECT_NEAR(patches[6].Cr, 240.0, 3.0);
    // Read as BT.601, every patch keeps its colour.
    FramePtr original = fixtures::DecodePicture(source);
    ASSERT_TRUE(original);
    EXPECT_LE(fixtures::LargestDifference(RgbPatches(*original), RgbPatches(*converted)), 5.0);
}

TEST_F(ColourConversionTest, UntaggedSourcesAreTaggedByTheirSizeClass) {
    struct Case {
        int Profile;
        AVColorSpace Matrix;
        AVColorPrimaries Primaries;
    };
    // 160x120 plain MPEG-4 without a colour description: SD numbers, said out loud.
    const Case cases[] = {{1, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M},
                          {600, AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M}};
    fixtures::MediaParams params;
    params.Seconds = 0.4;
    const std::string source = fixtures::MakeMedia(params);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Profile);
        UseProfile(c.Profile);
        const std::string output = Convert(source);
        ASSERT_FALSE(output.empty()) << taskError_;
        const OutputVideo video = ReadOutputVideo(output);
        EXPECT_EQ(video.Matrix, c.Matrix);
        EXPECT_EQ(video.Primaries, c.Primaries);
        EXPECT_EQ(video.Transfer, AVCOL_TRC_SMPTE170M);
        EXPECT_EQ(video.Range, AVCOL_RANGE_MPEG);
    }
}

}  // namespace
