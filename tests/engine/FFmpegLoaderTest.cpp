#include "engine/base/FFmpegLoader.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "engine/base/EngineLogger.h"

namespace kavel {
namespace {

// Every case starts with nothing loaded, whatever ran before it in this process, and leaves the
// libraries as it found them for whatever runs after it.
class FFmpegLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < LibraryCount; ++i) {
            if (LibrariesLoaded(LibraryBit(static_cast<LibraryIndex>(i)))) {
                loadedBefore_ |= LibraryBit(static_cast<LibraryIndex>(i));
            }
        }
        UnloadLibraries(0xFF);
    }
    void TearDown() override {
        for (int i = 0; i < LibraryCount; ++i) {
            SetLibraryVersionQuery(static_cast<LibraryIndex>(i), nullptr);
        }
        UnloadLibraries(0xFF);
        // SDL's query belongs to the player, which registers it again when it loads.
        LoadLibraries(loadedBefore_ & ~LibraryBit(libSDL));
    }

private:
    unsigned loadedBefore_ = 0;
};

TEST_F(FFmpegLoaderTest, RunningLibrariesMatchTheBuild) {
    ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
    EXPECT_TRUE(LibrariesLoaded(EngineLibraries));
    EXPECT_FALSE(LibrariesLoaded(LibraryBit(libAvdevice)));
    EXPECT_TRUE(EngineLogger::Instance().LibraryCallbackInstalled());
}

TEST_F(FFmpegLoaderTest, VersionMismatchNamesTheLibraryAndUnloadsTheMask) {
    SetLibraryVersionQuery(libAvfilter, [] { return LibraryVersion{7, 8}; });
    EXPECT_FALSE(LoadLibraries(EngineLibraries));
    EXPECT_EQ(LastLoadError(),
              "Load library libavfilter.so.7 error: major version 8 found, 7 expected");
    // avcodec came first and passed, yet no library of the set stays loaded.
    EXPECT_FALSE(LibrariesLoaded(LibraryBit(libAvcodec)));
    EXPECT_FALSE(LibrariesLoaded(EngineLibraries));
}

// SDL and the device library are not linked by the engine: each loads only once a program that
// links it has registered its query.
TEST_F(FFmpegLoaderTest, UnregisteredLibrariesFail) {
    const std::pair<LibraryIndex, std::string> cases[] = {
        {libSDL, "Load library libSDL2-2.0.so.0 error: not available to this program"},
        {libAvdevice, "Load library libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR) +
                          " error: not available to this program"}};
    for (const auto& [index, error] : cases) {
        EXPECT_FALSE(LoadLibraries(LibraryBit(index)));
        EXPECT_EQ(LastLoadError(), error);

        SetLibraryVersionQuery(index, [] { return LibraryVersion{2, 2}; });
        EXPECT_TRUE(LoadLibraries(LibraryBit(index))) << error;
        EXPECT_TRUE(LibrariesLoaded(LibraryBit(index))) << error;
    }
}

// The names the errors give are the files the system really loads: each library's file in this
// process starts with the name (its soname), e.g. libavcodec.so.59 for libavcodec.so.59.37.100.
TEST_F(FFmpegLoaderTest, FileNamesAreTheLoadedLibraries) {
    const std::pair<LibraryIndex, const void*> libraries[] = {
        {libAvcodec, reinterpret_cast<const void*>(&avcodec_version)},
        {libAvdevice, reinterpret_cast<const void*>(&avdevice_version)},
        {libAvfilter, reinterpret_cast<const void*>(&avfilter_version)},
        {libAvformat, reinterpret_cast<const void*>(&avformat_version)},
        {libAvutil, reinterpret_cast<const void*>(&avutil_version)},
        {libSwscale, reinterpret_cast<const void*>(&swscale_version)},
        {libSwresample, reinterpret_cast<const void*>(&swresample_version)}};
    for (const auto& [index, function] : libraries) {
        Dl_info info{};
        ASSERT_NE(dladdr(function, &info), 0) << LibraryBaseName(index);
        const std::string loaded = std::filesystem::path(info.dli_fname).filename().string();
        EXPECT_EQ(loaded.rfind(LibraryFileName(index), 0), 0u)
            << LibraryFileName(index) << " is not " << loaded;
        EXPECT_NE(loaded.find(LibraryBaseName(index)), std::string::npos) << loaded;
    }
    EXPECT_EQ(EngineLibraries, LibraryBit(libAvcodec) | LibraryBit(libAvfilter) |
                                   LibraryBit(libAvformat) | LibraryBit(libAvutil) |
                                   LibraryBit(libSwscale) | LibraryBit(libSwresample));
}

}  // namespace
}  // namespace kavel
