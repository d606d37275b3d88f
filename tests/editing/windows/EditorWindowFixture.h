#pragma once

// What the editor windows' tests start from: the program's list over a folder of its own, the
// libraries loaded, the players' calls delivered through the event loop and their sound going to
// SDL's dummy driver. The test's Show() makes window_; it goes before the list does.

#include "app/EventLoopSynchronizer.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "support/ProgramFixture.h"

#include "player/MediaPlayer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>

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

    // Space on Play, then on whatever has the focus: the preview plays and then pauses, the focus
    // going from Play to Pause and back, never on to the next control (where Space would press
    // something else).
    void ExpectSpaceTogglesWithTheFocusOnThePlayerButtons(QToolButton* play, QToolButton* pause) {
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->Pause();
        // The player's news of the pause reaches the window first.
        QTest::qWait(100);
        ASSERT_TRUE(play->isEnabled());
        play->setFocus();
        QTest::keyClick(play, Qt::Key_Space);
        EXPECT_NE(window_->Player().State(), psPause);
        EXPECT_EQ(QApplication::focusWidget(), pause);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(window_->Player().State(), psPause);
        EXPECT_EQ(QApplication::focusWidget(), play);
    }

    EventLoopSynchronizer synchronizer_;
    std::unique_ptr<Window> window_;
};

}  // namespace kavel::test
