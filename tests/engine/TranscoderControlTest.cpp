// Volume, the hook point, codec threads, stop requests and the size limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "TranscoderTestSupport.h"
#include "engine/base/EngineLogger.h"
#include "support/ColourFixtures.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using testing::Convert;

// A mono 16-bit WAV file of a 440 Hz tone with the given peak.
std::string ToneWav(const std::string& name, int peak, int sampleRate = 44100,
                    double seconds = 0.5) {
    // The sample count is the rate times the length, rounded down: 44100 × 0.5 gives 22050
    // samples, and 8000 × 0.5 gives the 4000 that the sync test below relies on.
    const int samples = static_cast<int>(sampleRate * seconds);
    std::string data;
    // Each sample is the sine at 440 Hz scaled to peak and rounded to the nearest integer. Its two
    // bytes are appended as they lie in memory, so data.size() is twice the sample count.
    for (int i = 0; i < samples; ++i) {
        const auto value =
            static_cast<int16_t>(std::lrint(peak * std::sin(2 * M_PI * 440.0 * i / sampleRate)));
        data.append(reinterpret_cast<const char*>(&value), 2);
    }
    // Each helper yields an integer's raw bytes (4 or 2) for building the header fields.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size is 36 plus the data: "WAVE" (4) + the fmt chunk header (8) + its body (16) +
    // the data chunk header (8). The fmt body says PCM (1), one channel, the rate, a byte rate of
    // rate × 2 (88200 at 44100 Hz), a block align of 2, and 16 bits.
    std::string file = "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " +
                       u32(16) + u16(1) + u16(1) + u32(sampleRate) + u32(sampleRate * 2) + u16(2) +
                       u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
    // Returns whatever fixtures::WriteFile gives back for name, which the callers pass on as the
    // source path.
    return fixtures::WriteFile(name, file);
}

// Figures taken over every sample of a file; both stay 0 when the file cannot be opened.
struct SampleStats {
    // Largest absolute sample value. Computed in int, so -32768 counts as 32768.
    int Peak = 0;
    int AtLimit = 0;  // samples at full scale
};

// The samples of a 16-bit PCM WAV file (its data chunk read as is).
SampleStats ReadWavSamples(const std::string& path) {
    // A file that does not open gives all zeros, so the callers' expectations fail rather than the
    // test crashing.
    SampleStats stats;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return stats;
    }
    // raw is handed to InputFormatPtr for the rest of the function.
    const InputFormatPtr context(raw);
    const PacketPtr packet = AllocPacket();
    // Every packet is read as consecutive 16-bit pairs. The i + 1 < size test skips a trailing odd
    // byte rather than reading past the packet.
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        for (int i = 0; i + 1 < packet->size; i += 2) {
            int16_t value;
            std::memcpy(&value, packet->data + i, 2);
            stats.Peak = std::max(stats.Peak, std::abs(static_cast<int>(value)));
            // Both ends of the 16-bit range count, so clipping in either direction is seen.
            stats.AtLimit += value == 32767 || value == -32768;
        }
        // Unref before the next av_read_frame so the one packet can be reused.
        av_packet_unref(packet.get());
    }
    return stats;
}

// 256 is unity volume. 128 halves the 24000 peak to 12000. 512 would double it to 48000, which is
// beyond 32767, so the peak sits at full scale and AtLimit is above zero. The tolerance of 2
// allows for rounding.
TEST(TranscoderVolume, ScalesAndClipsSamples) {
    const std::string source = ToneWav("tone_loud.wav", 24000);
    struct Case {
        const char* Volume;
        int Peak;
        bool Clipped;
    };
    for (const Case& c :
         {Case{"256", 24000, false}, Case{"128", 12000, false}, Case{"512", 32767, true}}) {
        SCOPED_TRACE(c.Volume);
        const std::string output = fixtures::TempPath(std::string("volume_") + c.Volume + ".wav");
        const auto result = Convert(source, {}, output, {{"vol", c.Volume}});
        ASSERT_TRUE(result.Transcoded) << result.Error;
        const SampleStats stats = ReadWavSamples(output);
        EXPECT_NEAR(stats.Peak, c.Peak, 2);
        EXPECT_EQ(stats.AtLimit > 0, c.Clipped);
    }
}

