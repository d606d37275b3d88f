// Video hook modules ("vhook"): shared libraries that edit the decoded pictures. The modules are
// built in the test tree (tests/engine/modules).

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "TranscoderTestSupport.h"
#include "engine/OptionTestSupport.h"
#include "support/MediaFixtures.h"

namespace kavel {
namespace {

using testing::Convert;

// The painting module's counters, read through the library the engine loaded.
int PaintCounter(const char* name) {
    void* library = dlopen(KAVEL_PAINT_HOOK, RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        return -1;
    }
    const auto counter = reinterpret_cast<int (*)()>(dlsym(library, name));
    const int value = counter ? counter() : -1;
    dlclose(library);
    return value;
}

TEST(TranscoderHookModules, ModulePaintsEveryPictureAndIsReleased) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.4});
    const std::string output = fixtures::TempPath("vhook_painted.mp4");
    const int processedBefore = std::max(PaintCounter("ProcessedPictures"), 0);
    const int releasedBefore = std::max(PaintCounter("ReleasedContexts"), 0);
    const auto result = Convert(source, {}, output,
                                {{"vhook", std::string(KAVEL_PAINT_HOOK) + " 250 24"},
                                 {"vcodec", "mpeg4"},
                                 {"qscale", "2"}});
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(PaintCounter("ProcessedPictures") - processedBefore, 10);
    EXPECT_EQ(PaintCounter("ReleasedContexts") - releasedBefore, 1);
    const auto picture = testing::FirstPicture(output);
    ASSERT_EQ(picture.Width, 160);
    EXPECT_GT(picture.Mean(0, 0, 160, 22), 235.0);
    // Below the painted rows the picture is the source's: the first cell row is dark for frame 0.
    EXPECT_LT(picture.Mean(8, 26, 20, 4), 100.0);
}

// The module paints first and the client's hook sees its paint; the options given with "|"
// split there, so a path or word may hold blanks.
TEST(TranscoderHookModules, ModuleRunsBeforeTheClientHook) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.2});
    const std::string output = fixtures::TempPath("vhook_and_hook.mp4");
    double seenByHook = 0;
    const auto result = Convert(
        source, {}, output,
        {{"vhook", std::string(KAVEL_PAINT_HOOK) + "|200|8"}, {"vcodec", "mpeg4"}, {"qscale", "2"}},
        [&](Transcoder& t) {
            t.EnableCustomHook();
            t.SetOnHook([&](const HookPoint& point) {
                seenByHook = point.Frame->data[0][0];
                // The hook draws below the module's rows.
                for (int y = 8; y < 16; ++y) {
                    std::memset(point.Frame->data[0] + y * point.Frame->linesize[0], 60,
                                point.Frame->width);
                }
                return true;
            });
        });
    ASSERT_TRUE(result.Transcoded) << result.Error;
    EXPECT_EQ(seenByHook, 200);
    const auto picture = testing::FirstPicture(output);
    EXPECT_GT(picture.Mean(0, 1, 160, 5), 180.0);
    EXPECT_LT(picture.Mean(0, 10, 160, 4), 80.0);
}

struct ModuleFailure {
    const char* Name;
    std::string Value;
    // The loader's reason, which the engine logs at the error level and the error text carries
    // whatever the log level.
    std::string Reason;
};

class HookModuleFailures : public ::testing::TestWithParam<ModuleFailure> {};

// A module that cannot be used fails the option, and with it the output that asked for it,
// saying why.
TEST_P(HookModuleFailures, FailTheOptionWithItsText) {
    const ModuleFailure& c = GetParam();
    testing::LogCapture log;
    EngineLogger::Instance().SetLogLevel(llQuiet);
    Transcoder transcoder;
    transcoder.State().Generic.Create();
    OptionParser parser(transcoder.State(), transcoder);
    std::string error;
    try {
        parser.SetOption("vhook", c.Value);
    } catch (const FFmpegException& e) {
        error = e.what();
    }
    EXPECT_EQ(error.rfind("Failed to add video hook function: " + c.Value, 0), 0u) << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Modules, HookModuleFailures,
    ::testing::Values(
        ModuleFailure{"Missing", "/nonexistent/folder/module.so", "No such file or directory"},
        ModuleFailure{"Folder", "/", "Is a directory"},
        ModuleFailure{"WithoutProcess", KAVEL_NO_PROCESS_HOOK,
                      std::string("Failed to find Process entrypoint in ") + KAVEL_NO_PROCESS_HOOK},
        ModuleFailure{"ConfigureRefuses", std::string(KAVEL_PAINT_HOOK) + " 999",
                      std::string("Failed to Configure ") + KAVEL_PAINT_HOOK}),
    [](const auto& info) { return std::string(info.param.Name); });

// Loading a module changes nothing the other tasks of the process share.
TEST(TranscoderHookModules, LoadingLeavesFolderAndSearchPathAlone) {
    const std::filesystem::path folderBefore = std::filesystem::current_path();
    const char* path = std::getenv("PATH");
    const std::string pathBefore = path ? path : "";
    Transcoder transcoder;
    ASSERT_TRUE(transcoder.AddVideoHook({KAVEL_PAINT_HOOK}));
    EXPECT_EQ(std::filesystem::current_path(), folderBefore);
    path = std::getenv("PATH");
    EXPECT_EQ(path ? path : "", pathBefore);
}

TEST(TranscoderHookModules, CopiedVideoRefusesModules) {
    const std::string source = fixtures::MakeMedia({.Seconds = 0.2});
    const auto result = Convert(source, {}, fixtures::TempPath("vhook_copy.mp4"),
                                {{"vhook", KAVEL_PAINT_HOOK}, {"vcodec", "copy"}});
    EXPECT_EQ(result.Error, "-vcodec copy and -vhook are incompatible (frames are not decoded)");
}

}  // namespace
}  // namespace kavel
