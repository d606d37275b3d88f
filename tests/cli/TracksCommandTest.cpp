#include "cli/ConvertCommand.h"

#include "engine/base/FFmpegLoader.h"
#include "engine/probe/MediaProbe.h"
#include "engine/probe/MediaTracks.h"
#include "support/ColourFixtures.h"
#include "support/MediaFixtures.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace kavel {
namespace {

namespace fs = std::filesystem;

// A film as people have them: pictures without a language, an English sound track (440 Hz), a
// Spanish one marked as the default (660 Hz) and English subtitles.
fixtures::MediaParams FilmParams() {
    return {.Container = "matroska",
            .Seconds = 1.2,
            .AudioStreams = 2,
            .SubtitleStreams = 1,
            .StreamLanguages = {"", "eng", "spa", "eng"},
            .DefaultAudioStream = 1};
}

struct Written {
    std::vector<TrackInfo> Tracks;
    std::string File;

    std::vector<TrackInfo> Of(TrackInfo::Kind kind) const {
        std::vector<TrackInfo> found;
        std::copy_if(Tracks.begin(), Tracks.end(), std::back_inserter(found),
                     [kind](const TrackInfo& track) { return track.Type == kind; });
        return found;
    }
};

// The text of the first event of the file's first subtitle stream (else of the stream at
// wanted), decoded as players do.
std::string FirstSubtitleText(const std::string& path, int wanted = -1) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return "(no file)";
    avformat_find_stream_info(context, nullptr);
    std::string text = "(no event)";
    const int index = wanted >= 0
                          ? wanted
                          : av_find_best_stream(context, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVCodec* codec = avcodec_find_decoder(context->streams[index]->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, context->streams[index]->codecpar);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index) {
                AVSubtitle subtitle{};
                int got = 0;
                if (avcodec_decode_subtitle2(decoder, &subtitle, &got, packet) >= 0 && got &&
                    subtitle.num_rects > 0 && subtitle.rects[0]->ass) {
                    text = subtitle.rects[0]->ass;
                    avsubtitle_free(&subtitle);
                    av_packet_unref(packet);
                    break;
                }
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&context);
    return text;
}

// The luma planes of the file's pictures, in output order.
struct Pictures {
    int Width = 0, Height = 0;
    std::vector<std::vector<uint8_t>> Luma;
};

Pictures DecodeLuma(const std::string& path) {
    Pictures pictures;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return pictures;
    avformat_find_stream_info(context, nullptr);
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(context->streams[index]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, context->streams[index]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            pictures.Width = frame->width;
            pictures.Height = frame->height;
            std::vector<uint8_t> luma(size_t(frame->width) * size_t(frame->height));
            for (int y = 0; y < frame->height; ++y)
                std::copy_n(frame->data[0] + y * frame->linesize[0], frame->width,
                            luma.begin() + y * frame->width);
            pictures.Luma.push_back(std::move(luma));
        }
    };
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder, packet);
            take();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&context);
    return pictures;
}

// How many pixels of picture differ by more than 60 in luma between two rows (fractions of the
// height): lossy coding moves none that far, a drawn letter does.
int ChangedPixels(const Pictures& a, const Pictures& b, size_t picture, double from, double to) {
    const int first = int(from * a.Height), last = int(to * a.Height);
    int changed = 0;
    for (int y = first; y < last; ++y)
        for (int x = 0; x < a.Width; ++x)
            changed += std::abs(int(a.Luma[picture][size_t(y * a.Width + x)]) -
                                int(b.Luma[picture][size_t(y * b.Width + x)])) > 60;
    return changed;
}

class TracksCommandTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        folder_ = fixtures::TempPath(testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    // Converts source with the arguments into a fresh folder and reads the one output back.
    Written Convert(const std::string& source, std::vector<std::string> arguments) {
        fs::remove_all(folder_ + "/out");
        arguments.insert(arguments.begin(), {"--settings", folder_ + "/settings.ini",
                                             "--output-dir", folder_ + "/out"});
        arguments.push_back(source);
        last_ = RunProgram(arguments);
        Written written;
        EXPECT_EQ(last_.Status, 0) << last_.Out << last_.Errors;
        if (!fs::exists(folder_ + "/out"))
            return written;
        for (const auto& entry : fs::directory_iterator(folder_ + "/out"))
            written.File = entry.path().string();
        MediaProbe probe;
        if (probe.LoadFile(written.File))
            written.Tracks = ListTracks(probe);
        return written;
    }

    std::string folder_;
    RunResult last_;
};