// The ADTS source decodes to floating-point samples. vol 64 is a quarter of 256, so the quiet
// file's peak is expected near a quarter of the unscaled one's.
TEST(TranscoderVolume, AppliesToFloatingPointDecodersToo) {
    fixtures::MediaParams params;
    params.Video = false;
    params.Container = "adts";
    params.AudioStreams = 1;
    params.Seconds = 0.5;
    const std::string source = fixtures::MakeMedia(params);
    const std::string plain = fixtures::TempPath("volume_aac_256.wav");
    const std::string quiet = fixtures::TempPath("volume_aac_64.wav");
    ASSERT_TRUE(Convert(source, {}, plain, {}).Transcoded);
    ASSERT_TRUE(Convert(source, {}, quiet, {{"vol", "64"}}).Transcoded);
    EXPECT_NEAR(ReadWavSamples(quiet).Peak, ReadWavSamples(plain).Peak / 4.0, 3);
}

// The handler returns FrameNumber < 3: true for pictures 1 and 2 and false for 3. The expected {1,
// 2, 3} shows that false ends all further calls.
TEST(TranscoderHook, DrawnPicturesAreEncodedAndStopHookEndsCalls) {
    fixtures::MediaParams params;
    params.Seconds = 0.4;
    const std::string source = fixtures::MakeMedia(params);
    const std::string output = fixtures::TempPath("hook_drawn.mp4");
    std::vector<int> numbers;
    const auto result =
        Convert(source, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "2"}}, [&](Transcoder& t) {
            t.EnableCustomHook();
            t.SetOnHook([&](const HookPoint& point) {
                numbers.push_back(point.FrameNumber);
                // Paint the top rows white on the first three pictures, then stop the hook.
                for (int y = 0; y < 16; ++y) {
                    std::memset(point.Frame->data[0] + y * point.Frame->linesize[0], 235,
                                point.Frame->width);
                }
                // Frame numbers start at 1 here, so the first three calls paint and the third one
                // stops the hook.
                return point.FrameNumber < 3;
            });
        });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    const auto picture = testing::FirstPicture(output);
    ASSERT_EQ(picture.Width, 160);
    // The top 14 rows lie inside the 16 painted ones. A mean above 200 means the 235 luma survived
    // encoding.
    EXPECT_GT(picture.Mean(0, 0, 160, 14), 200.0);
}

// A recording turned a quarter by its display matrix reaches the hook upright, so what the hook
// draws at the top is at the top of the output, which is upright too.
TEST(TranscoderHook, TurnedRecordingReachesTheHookUpright) {
    // The hook sees 120 × 160, so the picture has been turned before the hook runs. The output
    // keeps that size, and the white band stays at its top.
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4, .Rotation = 90});
    const std::string output = fixtures::TempPath("hook_upright.mp4");
    int width = 0, height = 0;
    const auto result =
        Convert(source, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "2"}}, [&](Transcoder& t) {
            t.EnableCustomHook();
            t.SetOnHook([&](const HookPoint& point) {
                width = point.Frame->width;
                height = point.Frame->height;
                for (int y = 0; y < 16; ++y) {
                    std::memset(point.Frame->data[0] + y * point.Frame->linesize[0], 235,
                                point.Frame->width);
                }
                return true;
            });
        });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 160);
    const auto picture = testing::FirstPicture(output);
    ASSERT_EQ(picture.Width, 120);
    ASSERT_EQ(picture.Height, 160);
    EXPECT_GT(picture.Mean(0, 0, 120, 14), 200.0);
}

