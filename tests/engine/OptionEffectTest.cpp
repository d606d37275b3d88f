// Options whose effect used to be missing: codec threads, the motion-estimation threshold, the
// floating preview window, and inputs added to a task for a join through the component.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TranscoderTestSupport.h"
#include "engine/service/ConvertEngine.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using testing::Convert;

// The positions of the key pictures of a file's video.
std::vector<int> KeyPictures(const std::string& path) {
    // An empty list is returned when the file cannot be opened.
    std::vector<int> keys;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return keys;
    }
    const InputFormatPtr context(raw);
    avformat_find_stream_info(context.get(), nullptr);
    const PacketPtr packet = AllocPacket();
    for (int index = 0; av_read_frame(context.get(), packet.get()) >= 0;) {
        if (context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (packet->flags & AV_PKT_FLAG_KEY) {
                keys.push_back(index);
            }
            // index counts only video packets, so positions are picture numbers even when other
            // streams are interleaved.
            ++index;
        }
        // Each packet is released before the next read reuses it.
        av_packet_unref(packet.get());
    }
    return keys;
}

TEST(OptionEffects, ThreadsOptionSetsTheTasksCodecThreads) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.2});
    // Starts at -1 so a progress callback that never fired is visible.
    int threads = -1;
    const auto result =
        Convert(source, {}, fixtures::TempPath("threads_option.mp4"),
                {{"threads", "3"}, {"vcodec", "mpeg4"}}, [&](Transcoder& t) {
                    // Setting 1 first means only the threads option can explain a count of 3.
                    t.SetThreadCount(1);
                    t.SetOnProgress([&](const ProgressReport&) { threads = t.ThreadCount(); });
                });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(threads, 3);
}

// The source has a key picture every 12; with a threshold the output keeps the source's types
// even though its own group of pictures would be longer.
TEST(OptionEffects, MotionThresholdKeepsTheSourcesPictureTypes) {
    const std::string source = fixtures::MakeMedia({.Seconds = 1.0, .GopSize = 12});
    const std::string kept = fixtures::TempPath("me_threshold_kept.mp4");
    const std::string own = fixtures::TempPath("me_threshold_own.mp4");
    ASSERT_TRUE(
        Convert(source, {}, kept, {{"vcodec", "mpeg4"}, {"g", "100"}, {"me_threshold", "1"}})
            .Transcoded);
    ASSERT_TRUE(Convert(source, {}, own, {{"vcodec", "mpeg4"}, {"g", "100"}}).Transcoded);
    // With a group of 100 pictures over one second, the output's only key picture is 0 unless the
    // threshold keeps the source's 0, 12 and 24.
    EXPECT_EQ(KeyPictures(kept), (std::vector<int>{0, 12, 24}));
    EXPECT_EQ(KeyPictures(own), (std::vector<int>{0}));
}

TEST(OptionEffects, PreviewWindowIsRefusedWithoutAWindowToShowIn) {
    ConvertEngine engine;
    // Clearing the factory leaves no preview window to show in.
    SetPreviewWindowFactory(nullptr);
    try {
        engine.SetPreview(true);
        FAIL() << "accepted";
    } catch (const FFmpegException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Preview is not available: no preview window is installed; use PreviewBitmap "
                  "and OnPreviewBitmap");
    }
    // The refused request leaves preview off, and switching it off is still accepted.
    EXPECT_FALSE(engine.Preview());
    engine.SetPreview(false);
}

TEST(OptionEffects, ComponentJoinsTheInputsAddedToATask) {
    ConvertEngine engine;
    ASSERT_TRUE(engine.LoadLibraries());
    // Events run on the calling thread, so OnTerminate fires without pumping.
    engine.SetTriggerEventInMainThread(false);
    const std::string first = fixtures::MakeMedia({.Seconds = 0.4});
    const std::string second = fixtures::MakeMedia({.Seconds = 0.8});
    const std::string output = fixtures::TempPath("component_join.mp4");
    std::filesystem::remove(output);
    const int task = engine.AddTask(first, nullptr);
    ASSERT_GE(task, 0) << engine.LastErrMsg();
    ASSERT_TRUE(engine.AddInput(task, second, nullptr)) << engine.LastErrMsg();
    // A missing input is refused without spoiling the inputs already added to the task.
    EXPECT_FALSE(engine.AddInput(task, fixtures::TempPath("no_such_input.mp4"), nullptr));
    OutputOptions record;
    record.VideoCodec = "mpeg4";
    record.Join = true;
    ASSERT_TRUE(engine.SetOutputFile(task, output, &record)) << engine.LastErrMsg();
    bool converted = false;
    engine.OnTerminate = [&](ConvertEngine&, const TerminateInfo& info) {
        if (info.TaskIndex == task) {
            converted = info.Finished && !info.Exception;
        }
    };
    engine.StartTask(0);
    // converted is checked right after StartTask returns, so the task has ended by then.
    EXPECT_TRUE(converted);
    std::vector<int> expected;
    // Each input's counter starts at 0: the first input gives 10 pictures and the second 20, and
    // the joined output holds both runs in order.
    for (int i = 0; i < 10; ++i) expected.push_back(i);
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(fixtures::DecodeVideo(output).Counters, expected);
}

}  // namespace
}  // namespace kavel
