// The "Phones, Tablets and Web" profiles convert what today's phones hold (any size, the rates
// they record at, variable rates, turned pictures, surround sound) into files today's players
// start at once: read back with the libraries, never compared byte by byte.

#include "common/Settings.h"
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

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace kavel;

namespace {

// The first video stream's rate and picture count as the libraries read them back.
struct VideoTiming {
    AVRational Rate{0, 1};
    int Pictures = 0;
};

VideoTiming ReadTiming(const std::string& path) {
    VideoTiming timing;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return timing;
    InputFormatPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return timing;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return timing;
    timing.Rate = input->streams[video]->avg_frame_rate;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video)
            ++timing.Pictures;
        av_packet_unref(packet.get());
    }
    return timing;
}

// The names of an MP4's top-level boxes in file order.
std::vector<std::string> TopLevelBoxes(const QString& path) {
    QFile file(path);
    std::vector<std::string> boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            break;
        const auto byte = [&](int i) { return quint64(quint8(head[i])); };
        quint64 size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (size == 1 && head.size() == 16) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | byte(i);
        }
        boxes.push_back(head.mid(4, 4).toStdString());
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

// A Matroska copy of the first pictures of a source's video, each at the time in milliseconds
// that timeOf gives its index; an index past the last picture wanted is negative.
std::string CopyWithTimes(const std::string& source, const std::string& name,
                          const std::function<int64_t(int index)>& timeOf) {
    const std::string target = fixtures::TempPath(name);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, source.c_str(), nullptr, nullptr) < 0)
        return {};
    InputFormatPtr input(raw);
    avformat_find_stream_info(input.get(), nullptr);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", target.c_str()) < 0)
        return {};
    FormatContextPtr output(out);
    AVStream* stream = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar);
    stream->codecpar->codec_tag = 0;
    stream->time_base = AVRational{1, 1000};
    if (avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE) < 0)
        return {};
    if (avformat_write_header(out, nullptr) < 0) {
        avio_closep(&out->pb);
        return {};
    }
    PacketPtr packet(av_packet_alloc());
    int index = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == 0) {
            const int64_t ms = timeOf(index++);
            if (ms < 0) {
                av_packet_unref(packet.get());
                break;
            }
            packet->pts = packet->dts = ms;
            packet->duration = 0;
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet.get());
        }
        av_packet_unref(packet.get());
    }
    av_write_trailer(out);
    avio_closep(&out->pb);
    return target;
}

// A copy of a 25 fps Matroska source whose pictures come at uneven times: 40 ms gaps that
// alternate between 20 and 60 ms, so the average stays 25 per second while no two neighbours
// are 40 ms apart.
std::string MakeVariableRateCopy(const std::string& source, const std::string& name) {
    return CopyWithTimes(source, name,
                         [](int index) { return index * 40 + (index % 2 ? -20 : 0) + 20; });
}

// A copy of a 30 fps Matroska source in the manner of a phone that slows down in the dark:
// its first second is steady at 30 per second, then the pictures come one and three steps of
// 1/30 s apart, 15 per second on average. The libraries guess a stream's average rate from its
// first pictures, so the copy says 30 while its pictures average less.
std::string MakeSlowingCopy(const std::string& source, const std::string& name, int pictures) {
    int64_t step = 0;  // in 1/30 s, of the next picture
    return CopyWithTimes(source, name, [&step, pictures](int index) -> int64_t {
        if (index >= pictures)
            return -1;
        const int64_t ms = (step * 1000 + 15) / 30;
        step += index < 30 ? 1 : (index % 2 ? 1 : 3);
        return ms;
    });
}

class TodaysProfilesTest : public testing::Test, protected test::ProgramFixture {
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

    // Converts the source through the batch run; the output's path, empty when the row did not
    // convert.
    QString Convert(const std::string& source) {
        list_.Clear();
        list_.Add({QString::fromStdString(source)});
        taskError_.clear();
        if (!run_.Start())
            return {};
        WaitPumping([this] { return !run_.Running(); });
        run_.Finish();
        if (list_.Row(0).Progress != "100%")
            return {};
        return list_.Row(0).Record.DestFile;
    }