// An HDR recording for an 8-bit output reaches the hook tone-mapped, as BT.709 SDR: what the
// hook draws (white at the top) keeps the colour it was drawn in, rather than being read as a
// dark HLG level and tone-mapped after.
TEST(TranscoderHook, HdrRecordingReachesTheHookInSdr) {
    // The hook must see 8-bit 4:2:0 with a BT.709 transfer. The white band at the top of the
    // output must then stay above 225, rather than being darkened by a later tone mapping.
    const std::string source = fixtures::MakeColourClip(fixtures::HlgClip());
    const std::string output = fixtures::TempPath("hook_sdr.mp4");
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    const auto result =
        Convert(source, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "2"}}, [&](Transcoder& t) {
            t.EnableCustomHook();
            t.SetOnHook([&](const HookPoint& point) {
                format = static_cast<AVPixelFormat>(point.Frame->format);
                transfer = point.Frame->color_trc;
                for (int y = 0; y < 16; ++y) {
                    std::memset(point.Frame->data[0] + y * point.Frame->linesize[0], 235,
                                point.Frame->width);
                }
                return true;
            });
        });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(transfer, AVCOL_TRC_BT709);
    const auto picture = testing::FirstPicture(output);
    ASSERT_EQ(picture.Width, 320);
    EXPECT_GT(picture.Mean(0, 0, 320, 14), 225.0);
}

// The handler paints the whole picture white before it fails on every other picture: the failed
// ones reach the output as decoded (their counters read), the others as painted (unreadable),
// and the decoder's own pictures stay untouched for the pictures decoded after them.
TEST(TranscoderHook, AnErrorInTheHandlerLeavesThePictureAndKeepsCalling) {
    // At 25 pictures a second, 0.4 s gives 10 calls. Frame numbers start at 1, so the odd ones
    // (the 1st, 3rd, …) throw, and their output pictures keep readable counters 0, 2, 4, 6 and 8.
    // The even ones are painted and read as -1.
    fixtures::MediaParams params;
    params.Seconds = 0.4;
    const std::string source = fixtures::MakeMedia(params);
    const std::string output = fixtures::TempPath("hook_throws.mp4");
    int calls = 0;
    const auto result =
        Convert(source, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "2"}}, [&](Transcoder& t) {
            t.EnableCustomHook();
            t.SetOnHook([&](const HookPoint& point) -> bool {
                ++calls;
                // As every hook must before it draws: the decoder may still refer to it.
                if (av_frame_make_writable(point.Frame) < 0) {
                    return false;
                }
                for (int y = 0; y < point.Frame->height; ++y) {
                    std::memset(point.Frame->data[0] + y * point.Frame->linesize[0], 235,
                                point.Frame->width);
                }
                // The throw comes after the whole luma plane is painted, so the expected counters
                // show the painting is dropped for a failed call.
                if (point.FrameNumber % 2 == 1) {
                    throw std::runtime_error("drawing failed");
                }
                return true;
            });
        });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters,
              (std::vector<int>{0, -1, 2, -1, 4, -1, 6, -1, 8, -1}));
}

// Pictures, their order, times and hook numbers do not depend on the codec thread count.
TEST(TranscoderThreads, SameOutputPicturesWithMoreThreads) {
    // MaxBFrames 2 puts B-frames in the source, so decode order differs from display order. The
    // hook's numbers and times must still match between 1 and 4 threads.
    fixtures::MediaParams params;
    params.Seconds = 1.0;
    params.MaxBFrames = 2;
    const std::string source = fixtures::MakeMedia(params);
    struct Run {
        std::vector<std::pair<int, int64_t>> Hooked;
        fixtures::DecodedVideo Decoded;
    };
    auto convert = [&](int threads) {
        Run run;
        const std::string output =
            fixtures::TempPath("threads_" + std::to_string(threads) + ".mp4");
        const auto result = Convert(
            source, {}, output, {{"vcodec", "libx264"}, {"vpre", "ipod640"}}, [&](Transcoder& t) {
                // Set before the run, so the codecs of this conversion open with that count.
                t.SetThreadCount(threads);
                t.EnableCustomHook();
                t.SetOnHook([&](const HookPoint& point) {
                    run.Hooked.emplace_back(point.FrameNumber, point.PTS);
                    return true;
                });
            });
        EXPECT_TRUE(result.Transcoded) << result.Error;
        run.Decoded = fixtures::DecodeVideo(output);
        return run;
    };
    const Run one = convert(1);
    const Run four = convert(4);
    // 25 calls for 1 s shows one call per picture at 25 pictures a second.
    EXPECT_EQ(one.Hooked.size(), 25u);
    EXPECT_EQ(one.Hooked, four.Hooked);
    EXPECT_EQ(one.Decoded.Counters, four.Decoded.Counters);
    EXPECT_EQ(one.Decoded.PtsUS, four.Decoded.PtsUS);
}

