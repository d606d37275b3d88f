/*
 * Checks the built-in preset table (names, order, shared and literal texts, case-insensitive
 * lookup) and how presets reach an encoder: OptionParser::ApplyPreset fills the video codec option
 * list, and av_opt_set copies it onto a real libx264 context. OpenWithPreset builds that encoder,
 * and EncodeAndDecode feeds it noisy pictures and decodes them with FFmpeg's H.264 decoder to
 * judge losslessness and the declared level. Further tests cover how old preset lines become
 * current libx264 options depending on the chosen video codec, and how preset files are read,
 * limited and reported. Tests that need libx264 skip when this FFmpeg lacks it.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "engine/OptionTestSupport.h"
#include "engine/base/LibraryHandles.h"
#include "engine/options/CodecNames.h"
#include "engine/options/Presets.h"
#include "support/MediaFixtures.h"

namespace kavel::testing {
namespace {

// The whole vector is compared, so a missing, extra or moved name fails; the last four names come
// after the rest out of sorted order, so table order rather than sorted order is what is checked.
TEST(PresetsTest, TableHoldsTheFortyNamesInOrder) {
    const std::vector<std::string> expected = {"libx264-baseline",
                                               "libx264-default",
                                               "libx264-fast",
                                               "libx264-fast_firstpass",
                                               "libx264-faster",
                                               "libx264-faster_firstpass",
                                               "libx264-fastfirstpass",
                                               "libx264-hq",
                                               "libx264-ipod320",
                                               "libx264-ipod640",
                                               "libx264-lossless_fast",
                                               "libx264-lossless_max",
                                               "libx264-lossless_medium",
                                               "libx264-lossless_slow",
                                               "libx264-lossless_slower",
                                               "libx264-lossless_ultrafast",
                                               "libx264-main",
                                               "libx264-max",
                                               "libx264-medium",
                                               "libx264-medium_firstpass",
                                               "libx264-normal",
                                               "libx264-placebo",
                                               "libx264-placebo_firstpass",
                                               "libx264-slow",
                                               "libx264-slow_firstpass",
                                               "libx264-slower",
                                               "libx264-slower_firstpass",
                                               "libx264-slowfirstpass",
                                               "libx264-superfast",
                                               "libx264-superfast_firstpass",
                                               "libx264-ultrafast",
                                               "libx264-ultrafast_firstpass",
                                               "libx264-veryfast",
                                               "libx264-veryfast_firstpass",
                                               "libx264-veryslow",
                                               "libx264-veryslow_firstpass",
                                               "libx264-psp",
                                               "libx264-ps3",
                                               "libx264-ipod",
                                               "libx264-mp4"};
    std::vector<std::string> names;
    for (const BuiltinPreset& preset : BuiltinPresets()) names.push_back(preset.Name);
    EXPECT_EQ(names, expected);
}

// Each pair compares the texts, not the entries, so each name may hold its own copy of the same
// text.
TEST(PresetsTest, SharedTexts) {
    const std::pair<const char*, const char*> shared[] = {
        {"libx264-medium_firstpass", "libx264-fast_firstpass"},
        {"libx264-placebo_firstpass", "libx264-placebo"},
        {"libx264-slower_firstpass", "libx264-slow_firstpass"},
        {"libx264-ultrafast_firstpass", "libx264-ultrafast"},
        {"libx264-mp4", "libx264-psp"}};
    for (const auto& [name, original] : shared)
        EXPECT_EQ(*FindBuiltinPreset(name), *FindBuiltinPreset(original)) << name;
}

TEST(PresetsTest, TextsAsWritten) {
    // Texts are newline-separated key=value lines with no trailing newline; the last text keeps
    // sc_threshold=40 twice, exactly as written.
    EXPECT_EQ(*FindBuiltinPreset("libx264-baseline"),
              "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0");
    EXPECT_EQ(
        *FindBuiltinPreset("libx264-medium"),
        "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
        "me_method=hex\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
        "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=3\n"
        "directpred=1\ntrellis=1\nflags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2");
    EXPECT_EQ(
        *FindBuiltinPreset("libx264-ipod"),
        "coder=0\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8\n"
        "me_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
        "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nrefs=1\n"
        "directpred=1\ntrellis=2\nb=1000000\nmaxrate=1250000\nbufsize=4000000\nbt=256000\n"
        "sc_threshold=40");
}

// libx264 opened with a preset's lines, as the encoder of a conversion would be.
struct PresetEncoder {
    // Encoder owns the context even when opening fails, so it is freed either way.
    CodecContextPtr Encoder;
    bool Opened = false;
};

// A fresh state and parser on each call keep earlier presets out; vcodec is set before the preset
// because libx264-only lines depend on the chosen encoder. Opened is true only when avcodec_open2
// returns 0; the av_opt_set results are checked by EveryPresetAppliesToLibx264.
PresetEncoder OpenWithPreset(const char* preset, int width = 64, int height = 64) {
    PresetEncoder result;
    TranscoderState state;
    FakeFiles files(state);
    OptionParser parser(state, files);
    parser.SetOption("vcodec", "libx264");
    parser.ApplyPreset('v', preset);
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    result.Encoder.reset(avcodec_alloc_context3(x264));
    AVCodecContext* encoder = result.Encoder.get();
    // A video encoder needs size, pixel format and time base before avcodec_open2; 64x64 is also
    // the size EncodeAndDecode uses for its pictures.
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = {1, 25};
    // AV_OPT_SEARCH_CHILDREN lets the names reach libx264's private options as well as the generic
    // context ones.
    for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_VIDEO])
        av_opt_set(encoder, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    result.Opened = avcodec_open2(encoder, x264, nullptr) == 0;
    return result;
}

// Encodes a few noisy pictures and decodes them again: whether every decoded picture equals its
// source pixel for pixel, and the level the stream declares.
struct RoundTrip {
    bool Exact = false;
    int Level = -1;
};

// Returns a default RoundTrip (not exact, level -1) when the decoder will not open or a frame
// buffer cannot be allocated.
RoundTrip EncodeAndDecode(AVCodecContext* encoder) {
    const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
    CodecContextPtr decoder(avcodec_alloc_context3(h264));
    if (avcodec_open2(decoder.get(), h264, nullptr) < 0)
        return {};
    // Each sent picture's luma, in send order; decoded pictures are matched by a running index, so
    // the check relies on the decoder returning pictures in send order, and sources.at throws if
    // more come back than were sent.
    std::vector<std::vector<uint8_t>> sources;
    FramePtr frame(av_frame_alloc());
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    PacketPtr packet(av_packet_alloc());
    FramePtr decoded(av_frame_alloc());
    bool exact = true;
    size_t compared = 0;
    // Pulls every ready packet, decodes it and compares each picture's luma row by row over width
    // bytes, skipping linesize padding; once exact is false, && skips the remaining comparisons.
    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet.get()) == 0) {
            avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            while (avcodec_receive_frame(decoder.get(), decoded.get()) == 0) {
                const std::vector<uint8_t>& source = sources.at(compared++);
                for (int y = 0; y < decoded->height; ++y)
                    exact = exact &&
                            std::equal(decoded->data[0] + y * decoded->linesize[0],
                                       decoded->data[0] + y * decoded->linesize[0] + decoded->width,
                                       source.begin() + y * decoded->width);
                av_frame_unref(decoded.get());
            }
        }
    };
    // A fixed seed gives the same pictures every run, and the added noise of 0 to 23 per pixel
    // leaves a lossy encoder detail to lose.
    std::minstd_rand noise(7);
    for (int n = 0; n < 3; ++n) {
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return {};
        // Each value wraps to 8 bits: at x=10, y=5, n=1 with noise 7 it is 30+5+20+7=62; at x=63,
        // y=63, n=2 with noise 23 it is 315, stored as 59.
        std::vector<uint8_t> luma(static_cast<size_t>(frame->width) * frame->height);
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                luma[static_cast<size_t>(y) * frame->width + x] =
                    static_cast<uint8_t>(x * 3 + y + n * 20 + noise() % 24);
        // Rows are copied one at a time because linesize may be wider than the picture.
        for (int y = 0; y < frame->height; ++y)
            std::copy_n(luma.begin() + y * frame->width, frame->width,
                        frame->data[0] + y * frame->linesize[0]);
        // Both chroma planes are half width and half height in 4:2:0 and are filled with flat 128.
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < frame->height / 2; ++y)
                std::fill_n(frame->data[plane] + y * frame->linesize[plane], frame->width / 2, 128);
        sources.push_back(std::move(luma));
        // pts counts frames in the 1/25 time base.
        frame->pts = n;
        avcodec_send_frame(encoder, frame.get());
        // av_frame_unref resets the frame's fields as well as freeing its buffer, so format and
        // size must be set again before the next av_frame_get_buffer.
        av_frame_unref(frame.get());
        frame->format = encoder->pix_fmt;
        frame->width = encoder->width;
        frame->height = encoder->height;
        drain();
    }
    // A null frame flushes the encoder, so pictures it still holds, such as those delayed for
    // B-frames, come out in the final drain.
    avcodec_send_frame(encoder, nullptr);
    drain();
    // Flushing the decoder releases its delayed pictures, which are compared the same way as in
    // drain.
    avcodec_send_packet(decoder.get(), nullptr);
    while (avcodec_receive_frame(decoder.get(), decoded.get()) == 0) {
        const std::vector<uint8_t>& source = sources.at(compared++);
        for (int y = 0; y < decoded->height; ++y)
            exact =
                exact && std::equal(decoded->data[0] + y * decoded->linesize[0],
                                    decoded->data[0] + y * decoded->linesize[0] + decoded->width,
                                    source.begin() + y * decoded->width);
        av_frame_unref(decoded.get());
    }
    // Exact also requires every sent picture to have come back; Level is the level the decoder
    // read from the stream.
    return {exact && compared == sources.size(), decoder->level};
}

// What a preset makes of the encoder: the device presets cap what their players take, the
// speed presets choose B-frames and references, the lossless ones lose nothing.
TEST(PresetsTest, PresetsShapeTheEncoder) {
    if (!avcodec_find_encoder_by_name("libx264"))
        GTEST_SKIP() << "libx264 is not in this FFmpeg";
    struct Case {
        const char* Preset;
        int BFrames;
        int References;
        int Level;        // -99: not set by the preset
        int64_t MaxRate;  // 0: none
        bool Lossless;
    } cases[] = {
        {"libx264-ipod", 0, 1, 30, 1250000, false},
        {"libx264-ps3", 3, 1, 30, 3500000, false},
        {"libx264-fast", 3, 2, 0, 0, false},
        {"libx264-veryslow_firstpass", 8, 1, 0, 0, false},
        {"libx264-default", 3, 3, 0, 0, false},
        {"libx264-lossless_ultrafast", 0, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Preset);
        // Each case opens its own encoder, so settings never carry over between presets.
        PresetEncoder opened = OpenWithPreset(c.Preset);
        ASSERT_TRUE(opened.Opened);
        AVCodecContext* encoder = opened.Encoder.get();
        // These fields are read from the context after avcodec_open2.
        EXPECT_EQ(encoder->max_b_frames, c.BFrames);
        EXPECT_EQ(encoder->refs, c.References);
        EXPECT_EQ(encoder->rc_max_rate, c.MaxRate);
        const RoundTrip trip = EncodeAndDecode(encoder);
        // Non-lossless presets must fail the exact comparison, so a preset that unexpectedly loses
        // nothing fails as well.
        EXPECT_EQ(trip.Exact, c.Lossless);
        // Cases with level 0 skip the level check.
        if (c.Level != 0) {
            EXPECT_EQ(trip.Level, c.Level);
        }
    }
}

TEST(PresetsTest, LookupIgnoresLetterCase) {
    // Pointers are compared, so both spellings must find the same table entry.
    EXPECT_EQ(FindBuiltinPreset("LIBX264-Fast"), FindBuiltinPreset("libx264-fast"));
    // A name not in the table yields nullptr.
    EXPECT_EQ(FindBuiltinPreset("libx264-none"), nullptr);
}

// Every preset must mean on this FFmpeg what it meant then: each line is
// accepted with libx264 chosen, and libx264 opens with all of them.
TEST_F(OptionTest, EveryPresetAppliesToLibx264) {
    const AVCodec* x264 = FindEncoder("libx264");
    if (!x264)
        GTEST_SKIP() << "libx264 is not in this FFmpeg";
    // Every preset gets its own state and parser, so one preset's options never carry into the
    // next.
    for (const BuiltinPreset& preset : BuiltinPresets()) {
        TranscoderState state;
        FakeFiles files(state);
        OptionParser parser(state, files);
        parser.SetOption("vcodec", "libx264");
        // ASSERT ends the test at the first preset whose lines throw.
        ASSERT_NO_THROW(parser.ApplyPreset('v', preset.Name)) << preset.Name;

        CodecContextPtr encoder(avcodec_alloc_context3(x264));
        encoder->width = 64;
        encoder->height = 64;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = {1, 25};
        // Each collected option must be accepted by the context or its children; the message names
        // the preset and the option.
        for (const auto& [name, value] : state.Generic.Codec[AVMEDIA_TYPE_VIDEO])
            EXPECT_GE(
                av_opt_set(encoder.get(), name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN), 0)
                << preset.Name << ": " << name << "=" << value;
        EXPECT_EQ(avcodec_open2(encoder.get(), x264, nullptr), 0) << preset.Name;
    }
    // Logs has collected throughout the loop, so an "Invalid value" line from any preset fails the
    // test.
    EXPECT_FALSE(Logs.HasContaining("Invalid value"));
}

TEST_F(OptionTest, LegacyPresetLinesKeepTheirMeaning) {
    if (!FindEncoder("libx264"))
        GTEST_SKIP() << "libx264 is not in this FFmpeg";
    Parser.SetOption("vcodec", "libx264");
    Parser.SetOption("vpre", "fast");  // not a table name: "libx264-fast"
    const OptionList& video = State.Generic.Codec[AVMEDIA_TYPE_VIDEO];
    // The old lines are expected to arrive under libx264's current option names, with values such
    // as the partitions list rewritten into that option's syntax.
    const std::pair<const char*, const char*> expected[] = {
        {"coder", "1"},        {"partitions", "i4x4,i8x8,p8x8,b8x8"},
        {"motion-est", "hex"}, {"subq", "6"},
        {"direct-pred", "1"},  {"b-pyramid", "normal"},
        {"mixed-refs", "1"},   {"weightb", "1"},
        {"8x8dct", "1"},       {"fast-pskip", "1"},
        {"weightp", "2"},      {"refs", "2"}};
    for (const auto& [name, value] : expected) {
        ASSERT_NE(FindListOption(video, name), nullptr) << name;
        EXPECT_EQ(*FindListOption(video, name), value) << name;
    }
    // deblock is not part of the expected table and is checked on its own, as later presets change
    // it.
    EXPECT_EQ(*FindListOption(video, "deblock"), "true");
    // A later preset writes over the same names in the same list: ultrafast's values replace
    // fast's.
    Parser.ApplyPreset('v', "ultrafast");
    EXPECT_EQ(*FindListOption(video, "partitions"), "none");
    EXPECT_EQ(*FindListOption(video, "deblock"), "false");
    EXPECT_EQ(*FindListOption(video, "mbtree"), "0");
    // lossless_fast sets qp to 0 and narrows partitions to two types.
    Parser.ApplyPreset('v', "lossless_fast");
    EXPECT_EQ(*FindListOption(video, "partitions"), "i4x4,p8x8");
    EXPECT_EQ(*FindListOption(video, "qp"), "0");
}

// The presets were written for a library that left B-frames, extra references, CABAC, the 8x8
// transform, weighted prediction, mixed references and the B-pyramid off unless a line asked for
// them; today's libx264 turns them on by default, which makes streams an iPod refuses.
TEST_F(OptionTest, Libx264PresetsStartFromTheOldLibraryDefaults) {
    if (!FindEncoder("libx264"))
        GTEST_SKIP() << "libx264 is not in this FFmpeg";
    struct Case {
        const char* preset;
        // settings lists what the preset must produce, including options its text never mentions.
        std::vector<std::pair<const char*, const char*>> settings;
    } cases[] = {
        {"libx264-ipod",
         {{"coder", "0"},
          {"bf", "0"},
          {"refs", "1"},
          {"8x8dct", "0"},
          {"weightb", "0"},
          {"weightp", "0"},
          {"mixed-refs", "0"},
          {"b-pyramid", "none"}}},
        {"libx264-psp",
         {{"coder", "1"},
          {"bf", "3"},
          {"refs", "1"},
          {"8x8dct", "0"},
          {"weightb", "0"},
          {"weightp", "0"},
          {"b-pyramid", "none"}}},
        {"libx264-main", {{"coder", "0"}, {"bf", "0"}, {"8x8dct", "0"}}},
        {"libx264-medium",
         {{"coder", "1"},
          {"bf", "3"},
          {"refs", "3"},
          {"8x8dct", "1"},
          {"weightb", "1"},
          {"weightp", "2"},
          {"mixed-refs", "1"},
          {"b-pyramid", "normal"}}},
        {"libx264-default", {{"b-pyramid", "none"}, {"8x8dct", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        // Each case uses its own state, leaving the fixture's State untouched for the combination
        // below.
        TranscoderState state;
        FakeFiles files(state);
        OptionParser parser(state, files);
        parser.SetOption("vcodec", "libx264");
        parser.ApplyPreset('v', c.preset);
        const OptionList& video = state.Generic.Codec[AVMEDIA_TYPE_VIDEO];
        for (const auto& [name, value] : c.settings) {
            ASSERT_NE(FindListOption(video, name), nullptr) << name;
            EXPECT_EQ(*FindListOption(video, name), value) << name;
        }
    }
    // A combination keeps what the first preset switched on.
    Parser.SetOption("vcodec", "libx264");
    Parser.ApplyPreset('v', "libx264-medium");
    Parser.ApplyPreset('v', "libx264-main");
    const OptionList& video = State.Generic.Codec[AVMEDIA_TYPE_VIDEO];
    EXPECT_EQ(*FindListOption(video, "bf"), "3");
    EXPECT_EQ(*FindListOption(video, "b-pyramid"), "normal");
    EXPECT_EQ(*FindListOption(video, "8x8dct"), "0");
    EXPECT_FALSE(Logs.HasContaining("Invalid value"));
}

TEST(PresetsTest, Libx264FamilyIsFoundAsTheTableIsSearched) {
    // A full table name counts in any letter case whatever the codec, even none.
    EXPECT_TRUE(IsLibx264Preset('v', "LIBX264-IPOD", ""));
    // A bare name counts only when the codec is libx264.
    EXPECT_TRUE(IsLibx264Preset('v', "fast", "libx264"));
    EXPECT_FALSE(IsLibx264Preset('v', "fast", "mpeg4"));
    // Kind 'f' never counts, even with a table name and libx264.
    EXPECT_FALSE(IsLibx264Preset('f', "libx264-fast", "libx264"));
}

TEST_F(OptionTest, LegacyLinesWaitForAnEncoderNotYetChosen) {
    // No vcodec is set yet, but the old lines are still translated and stored under libx264 names
    // for when it is chosen.
    Parser.ApplyPreset('v', "libx264-baseline");
    const OptionList& video = State.Generic.Codec[AVMEDIA_TYPE_VIDEO];
    EXPECT_EQ(*FindListOption(video, "coder"), "0");
    EXPECT_EQ(*FindListOption(video, "weightb"), "0");
    EXPECT_EQ(*FindListOption(video, "weightp"), "0");
}

TEST_F(OptionTest, LegacyLinesAreHarmlessForOtherEncoders) {
    // With mpeg4, libx264-only names such as b-pyramid are left out while the generic bf is still
    // stored.
    Parser.SetOption("vcodec", "mpeg4");
    EXPECT_NO_THROW(Parser.ApplyPreset('v', "libx264-medium"));
    const OptionList& video = State.Generic.Codec[AVMEDIA_TYPE_VIDEO];
    EXPECT_EQ(FindListOption(video, "b-pyramid"), nullptr);
    EXPECT_EQ(*FindListOption(video, "bf"), "3");
}

TEST_F(OptionTest, PresetFiles) {
    // Spaces around names and values, CRLF endings and blank lines are all accepted.
    const std::string good =
        fixtures::WriteFile("good.ffpreset", "  vcodec=mpeg4\r\n\r\n g = 30 \nbf=2\n");
    // A vcodec line selects the codec through the state, and g goes into the video codec options.
    Parser.SetOption("fpre", good);
    EXPECT_EQ(State.VideoCodecName, "mpeg4");
    EXPECT_EQ(*CodecOption(AVMEDIA_TYPE_VIDEO, "g"), "30");

    // A file's lines are named by number, not quoted (see the next test).
    const std::string syntax = fixtures::WriteFile("syntax.ffpreset", "g=30\n\n=5\n");
    EXPECT_EQ(ErrorOf("fpre", syntax), syntax + ": Invalid syntax in line 3");
    const std::string unknown = fixtures::WriteFile("unknown.ffpreset", "no_such=1");
    // vpre given a path reads the file the same way fpre does.
    EXPECT_EQ(ErrorOf("vpre", unknown), unknown + ": Invalid option or argument in line 1");
    // An empty apre value raises nothing.
    EXPECT_EQ(ErrorOf("apre", ""), "");
}

// A preset file must be a regular file of at most 1 MiB: a device, a pipe or a folder is
// refused before anything is read, and a file that is no preset fails without its content in
// the error.
TEST_F(OptionTest, PresetFilesAreBoundedAndNeverQuoted) {
    const std::string folder = fixtures::TempPath("preset_files");
    // Clearing the folder first keeps mkfifo from failing on a pipe left by an earlier run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string pipe = folder + "/pipe.ffpreset";
    // Opening a FIFO for reading blocks until a writer appears, so this case would hang unless the
    // pipe is refused before it is opened.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string large =
        fixtures::WriteFile("large.ffpreset", std::string(1024 * 1024 + 1, '#'));
    const std::string limit =
        fixtures::WriteFile("limit.ffpreset", "g=30\n" + std::string(1024 * 1024 - 5, ' '));
    const std::string passwords =
        fixtures::WriteFile("passwd", "root:x:0:0:root:/root:/bin/bash\nuser:secret=1:1000\n");
    // The path is never created.
    const std::string missing = folder + "/missing.ffpreset";
    const struct {
        const char* option;
        std::string file;
        std::string error;
    } cases[] = {
        {"fpre", "/dev/zero", "Preset \"/dev/zero\" cannot be read: not a regular file"},
        {"vpre", "/dev/urandom", "Preset \"/dev/urandom\" cannot be read: not a regular file"},
        {"apre", pipe, "Preset \"" + pipe + "\" cannot be read: not a regular file"},
        {"spre", folder, "Preset \"" + folder + "\" cannot be read: not a regular file"},
        {"fpre", large, "Preset \"" + large + "\" cannot be read: larger than 1 MiB"},
        {"fpre", limit, ""},
        {"fpre", passwords, passwords + ": Invalid syntax in line 1"},
        {"fpre", missing, "Preset \"" + missing + "\" not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + "=" + c.file);
        const std::string error = ErrorOf(c.option, c.file);
        EXPECT_EQ(error, c.error);
        // Every message, including the empty one on success, is checked for text taken from the
        // file's content.
        EXPECT_EQ(error.find("x:0:0"), std::string::npos);
    }
}

}  // namespace
}  // namespace kavel::testing