    static fixtures::MediaParams Clip(int width, int height, double seconds = 0.4) {
        fixtures::MediaParams params;
        params.Seconds = seconds;
        params.Width = width;
        params.Height = height;
        return params;
    }

    BatchRun run_{engine_, list_, settings_, catalog_, prompter_};
    std::string taskError_;
};

// A picture that fits stays as it is: nothing is scaled up to the profile's box.
TEST_F(TodaysProfilesTest, SmallPictureKeepsItsSize) {
    UseProfile(600);
    const QString output = Convert(fixtures::MakeMedia(Clip(640, 480)));
    ASSERT_FALSE(output.isEmpty()) << taskError_;
    const fixtures::DecodedVideo video = fixtures::DecodeVideo(output.toStdString());
    EXPECT_EQ(video.Width, 640);
    EXPECT_EQ(video.Height, 480);
}

// "as source" keeps NTSC's 30000/1001 and 60 exactly, every picture once; a variable-rate
// recording comes out at its average rate with as many pictures as it had.
TEST_F(TodaysProfilesTest, FrameRateAsSource) {
    UseProfile(600);
    struct Case {
        const char* name;
        std::string source;
        AVRational rate;
        bool exact;
    };
    fixtures::MediaParams ntsc = Clip(320, 240, 1.0);
    ntsc.FrameRate = {30000, 1001};
    fixtures::MediaParams sixty = Clip(320, 240, 1.0);
    sixty.FrameRate = {60, 1};
    fixtures::MediaParams steady = Clip(320, 240, 2.0);
    steady.Container = "matroska";
    const Case cases[] = {
        {"30000/1001", fixtures::MakeMedia(ntsc), {30000, 1001}, true},
        {"60", fixtures::MakeMedia(sixty), {60, 1}, true},
        {"variable",
         MakeVariableRateCopy(fixtures::MakeMedia(steady), "variable.mkv"),
         {25, 1},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.source.empty());
        const VideoTiming source = ReadTiming(c.source);
        const QString output = Convert(c.source);
        ASSERT_FALSE(output.isEmpty()) << taskError_;
        const VideoTiming converted = ReadTiming(output.toStdString());
        // The average of uneven times is what the file's times give, near 25 but not exact.
        if (c.exact)
            EXPECT_EQ(av_cmp_q(converted.Rate, c.rate), 0)
                << converted.Rate.num << "/" << converted.Rate.den;
        else
            EXPECT_NEAR(av_q2d(converted.Rate), av_q2d(c.rate), 0.5);
        EXPECT_NEAR(converted.Pictures, source.Pictures, 1);
        QFile::remove(output);
    }
}

// A recording whose rate drops after its first second, "as source" in every profile: each
// picture once, in order, none copied, so the output's rate is the source's average, though
// the libraries guess 30 per second from the start of the source.
TEST_F(TodaysProfilesTest, VariableRateKeepsEveryPictureOnce) {
    fixtures::MediaParams steady = Clip(320, 240, 2.4);
    steady.Container = "matroska";
    steady.FrameRate = {30, 1};
    const std::string source = MakeSlowingCopy(fixtures::MakeMedia(steady), "slowing.mkv", 65);
    ASSERT_FALSE(source.empty());
    std::vector<int> expected(65);
    for (int i = 0; i < 65; ++i) expected[size_t(i)] = i;
    ASSERT_EQ(fixtures::DecodeVideo(source).Counters, expected);
    for (int code : {600, 601, 602, 603, 604, 605}) {
        SCOPED_TRACE(code);
        UseProfile(code);
        const QString output = Convert(source);
        ASSERT_FALSE(output.isEmpty()) << taskError_;
        const fixtures::DecodedVideo video = fixtures::DecodeVideo(output.toStdString());
        EXPECT_EQ(video.Counters, expected);
        // The source's times: 64 gaps over 98 steps of 1/30 s.
        ASSERT_GE(video.PtsUS.size(), 2u);
        const double span = double(video.PtsUS.back() - video.PtsUS.front()) / 1e6;
        EXPECT_NEAR(double(video.PtsUS.size() - 1) / span, 64.0 / (98.0 / 30), 0.3);
        QFile::remove(output);
    }
}