TEST(TranscoderStop, StopMidRunWritesAValidShorterFile) {
    const std::string source = fixtures::MakeMedia({.AudioStreams = 1});
    const std::string output = fixtures::TempPath("stopped.mp4");
    int passes = 0;
    const auto result = Convert(source, {}, output, {{"vcodec", "mpeg4"}}, [&](Transcoder& t) {
        // True means stop, so the run ends on the 41st pass.
        t.SetCheckpoint([&] { return ++passes > 40; });
    });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    // A stop still transcodes (a valid file is written) but is not reported as finished. The final
    // report carries FileIndex -1.
    EXPECT_FALSE(result.Finished);
    ASSERT_FALSE(result.Reports.empty());
    EXPECT_TRUE(result.Reports.back().Final);
    EXPECT_EQ(result.Reports.back().FileIndex, -1);

    const auto facts = testing::ReadFacts(output);
    ASSERT_TRUE(facts.Readable);
    ASSERT_NE(facts.First("video"), nullptr);
    EXPECT_GT(facts.First("video")->Packets, 0);
    // The default source has 50 pictures (2 s at 25 a second), so fewer packets means the stop
    // came early. The first decoded counter 0 shows the file starts at the beginning.
    EXPECT_LT(facts.First("video")->Packets, 50);
    const auto decoded = fixtures::DecodeVideo(output);
    ASSERT_FALSE(decoded.Counters.empty());
    EXPECT_EQ(decoded.Counters.front(), 0);
}

TEST(TranscoderStop, RequestStopFromAnotherCallbackEndsAtTheNextPass) {
    const std::string source = fixtures::MakeMedia({});
    const std::string output = fixtures::TempPath("stopped_request.mp4");
    int hooks = 0;
    const auto result = Convert(source, {}, output, {{"vcodec", "mpeg4"}}, [&](Transcoder& t) {
        t.EnableCustomHook();
        t.SetOnHook([&](const HookPoint&) {
            // The stop is requested from inside the hook of the fifth picture. The run ends at a
            // following pass, so the output holds fewer than 10 pictures.
            if (++hooks == 5) {
                t.RequestStop();
            }
            return true;
        });
    });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_FALSE(result.Finished);
    EXPECT_LT(fixtures::DecodeVideo(output).Counters.size(), 10u);
}