// Which sound tracks a conversion writes, in which language, and the pictures' language.
TEST_F(TracksCommandTest, AudioTracksAndTheirLanguages) {
    const std::string film = fixtures::MakeMedia(FilmParams());
    struct Case {
        const char* Name;
        std::vector<std::string> Arguments;
        std::vector<std::string> Languages;  // of the audio tracks written, in order
        std::vector<double> Tones;
    };
    const Case cases[] = {
        {"the default-marked track", {"--profile", "600"}, {"spa"}, {660}},
        {"a language", {"--profile", "600", "--audio-track", "eng"}, {"eng"}, {440}},
        {"a number", {"--profile", "600", "--audio-track", "2"}, {"spa"}, {660}},
        {"two where the container takes them",
         {"--profile", "600", "--audio-track", "eng,spa"},
         {"eng", "spa"},
         {440, 660}},
        {"one in a device profile", {"--profile", "1", "--audio-track", "1,2"}, {"eng"}, {440}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        const Written written = Convert(film, test.Arguments);
        const std::vector<TrackInfo> audio = written.Of(TrackInfo::Kind::Audio);
        ASSERT_EQ(audio.size(), test.Languages.size()) << last_.Out;
        for (size_t i = 0; i < audio.size(); ++i) {
            EXPECT_EQ(audio[i].Language, test.Languages[i]);
            EXPECT_NEAR(fixtures::DecodeAudio(written.File, audio[i].StreamIndex).ToneHz,
                        test.Tones[i], 15);
        }
        const std::vector<TrackInfo> video = written.Of(TrackInfo::Kind::Video);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0].Language, test.Languages[0]) << "the pictures speak the sound's";
    }
    // The device profile said which track it left out.
    EXPECT_NE(last_.Out.find("audio track 2 (spa"), std::string::npos) << last_.Out;
    EXPECT_NE(last_.Out.find("this profile writes one audio track"), std::string::npos);
}

TEST_F(TracksCommandTest, SoftSubtitlesKeptOrLeftOut) {
    const std::string film = fixtures::MakeMedia(FilmParams());
    const Written kept = Convert(film, {"--profile", "600"});
    const std::vector<TrackInfo> subtitles = kept.Of(TrackInfo::Kind::Subtitle);
    ASSERT_EQ(subtitles.size(), 1u) << last_.Out;
    EXPECT_EQ(subtitles[0].Codec, "mov_text");
    EXPECT_EQ(subtitles[0].Language, "eng");
    EXPECT_NE(FirstSubtitleText(kept.File).find("Line 1"), std::string::npos);

    const Written webm = Convert(film, {"--profile", "604"});
    ASSERT_EQ(webm.Of(TrackInfo::Kind::Subtitle).size(), 1u) << last_.Out;
    EXPECT_EQ(webm.Of(TrackInfo::Kind::Subtitle)[0].Codec, "webvtt");

    EXPECT_TRUE(Convert(film, {"--profile", "600", "--subtitles", "none"})
                    .Of(TrackInfo::Kind::Subtitle)
                    .empty());
    // The old device families did nothing with subtitles, and still do not by default.
    EXPECT_TRUE(Convert(film, {"--profile", "1"}).Of(TrackInfo::Kind::Subtitle).empty());
}

// A subtitle track that does not decode never costs the film: it is left out, and said.
TEST_F(TracksCommandTest, ABrokenSubtitleTrackIsLeftOutWithItsReason) {
    fixtures::MediaParams params = FilmParams();
    params.BrokenSubtitles = true;
    const Written written = Convert(fixtures::MakeMedia(params), {"--profile", "600"});
    EXPECT_TRUE(written.Of(TrackInfo::Kind::Subtitle).empty());
    EXPECT_EQ(written.Of(TrackInfo::Kind::Video).size(), 1u);
    EXPECT_EQ(written.Of(TrackInfo::Kind::Audio).size(), 1u);
    EXPECT_NE(last_.Out.find("converted; subtitle track 1 (eng"), std::string::npos) << last_.Out;
    EXPECT_NE(last_.Out.find("left out: Invalid data"), std::string::npos) << last_.Out;
}

