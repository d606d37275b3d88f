#pragma once

// What the editor windows' tests start from: the program's list over a folder of its own, the
// libraries loaded, the players' calls delivered through the event loop and their sound going to
// SDL's dummy driver. The test's Show() makes window_; it goes before the list does.

#include "app/EventLoopSynchronizer.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kavel::test {

template <typename Window>
class EditorWindowFixture : public testing::Test, protected ProgramFixture {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        SetCurrentSynchronizer(&synchronizer_);
    }
    void TearDown() override {
        window_.reset();
        SetCurrentSynchronizer(nullptr);
    }

    EventLoopSynchronizer synchronizer_;
    std::unique_ptr<Window> window_;
};

}  // namespace kavel::test