// A phone or a browser reads the index before the pictures: it is written at the front.
TEST_F(TodaysProfilesTest, Mp4IndexComesFirst) {
    for (int code : {600, 602}) {
        SCOPED_TRACE(code);
        UseProfile(code);
        const QString output = Convert(fixtures::MakeMedia(Clip(320, 240)));
        ASSERT_FALSE(output.isEmpty()) << taskError_;
        const std::vector<std::string> boxes = TopLevelBoxes(output);
        const auto position = [&](const char* name) {
            return std::find(boxes.begin(), boxes.end(), name) - boxes.begin();
        };
        ASSERT_LT(position("mdat"), qsizetype(boxes.size()));
        EXPECT_LT(position("moov"), position("mdat"));
        EXPECT_EQ(boxes.front(), "ftyp");
    }
}

// A recording turned by its display matrix comes out upright: the frame counter reads in the
// portrait picture.
TEST_F(TodaysProfilesTest, TurnedRecordingComesOutUpright) {
    fixtures::MediaParams turned = Clip(320, 240);
    turned.Rotation = 90;
    UseProfile(600);
    const QString output = Convert(fixtures::MakeMedia(turned));
    ASSERT_FALSE(output.isEmpty()) << taskError_;
    const fixtures::DecodedVideo video = fixtures::DecodeVideo(output.toStdString());
    EXPECT_EQ(video.Width, 240);
    EXPECT_EQ(video.Height, 320);
    ASSERT_FALSE(video.Counters.empty());
    for (size_t i = 0; i < video.Counters.size(); ++i) EXPECT_EQ(video.Counters[i], int(i));
}

// 5.1 and 7.1 sound is mixed down to stereo with centre and surrounds kept: the same tone on
// every channel adds up louder than the front pair alone would give.
TEST_F(TodaysProfilesTest, SurroundIsMixedDownToStereo) {
    for (int channels : {6, 8}) {
        SCOPED_TRACE(channels);
        fixtures::MediaParams surround = Clip(160, 120);
        surround.AudioStreams = 1;
        surround.Channels = channels;
        surround.SampleRate = 48000;
        for (int code : {600, 604}) {
            SCOPED_TRACE(code);
            UseProfile(code);
            const std::string source = fixtures::MakeMedia(surround);
            const QString output = Convert(source);
            ASSERT_FALSE(output.isEmpty()) << taskError_;
            const fixtures::DecodedAudio audio = fixtures::DecodeAudio(output.toStdString());
            EXPECT_EQ(audio.Channels, 2);
            EXPECT_NEAR(audio.ToneHz, 440.0, 5.0);
            // Every channel holds the same tone: the front pair alone would keep its level.
            const double sourcePeak = fixtures::DecodeAudio(source).Peak;
            EXPECT_GT(audio.Peak, 1.3 * sourcePeak) << sourcePeak;
            QFile::remove(output);
        }
    }
}

// An encoder that the profile names and the libraries lack fails the file with its name, leaves
// nothing behind, and never writes something else instead.
TEST_F(TodaysProfilesTest, MissingEncoderFailsTheFileByName) {
    UseProfile(605);
    settings_.Ini().WriteString(ProfileSection(605), profile::paraVideoEncoder, "libnosuchav1");
    EXPECT_TRUE(Convert(fixtures::MakeMedia(Clip(160, 120))).isEmpty());
    EXPECT_EQ(list_.Row(0).Progress, "Failed");
    EXPECT_TRUE(list_.Row(0).FailReason.contains("\"libnosuchav1\""))
        << list_.Row(0).FailReason.toStdString();
    EXPECT_TRUE(QDir(dir_.filePath("out")).entryList(QDir::Files).isEmpty());
}

}  // namespace