// --quality makes the encoder aim at a quality, not a bit rate (its settings say so); a device
// profile keeps its device's rate ceiling.
TEST_F(TracksCommandTest, ConstantQuality) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.6, .AudioStreams = 1});
    struct Case {
        const char* Profile;
        const char* Quality;
        std::vector<std::string> Settings;  // in the encoder's settings string
        std::vector<std::string> Absent;
    };
    const Case cases[] = {
        // Today's family: only the H.264 level's ceiling (3.0 here: 10000 kbit/s) holds it.
        {"600", "30", {"rc=crf", "crf=30.0", "vbv_maxrate=10000"}, {"vbv_maxrate=1500"}},
        {"1", "26", {"rc=crf", "crf=26.0", "vbv_maxrate=768"}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Profile);
        const Written written =
            Convert(source, {"--profile", test.Profile, "--quality", test.Quality});
        const std::string bytes = ReadAll(written.File);
        for (const std::string& setting : test.Settings)
            EXPECT_NE(bytes.find(setting), std::string::npos) << setting;
        for (const std::string& setting : test.Absent)
            EXPECT_EQ(bytes.find(setting), std::string::npos) << setting;
    }
}

// A burned-in subtitle changes the pictures where it stands while it is shown, and nothing
// else: the first event is shown from 0 s to 0.9 s, the second from 1 s.
TEST_F(TracksCommandTest, BurnedInSubtitlesChangeOnlyTheirAreaWhileShown) {
    fixtures::MediaParams params = FilmParams();
    params.Width = 320;
    params.Height = 240;
    const std::string film = fixtures::MakeMedia(params);
    const Written burned = Convert(film, {"--profile", "600", "--subtitles", "burn:eng"});
    EXPECT_TRUE(burned.Of(TrackInfo::Kind::Subtitle).empty());
    const Pictures with = DecodeLuma(burned.File);
    const Pictures without =
        DecodeLuma(Convert(film, {"--profile", "600", "--subtitles", "none"}).File);
    ASSERT_EQ(with.Luma.size(), without.Luma.size());
    ASSERT_GE(with.Luma.size(), 25u);
    struct Case {
        size_t Picture;
        bool Shown;
    };
    for (const Case& test : {Case{5, true}, Case{20, true}, Case{23, false}, Case{24, false}}) {
        SCOPED_TRACE(test.Picture);
        const int bottom = ChangedPixels(with, without, test.Picture, 0.75, 1.0);
        if (test.Shown)
            EXPECT_GT(bottom, 100);
        else
            EXPECT_LT(bottom, 10);
        EXPECT_LT(ChangedPixels(with, without, test.Picture, 0.0, 0.6), 10);
    }
    // A trimmed row shows the events of its own part: from 0.95 s, nothing until the second
    // event at 1 s.
    const Pictures trimmed = DecodeLuma(
        Convert(film, {"--profile", "600", "--subtitles", "burn", "--trim", "0.95,0.25"}).File);
    const Pictures plain = DecodeLuma(
        Convert(film, {"--profile", "600", "--subtitles", "none", "--trim", "0.95,0.25"}).File);
    ASSERT_EQ(trimmed.Luma.size(), plain.Luma.size());
    ASSERT_GE(trimmed.Luma.size(), 6u);
    EXPECT_LT(ChangedPixels(trimmed, plain, 0, 0.75, 1.0), 10);
    EXPECT_GT(ChangedPixels(trimmed, plain, 5, 0.75, 1.0), 100);
}

