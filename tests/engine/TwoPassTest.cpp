// Two passes through the engine component: the first pass's statistics steer the second, in a
// log folder of the task's own that is gone when the task ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TranscoderTestSupport.h"
#include "engine/service/ConvertEngine.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

// Bits per second of the video packets of a file.
double VideoBitRate(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return 0;
    }
    const InputFormatPtr context(raw);
    avformat_find_stream_info(context.get(), nullptr);
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return 0;
    }
    const AVStream* stream = context->streams[index];
    int64_t bytes = 0;
    int64_t end = 0;
    const PacketPtr packet = AllocPacket();
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            bytes += packet->size;
            end = std::max(end, packet->pts + packet->duration);
        }
        av_packet_unref(packet.get());
    }
    const double seconds = end * av_q2d(stream->time_base);
    return seconds > 0 ? static_cast<double>(bytes) * 8 / seconds : 0;
}

struct PassRun {
    bool Converted = false;
    std::string Error;
    std::string LogFolder;  // the task's own, seen while it ran
    double BitRate = 0;
    std::vector<int64_t> Done;  // CurrentDuration of each progress event
    int64_t Total = 0;
};

PassRun ConvertAtRate(const std::string& source, const std::string& name, int bitRate,
                      const std::string& extOptions) {
    PassRun run;
    ConvertEngine engine;
    EXPECT_TRUE(engine.LoadLibraries());
    engine.SetTriggerEventInMainThread(false);
    engine.SetProgressInterval(100);
    const std::string output = fixtures::TempPath(name);
    std::filesystem::remove(output);
    InputOptions input;
    const int task = engine.AddTask(source, &input);
    OutputOptions record;
    record.VideoCodec = "mpeg4";
    record.VideoBitrate = bitRate;
    record.ExtOptions = extOptions;
    if (task < 0 || !engine.SetOutputFile(task, output, &record)) {
        run.Error = engine.LastErrMsg();
        return run;
    }
    engine.OnProgress = [&](ConvertEngine& sender, ProgressInfo* info) {
        run.Done.push_back(info->CurrentDuration);
        run.Total = info->TotalDuration;
        if (run.LogFolder.empty()) {
            run.LogFolder = sender.Task(0).PassLogFolder();
        }
    };
    engine.OnTerminate = [&](ConvertEngine&, const TerminateInfo& info) {
        if (info.TaskIndex == 0) {
            run.Converted = info.Finished && !info.Exception;
            run.Error = info.ExceptionMsg;
        }
    };
    engine.StartTask(0);
    run.BitRate = VideoBitRate(output);
    return run;
}

// A grainy clip, so that the pictures cost what the encoder spends on them.
TEST(TwoPass, SecondPassLandsNearTheAskedRateAndLeavesNoLog) {
    const std::string source =
        fixtures::MakeMedia({.Seconds = 10.0, .Width = 320, .Height = 240, .Grain = 12});
    const int asked = 300000;
    const PassRun one = ConvertAtRate(source, "one_pass.mp4", asked, "");
    const PassRun two = ConvertAtRate(source, "two_pass.mp4", asked, "pass=2");
    ASSERT_TRUE(one.Converted) << one.Error;
    ASSERT_TRUE(two.Converted) << two.Error;
    EXPECT_NEAR(two.BitRate, asked, asked * 0.08);
    EXPECT_LT(std::abs(two.BitRate - asked), std::abs(one.BitRate - asked));
    ASSERT_FALSE(two.LogFolder.empty());
    EXPECT_FALSE(std::filesystem::exists(two.LogFolder));
    EXPECT_FALSE(std::filesystem::exists("ffmpeg2pass-0.log"));
    EXPECT_TRUE(one.LogFolder.empty());
    // One progress for both passes: the first to half way, the second on to the end.
    ASSERT_FALSE(two.Done.empty());
    EXPECT_TRUE(std::is_sorted(two.Done.begin(), two.Done.end()));
    EXPECT_LT(two.Done.front(), two.Total / 2);
    EXPECT_NEAR(static_cast<double>(two.Done.back()), static_cast<double>(two.Total), 1e5);
}

// Passes are for pictures: sound alone converts once, without a log folder.
TEST(TwoPass, SoundAloneConvertsOnce) {
    const std::string source = fixtures::MakeMedia(
        {.Container = "wav", .Video = false, .AudioStreams = 1, .AudioCodec = "pcm_s16le"});
    PassRun run;
    ConvertEngine engine;
    ASSERT_TRUE(engine.LoadLibraries());
    const std::string output = fixtures::TempPath("two_pass_sound.mp3");
    std::filesystem::remove(output);
    const int task = engine.AddTask(source, nullptr);
    OutputOptions record;
    record.ExtOptions = "pass=2";
    ASSERT_TRUE(engine.SetOutputFile(task, output, &record)) << engine.LastErrMsg();
    engine.OnTerminate = [&](ConvertEngine&, const TerminateInfo& info) {
        if (info.TaskIndex == task) {
            run.Converted = info.Finished && !info.Exception;
            run.Error = info.ExceptionMsg;
        }
    };
    engine.StartTask(0);
    EXPECT_TRUE(run.Converted) << run.Error;
}

// "passes=2" runs both passes, the first into a log the options name, which stays where it was
// named; a name that is taken fails the task. "pass=2" with a named log reads what a first pass
// left there, as before.
TEST(TwoPass, BothPassesIntoANamedLog) {
    const std::string source =
        fixtures::MakeMedia({.Seconds = 3.0, .Width = 320, .Height = 240, .Grain = 12});
    const std::string folder = fixtures::TempPath("two_pass_named");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string log = folder + "/tp";
    const struct {
        const char* name;
        std::string options;
        std::string error;  // empty when it converts
    } runs[] = {
        {"both passes", "passes=2\npasslogfile=" + log, ""},
        {"both passes again: the log is taken", "passes=2\npasslogfile=" + log,
         "Cannot write log file " + log + "-0.log for pass-1 encoding: File exists"},
        {"the second pass alone reads the log", "pass=2\npasslogfile=" + log, ""},
    };
    int number = 0;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const std::string output = "two_pass_named_" + std::to_string(++number) + ".mp4";
        const PassRun converted = ConvertAtRate(source, output, 300000, run.options);
        EXPECT_EQ(converted.Converted, run.error.empty());
        EXPECT_EQ(converted.Error, run.error);
        EXPECT_TRUE(converted.LogFolder.empty());
        EXPECT_GT(std::filesystem::file_size(log + "-0.log"), 0u);
    }
}

// A rate the first pass shows to be out of reach fails the task with the reason (the library's
// encoder would corrupt memory on it), and the log folder goes all the same.
TEST(TwoPass, UnreachableRateFailsWithTheReason) {
    const std::string source =
        fixtures::MakeMedia({.Seconds = 10.0, .Width = 320, .Height = 240, .Grain = 12});
    const PassRun run = ConvertAtRate(source, "two_pass_too_low.mp4", 20000, "pass=2");
    EXPECT_FALSE(run.Converted);
    EXPECT_EQ(run.Error.rfind("The bit rate 20000 bit/s is too low for the second pass", 0), 0u)
        << run.Error;
    EXPECT_FALSE(std::filesystem::exists(fixtures::TempPath("two_pass_too_low.mp4")));
}

}  // namespace
}  // namespace kavel