// fs 20000 is a limit in bytes. The file ends at or just past it (under twice it), with some but
// fewer than all 50 pictures. Unlike a stop, reaching the limit counts as finished.
TEST(TranscoderLimits, FileSizeLimitStopsNearIt) {
    fixtures::MediaParams params;
    params.Seconds = 2.0;
    const std::string source = fixtures::MakeMedia(params);
    const std::string output = fixtures::TempPath("size_limited.avi");
    const auto result =
        Convert(source, {}, output, {{"vcodec", "mpeg4"}, {"qscale", "2"}, {"fs", "20000"}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_TRUE(result.Finished);
    const auto size = std::filesystem::file_size(output);
    EXPECT_GE(size, 20000u);
    EXPECT_LT(size, 40000u);
    const auto decoded = fixtures::DecodeVideo(output);
    EXPECT_LT(decoded.Counters.size(), 50u);
    EXPECT_GT(decoded.Counters.size(), 0u);
}

TEST(TranscoderLimits, FrameLimitEndsTheVideo) {
    const std::string source = fixtures::MakeMedia({});
    const std::string output = fixtures::TempPath("frame_limited.mp4");
    // vframes 7 keeps exactly the first seven pictures, in order.
    const auto result = Convert(source, {}, output, {{"vcodec", "mpeg4"}, {"vframes", "7"}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(TranscoderProgress, ReportsCarryFiguresAndText) {
    const std::string source = fixtures::MakeMedia({.AudioStreams = 1});
    const std::string output = fixtures::TempPath("progress.mp4");
    const auto result = Convert(source, {}, output, {{"vcodec", "mpeg4"}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    ASSERT_FALSE(result.Reports.empty());
    const ProgressReport& last = result.Reports.back();
    EXPECT_TRUE(last.Final);
    // The last report covers all 50 pictures. Durations are in microseconds, so 2e6 is the 2 s
    // source.
    EXPECT_EQ(last.FrameNumber, 50);
    EXPECT_NEAR(static_cast<double>(last.TotalDuration), 2e6, 5e4);
    EXPECT_NEAR(static_cast<double>(last.CurrentDuration), 2e6, 1e5);
    // TotalSize of the final report equals the bytes on disk once the file is closed.
    EXPECT_EQ(last.TotalSize, static_cast<int64_t>(std::filesystem::file_size(output)));
    // rfind(…, 0) == 0 tests for a prefix: the frame count is padded to five places.
    EXPECT_EQ(last.Text.rfind("frame=   50 fps=", 0), 0u) << last.Text;
    EXPECT_NE(last.Text.find(" L"), std::string::npos);
    EXPECT_NE(last.Text.find("size="), std::string::npos);
    EXPECT_EQ(last.Text.find("dup="), std::string::npos);
}

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// Audio that starts 0.5 s late: with "async" 1 the output begins with that much silence;
// without it the tone starts at once.
TEST(TranscoderAudioSync, LateAudioIsPrecededBySilence) {
    // At 8000 Hz, the 0.5 s tone is 4000 samples, and a 0.5 s offset is another 4000.
    const std::string source = ToneWav("tone_for_sync.wav", 12000, 8000, 0.5);
    for (const char* sync : {"1", "0"}) {
        SCOPED_TRACE(sync);
        const std::string output = fixtures::TempPath(std::string("async_") + sync + ".wav");
        // itsoffset applies to the input, so its audio starts 0.5 s late.
        const auto result =
            testing::Convert(source, {{"itsoffset", "0.5"}}, output, {{"async", sync}});
        ASSERT_TRUE(result.Transcoded) << result.Error;
        AVFormatContext* raw = nullptr;
        ASSERT_GE(avformat_open_input(&raw, output.c_str(), nullptr, nullptr), 0);
        const InputFormatPtr context(raw);
        std::vector<int16_t> samples;
        const PacketPtr packet = AllocPacket();
        while (av_read_frame(context.get(), packet.get()) >= 0) {
            // The output WAV's packets are read as 16-bit samples, dropping an odd trailing byte.
            const auto* data = reinterpret_cast<const int16_t*>(packet->data);
            samples.insert(samples.end(), data, data + packet->size / 2);
            av_packet_unref(packet.get());
        }
        int firstSound = -1;
        // firstSound stays -1 until a sample exceeds 100 in magnitude; the loop then stops at that
        // index.
        for (size_t i = 0; i < samples.size() && firstSound < 0; ++i) {
            firstSound = std::abs(samples[i]) > 100 ? static_cast<int>(i) : -1;
        }
        // With async 1 the gap is filled: sound starts near sample 4000 of 8000 in all. With async
        // 0 the tone starts at once, and only its own 4000 samples are written.
        if (sync[0] == '1') {
            EXPECT_NEAR(firstSound, 4000, 10);
            EXPECT_NEAR(static_cast<double>(samples.size()), 8000, 10);
        } else {
            EXPECT_LT(firstSound, 10);
            EXPECT_NEAR(static_cast<double>(samples.size()), 4000, 10);
        }
    }
}

TEST(TranscoderPreview, OffersWrittenPicturesAtTheOutputSize) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const std::string output = fixtures::TempPath("preview.mp4");
    std::vector<std::pair<int, int>> sizes;
    const auto result = testing::Convert(
        source, {}, output, {{"vcodec", "mpeg4"}, {"s", "96x64"}}, [&](Transcoder& t) {
            // Only with this flag set does the converter call SetOnPreview's handler.
            t.SetPreviewFlags(Transcoder::PreviewBitmapFlag);
            t.SetOnPreview([&](const PreviewPoint& point) {
                sizes.emplace_back(point.Frame->width, point.Frame->height);
                return true;
            });
        });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    ASSERT_FALSE(sizes.empty());
    // The first preview is already scaled to the size asked with "s", not the source's.
    EXPECT_EQ(sizes.front(), (std::pair<int, int>{96, 64}));
}

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// A rate the encoder does not take becomes its closest one, with a warning.
TEST(TranscoderAudioRate, UnsupportedRateFallsBackToTheClosest) {
    const std::string source = ToneWav("tone_44100.wav", 8000, 44100, 0.3);
    const std::string output = fixtures::TempPath("closest_rate.ogg");
    EngineLogger& logger = EngineLogger::Instance();
    // The setting is saved and restored, and the handler is cleared, so other tests see the logger
    // as they found it.
    const bool inMainThread = logger.GetTriggerEventInMainThread();
    logger.SetTriggerEventInMainThread(false);
    std::vector<std::string> warnings;
    logger.SetOnLog([&](const void*, uint32_t, LogLevel level, const std::string& message) {
        if (level == llWarning) {
            warnings.push_back(message);
        }
    });
    const auto result =
        testing::Convert(source, {}, output, {{"acodec", "libopus"}, {"ar", "44100"}});
    logger.SetOnLog(nullptr);
    logger.SetTriggerEventInMainThread(inMainThread);
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Requested sampling rate unsupported using closest supported (48000)"),
              warnings.end());
    EXPECT_EQ(fixtures::DecodeAudio(output).SampleRate, 48000);
}

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// "rc_override" groups of start,end,q separated by "/" reach the encoder; anything else is
// refused when the stream is created.
TEST(TranscoderRateControl, OverrideTextIsParsed) {
    // Each group is start, end and q; the second group's q is negative. Each of the bad texts
    // breaks a group: a missing q, non-numbers, and a malformed second group.
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const auto good =
        Convert(source, {}, fixtures::TempPath("rc_override.m4v"),
                {{"vcodec", "mpeg4"}, {"b", "800000"}, {"rc_override", "0,4,31/5,9,-50"}});
    EXPECT_TRUE(good.Transcoded) << good.Error;
    for (const char* text : {"0,4", "a,b,c", "0,4,2/x"}) {
        SCOPED_TRACE(text);
        const auto bad = Convert(source, {}, fixtures::TempPath("rc_bad.m4v"),
                                 {{"vcodec", "mpeg4"}, {"rc_override", text}});
        // The refusal happens when the video stream is created, and the run reports this exact
        // message.
        EXPECT_EQ(bad.Error, "new_video_stream fail: error parsing rc_override");
    }
}

}  // namespace
}  // namespace kavel

namespace kavel {
namespace {

// Before any output stream has written something, nothing of the output is done: the time is
// 0, not a placeholder of 1e10 s that a front end would show as done.
TEST(TranscoderProgress, NothingIsDoneBeforeAnyOutputWrote) {
    // Interval 0 asks for a report at every pass, so one comes before the encoder has written
    // anything.
    const std::string source = ToneWav("tone_progress.wav", 8000, 44100, 1.0);
    const auto result =
        Convert(source, {}, fixtures::TempPath("progress_early.aac"), {{"acodec", "aac"}},
                [](Transcoder& t) { t.SetProgressInterval(0); });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    ASSERT_GE(result.Reports.size(), 2u);
    // The first report shows 0 time and near-zero bit rate. The last shows about 1e6 µs for the 1
    // s tone.
    EXPECT_EQ(result.Reports.front().CurrentDuration, 0);
    EXPECT_LT(result.Reports.front().BitRate, 0.001f);
    EXPECT_NEAR(static_cast<double>(result.Reports.back().CurrentDuration), 1e6, 5e4);
}

// A video stream that never wrote a picture: no progress event at all, not even the final one.
TEST(TranscoderProgress, NoEventBeforeTheFirstPicture) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4, .AudioStreams = 1});
    // vframes 0 means the video stream never writes a picture. Even with audio written, no report
    // is made, the final one included.
    const auto result = Convert(source, {}, fixtures::TempPath("no_pictures.mp4"),
                                {{"vcodec", "mpeg4"}, {"vframes", "0"}},
                                [](Transcoder& t) { t.SetProgressInterval(0); });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_TRUE(result.Reports.empty());
}

}  // namespace
}  // namespace kavel