// Picture subtitles (DVD) are drawn by the engine where each event stands, while it is shown
// (0 s to 0.9 s, then from 1 s), also in a trimmed row; a picture subtitle track that does not
// decode leaves the film whole and says why.
TEST_F(TracksCommandTest, BurnedInPictureSubtitlesChangeOnlyTheirAreaWhileShown) {
    fixtures::MediaParams params = FilmParams();
    params.Width = 320;
    params.Height = 240;
    params.SubtitleCodec = "dvdsub";
    const std::string film = fixtures::MakeMedia(params);
    const Written burned = Convert(film, {"--profile", "600", "--subtitles", "burn:1"});
    EXPECT_TRUE(burned.Of(TrackInfo::Kind::Subtitle).empty());
    EXPECT_EQ(last_.Out.find("not burned in"), std::string::npos) << last_.Out;
    const Pictures with = DecodeLuma(burned.File);
    const Pictures without =
        DecodeLuma(Convert(film, {"--profile", "600", "--subtitles", "none"}).File);
    ASSERT_EQ(with.Luma.size(), without.Luma.size());
    ASSERT_GE(with.Luma.size(), 30u);
    struct Case {
        size_t Picture;
        bool Shown;
    };
    for (const Case& test :
         {Case{2, true}, Case{20, true}, Case{23, false}, Case{24, false}, Case{27, true}}) {
        SCOPED_TRACE(test.Picture);
        const int inside = ChangedPixels(with, without, test.Picture, 0.78, 0.92);
        if (test.Shown)
            EXPECT_GT(inside, 1000);
        else
            EXPECT_LT(inside, 10);
        EXPECT_LT(ChangedPixels(with, without, test.Picture, 0.0, 0.76), 10);
        EXPECT_LT(ChangedPixels(with, without, test.Picture, 0.94, 1.0), 10);
    }
    const Pictures trimmed = DecodeLuma(
        Convert(film, {"--profile", "600", "--subtitles", "burn", "--trim", "0.95,0.25"}).File);
    const Pictures plain = DecodeLuma(
        Convert(film, {"--profile", "600", "--subtitles", "none", "--trim", "0.95,0.25"}).File);
    ASSERT_EQ(trimmed.Luma.size(), plain.Luma.size());
    ASSERT_GE(trimmed.Luma.size(), 6u);
    EXPECT_LT(ChangedPixels(trimmed, plain, 0, 0.78, 0.92), 10);
    EXPECT_GT(ChangedPixels(trimmed, plain, 5, 0.78, 0.92), 1000);

    params.BrokenSubtitles = true;
    const Written broken =
        Convert(fixtures::MakeMedia(params), {"--profile", "600", "--subtitles", "burn"});
    EXPECT_EQ(broken.Of(TrackInfo::Kind::Video).size(), 1u);
    EXPECT_TRUE(broken.Of(TrackInfo::Kind::Subtitle).empty());
    EXPECT_GE(DecodeLuma(broken.File).Luma.size(), 30u);
    EXPECT_NE(last_.Out.find("converted; subtitle track 1 (eng, dvd_subtitle"), std::string::npos)
        << last_.Out;
    EXPECT_NE(last_.Out.find("left out: none of its subtitles decodes"), std::string::npos)
        << last_.Out;
}

// A subtitle file beside the film with its base name is one more subtitle track, after the
// film's own: kept with the language its name gives, or burned in.
TEST_F(TracksCommandTest, ASubtitleFileBesideTheSourceIsATrack) {
    fixtures::MediaParams params = FilmParams();
    params.Width = 320;
    params.Height = 240;
    const std::string film = folder_ + "/film.mkv";
    fs::copy_file(fixtures::MakeMedia(params), film);
    const auto writeSrt = [&](const std::string& name) {
        std::ofstream(folder_ + "/" + name)
            << "1\n00:00:00,000 --> 00:00:00,900\nBonjour tout le monde\n\n";
    };
    writeSrt("film.fr.srt");
    writeSrt("other.srt");  // another file's: never offered

    const Written kept = Convert(film, {"--profile", "600"});
    const std::vector<TrackInfo> subtitles = kept.Of(TrackInfo::Kind::Subtitle);
    ASSERT_EQ(subtitles.size(), 2u) << last_.Out;
    EXPECT_EQ(subtitles[0].Language, "eng");
    EXPECT_EQ(subtitles[1].Codec, "mov_text");
    EXPECT_EQ(subtitles[1].Language, "fra");
    EXPECT_NE(FirstSubtitleText(kept.File, subtitles[1].StreamIndex).find("Bonjour"),
              std::string::npos);
    EXPECT_NE(FirstSubtitleText(kept.File, subtitles[0].StreamIndex).find("Line 1"),
              std::string::npos);
    EXPECT_EQ(kept.Of(TrackInfo::Kind::Video).size(), 1u);

    // Burned in by its language: its lines stand in the pictures while shown (to 0.9 s).
    const Written burned = Convert(film, {"--profile", "600", "--subtitles", "burn:fra"});
    EXPECT_TRUE(burned.Of(TrackInfo::Kind::Subtitle).empty());
    const Pictures with = DecodeLuma(burned.File);
    const Pictures without =
        DecodeLuma(Convert(film, {"--profile", "600", "--subtitles", "none"}).File);
    ASSERT_EQ(with.Luma.size(), without.Luma.size());
    ASSERT_GE(with.Luma.size(), 25u);
    EXPECT_GT(ChangedPixels(with, without, 5, 0.75, 1.0), 100);
    EXPECT_LT(ChangedPixels(with, without, 24, 0.75, 1.0), 10);
    // Its own words, not the film's English track's.
    const Pictures english =
        DecodeLuma(Convert(film, {"--profile", "600", "--subtitles", "burn:eng"}).File);
    ASSERT_EQ(english.Luma.size(), with.Luma.size());
    EXPECT_GT(ChangedPixels(with, english, 5, 0.75, 1.0), 100);
}

TEST_F(TracksCommandTest, InfoListsEveryTrack) {
    const RunResult info = RunProgram({"--info", fixtures::MakeMedia(FilmParams())});
    ASSERT_EQ(info.Status, 0) << info.Errors;
    for (const char* line :
         {"Tracks:\n", "  video track 1 (no language, mpeg4",
          "  audio track 1 (eng, aac, 2 channels)\n",
          "  audio track 2 (spa, aac, 2 channels, default)\n", "  subtitle track 1 (eng, subrip"})
        EXPECT_NE(info.Out.find(line), std::string::npos) << line << info.Out;
}

// The pixel format and colour description of a file's first video stream.
struct VideoColours {
    int Format = -1;
    int Primaries = -1, Transfer = -1, Matrix = -1;
};

VideoColours ReadVideoColours(const std::string& path) {
    VideoColours colours;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return colours;
    avformat_find_stream_info(context, nullptr);
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVCodecParameters* video = context->streams[index]->codecpar;
        colours = {video->format, video->color_primaries, video->color_trc, video->color_space};
    }
    avformat_close_input(&context);
    return colours;
}

// --hdr: an HLG phone clip with today's HEVC profile stays HDR in 10 bits by default and with
// "keep", and becomes 8-bit BT.709 SDR with "sdr"; a value outside the two is refused.
TEST_F(TracksCommandTest, HdrKeptOrConvertedToSdr) {
    fixtures::ColourClipParams params = fixtures::HlgClip();
    params.Name = "hdr-choice-hlg";
    params.Width = 128;
    params.Height = 72;
    params.Pictures = 2;
    const std::string hlg = fixtures::MakeColourClip(params);
    struct Case {
        std::vector<std::string> Hdr;
        VideoColours Expected;
    };
    const VideoColours kept = {AV_PIX_FMT_YUV420P10LE, AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67,
                               AVCOL_SPC_BT2020_NCL};
    const Case cases[] = {
        {{}, kept},
        {{"--hdr", "keep"}, kept},
        // BT.709 primaries and transfer; the matrix of a picture this small is BT.601's, as
        // players assume for SD sizes.
        {{"--hdr", "sdr"},
         {AV_PIX_FMT_YUV420P, AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_SMPTE170M}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Hdr.empty() ? "default" : test.Hdr[1]);
        std::vector<std::string> arguments = {"--profile", "602"};
        arguments.insert(arguments.end(), test.Hdr.begin(), test.Hdr.end());
        const Written written = Convert(hlg, arguments);
        const VideoColours colours = ReadVideoColours(written.File);
        EXPECT_EQ(colours.Format, test.Expected.Format)
            << (colours.Format >= 0 ? av_get_pix_fmt_name(AVPixelFormat(colours.Format)) : "");
        EXPECT_EQ(colours.Primaries, test.Expected.Primaries);
        EXPECT_EQ(colours.Transfer, test.Expected.Transfer);
        EXPECT_EQ(colours.Matrix, test.Expected.Matrix);
    }
    const RunResult refused = RunProgram({"--hdr", "hdr10", hlg});
    EXPECT_EQ(refused.Status, 2);
    EXPECT_NE(refused.Errors.find("invalid value"), std::string::npos) << refused.Errors;
}

TEST_F(TracksCommandTest, MalformedTrackOptionsAreRefused) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--audio-track", "0"},
                                               {"--audio-track", "1,,2"},
                                               {"--subtitles", "soft"},
                                               {"--subtitles", "burn:"},
                                               {"--quality", "64"}}) {
        std::vector<std::string> all = arguments;
        all.push_back("file.mkv");
        const RunResult result = RunProgram(all);
        EXPECT_NE(result.Status, 0) << arguments[0] << " " << arguments[1];
        EXPECT_NE(result.Errors.find("invalid value"), std::string::npos) << result.Errors;
    }
}

}  // namespace
}  // namespace kavel
