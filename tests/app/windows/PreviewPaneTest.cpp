/*
 * Drives the main window's preview pane through real playback of small generated clips. The
 * fixture builds a window over a settings file in a temporary folder, feeds file lists to its add
 * dialog, records the locations it opens and collects the prompter's messages. Tests click the
 * pane's controls by object name, then wait within time limits on the surface's painted-picture
 * count, on the frame counter read from the player's current picture, or on label text, since
 * playback runs apart from the test. Button states are compared with three patterns for stopped,
 * playing and paused. The audio driver is set to dummy once for the suite.
 */
#include "app/windows/MainWindow.h"

#include "app/EventLoopSynchronizer.h"
#include "app/PreviewModel.h"
#include "app/windows/PreviewPane.h"
#include "common/Settings.h"
#include "common/TimeText.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <cstdlib>
#include <random>

using namespace kavel;

namespace {

// One second of 160 x 120 at 25 fps with a tone; every picture a key frame, so seeks land on
// the picture asked for.
QString Clip(const char* stem, double seconds = 1.0) {
    // GopSize 1 makes every picture a key frame; at 25 fps each picture lasts 40000 µs, the
    // divisor the click test uses.
    return QString::fromStdString(fixtures::MakeMedia(
        {.FileStem = stem, .Seconds = seconds, .GopSize = 1, .AudioStreams = 1}));
}

// Hands the frame's pixels, size and stride to the fixture's counter reader; the tests treat the
// result as the index of the picture shown.
int Counter(const Bitmap& frame) {
    return fixtures::ReadFrameCounterBgr(frame.Data(), frame.Width(), frame.Height(),
                                         frame.Stride());
}

// Defaulted == lets EXPECT_EQ compare two states, and the << below prints them when it fails.
struct Enabled {
    bool play, pause, stop, snap;
    bool operator==(const Enabled&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Enabled& e) {
    return out << "play " << e.play << " pause " << e.pause << " stop " << e.stop << " snap "
               << e.snap;
}

// Stopped enables only Play, playing all but Play, paused all but Pause; Snap follows Stop here
// but stays off for a file without pictures.
constexpr Enabled kStopped{true, false, false, false};
constexpr Enabled kPlaying{false, true, true, true};
constexpr Enabled kPaused{true, false, true, true};

class PreviewPaneTest : public testing::Test {
protected:
    // Set once before any window opens, overwriting any value already there.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    void SetUp() override {
        // The synchronizer becomes current before the window is built, and the settings are
        // written before MakeWindow so the window reads them.
        SetCurrentSynchronizer(&synchronizer_);
        AppSettings settings(SettingsPath());
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetSnapOutPutDir(dir_.filePath("snaps"));
        MakeWindow();
    }
    void TearDown() override {
        // The window goes before the synchronizer is cleared, so nothing it holds runs without
        // one.
        window_.reset();
        SetCurrentSynchronizer(nullptr);
    }

    QString SettingsPath() const { return dir_.filePath("settings.ini"); }

    // Any earlier window is destroyed first; the volume test calls this again to reopen over the
    // same settings file.
    void MakeWindow() {
        window_.reset();
        MainWindow::Services services;
        services.SettingsFile = SettingsPath();
        services.Prompter = &prompter_;
        services.ChooseFiles = [this] { return nextFiles_; };
        services.OpenLocation = [this](const QString& where) {
            opened_ << where;
            return true;
        };
        window_ = std::make_unique<MainWindow>(std::move(services));
        window_->show();
    }

    void Add(const QStringList& files) {
        // The window's chooser returns nextFiles_; clearing it after lets a later dialog return
        // nothing, as if cancelled.
        nextFiles_ = files;
        window_->AddFromDialog();
        nextFiles_.clear();
    }

    Enabled Buttons() const {
        return {Find<QToolButton>("imgbtnPlay")->isEnabled(),
                Find<QToolButton>("imgbtnPAuse")->isEnabled(),
                Find<QToolButton>("imgbtnStop")->isEnabled(),
                Find<QToolButton>("imgbtnSnap")->isEnabled()};
    }
    // The pane's control of that name.
    template <class T>
    T* Find(const char* name) const {
        return test::Named<T>(*window_, name);
    }
    void Click(const char* button) { QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton); }
    const PreviewModel& Model() { return window_->Preview().Model(); }
    VideoSurfaceWidget& Surface() { return window_->Preview().Surface(); }

    bool WaitForPicture() {
        // Counts painted pictures before waiting, so only a picture painted after the call
        // satisfies the wait.
        const uint64_t before = Surface().PaintedPictures();
        return QTest::qWaitFor([&] { return Surface().PaintedPictures() > before; },
                               kavel::fixtures::TimeLimit(5000));
    }
    int ShownCounter() { return Counter(window_->Player().CurrentFrame()); }

    EventLoopSynchronizer synchronizer_;
    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_;
    QStringList nextFiles_;
    QStringList opened_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(PreviewPaneTest, ButtonsFollowPlayPauseResumeStopAndTheEnd) {
    Add({Clip("states")});
    EXPECT_EQ(Buttons(), kStopped);
    Click("imgbtnPlay");
    // The buttons are checked only once a picture is painted.
    ASSERT_TRUE(WaitForPicture());
    EXPECT_EQ(Buttons(), kPlaying);
    // lblPTS shows the duration, so a one-second clip reads "00:00:01.".
    EXPECT_TRUE(Find<QLabel>("lblPTS")->text().startsWith("00:00:01."))
        << Find<QLabel>("lblPTS")->text().toStdString();
    EXPECT_TRUE(Find<QSlider>("trcPreview")->isEnabled());
    const QString log = Find<QPlainTextEdit>("mmoLog")->toPlainText();
    EXPECT_TRUE(log.contains("Audio: aac")) << log.toStdString();
    EXPECT_TRUE(log.contains("duration: 1.0")) << log.toStdString();
    EXPECT_TRUE(log.contains("frame size: 160x120")) << log.toStdString();
    // Waits for the position label to leave zero, showing the clock advances.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Find<QLabel>("lblTime")->text() != "00:00:00.000"; },
                                kavel::fixtures::TimeLimit(5000)));
    EXPECT_TRUE(Find<QLabel>("lblTime")->text().startsWith("00:00:00."));

    Click("imgbtnPAuse");
    EXPECT_EQ(Buttons(), kPaused);
    EXPECT_EQ(window_->Player().State(), psPause);
    Click("imgbtnPlay");
    EXPECT_EQ(Buttons(), kPlaying);

    // The end rewinds and pauses on the first picture, with only Play enabled.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Buttons() == kStopped; }, kavel::fixtures::TimeLimit(8000)));
    // At the end both the position and the duration labels read zero and the bar is disabled.
    EXPECT_EQ(Find<QLabel>("lblTime")->text(), "00:00:00.000");
    EXPECT_EQ(Find<QLabel>("lblPTS")->text(), "00:00:00.000");
    EXPECT_FALSE(Find<QSlider>("trcPreview")->isEnabled());
    // The player shows picture 0 again while staying paused, as 601 checks.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ShownCounter() == 0; }, kavel::fixtures::TimeLimit(5000)))
        << ShownCounter();
    EXPECT_EQ(window_->Player().State(), psPause);
    // Play starts it again from the beginning.
    Click("imgbtnPlay");
    EXPECT_EQ(Buttons(), kPlaying);
    ASSERT_TRUE(WaitForPicture());
    // Under 12 pictures, less than half a second at 25 fps, shows playback restarted near the
    // start.
    EXPECT_LT(ShownCounter(), 12);
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

TEST_F(PreviewPaneTest, StopThenPlayReopensFromTheStart) {
    Add({Clip("reopen", 2.0)});
    Click("imgbtnPlay");
    // Picture 20 is 0.8 s into the two-second clip, well past the start.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ShownCounter() >= 20; }, kavel::fixtures::TimeLimit(8000)));
    Click("imgbtnStop");
    EXPECT_EQ(Buttons(), kStopped);
    EXPECT_EQ(Find<QLabel>("lblTime")->text(), "00:00:00.000");
    EXPECT_EQ(window_->Player().State(), psStop);
    // Stop also clears the surface's picture.
    EXPECT_TRUE(Surface().ShownPicture().isNull()) << "the panel is empty again";
    Click("imgbtnPlay");
    ASSERT_TRUE(WaitForPicture());
    // Under 15 shows the file was reopened from the start, not resumed at picture 20 or later.
    EXPECT_LT(ShownCounter(), 15);
}

TEST_F(PreviewPaneTest, VolumeAndMuteSurviveARestartAndReachThePlayer) {
    // A fresh installation is audible, and what it shows is stored.
    EXPECT_EQ(Find<QSlider>("trcVolume")->value(), PreviewModel::FirstVolume);
    // The first shown volume is written to the file straight away.
    EXPECT_EQ(AppSettings(SettingsPath()).Volume(), PreviewModel::FirstVolume);
    EXPECT_EQ(window_->Player().AudioVolume(), PreviewModel::FirstVolume);

    // Keyboard and wheel changes are stored too, not only a mouse release.
    Find<QSlider>("trcVolume")->setFocus();
    // PageDown lowers the volume, and the change is stored and reaches the player without a mouse
    // release.
    QTest::keyClick(Find<QSlider>("trcVolume"), Qt::Key_PageDown);
    const int lowered = Find<QSlider>("trcVolume")->value();
    EXPECT_LT(lowered, PreviewModel::FirstVolume);
    EXPECT_EQ(AppSettings(SettingsPath()).Volume(), lowered);
    EXPECT_EQ(window_->Player().AudioVolume(), lowered);
    QTest::mouseClick(Find<QCheckBox>("ckMute"), Qt::LeftButton);
    // Mute is stored as 1.
    EXPECT_EQ(AppSettings(SettingsPath()).Mute(), 1);
    EXPECT_TRUE(window_->Player().Mute());

    // A new window over the same file reads volume and mute back and passes both to the player.
    MakeWindow();
    EXPECT_EQ(Find<QSlider>("trcVolume")->value(), lowered);
    EXPECT_TRUE(Find<QCheckBox>("ckMute")->isChecked());
    EXPECT_EQ(window_->Player().AudioVolume(), lowered);
    EXPECT_TRUE(window_->Player().Mute());
}

TEST_F(PreviewPaneTest, SliderFollowsThePositionAndSeeksWhereItIsLeft) {
    Add({Clip("slider", 2.0)});
    QSlider* slider = Find<QSlider>("trcPreview");
    // The maximum equals the width in pixels, one step per pixel.
    EXPECT_EQ(slider->maximum(), slider->width());
    Click("imgbtnPlay");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return slider->value() > 0; }, kavel::fixtures::TimeLimit(5000)));
    Click("imgbtnPAuse");

    // A drag: the slider does not follow while held, and the release seeks.
    slider->setSliderDown(true);
    // Moved while held down, so only the release seeks: 3/4 of a two-second clip is 1.5 s, picture
    // 37 at 25 fps, with one picture of slack.
    slider->setSliderPosition(slider->maximum() * 3 / 4);
    slider->setSliderDown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(ShownCounter() - 37) <= 1; },
                                kavel::fixtures::TimeLimit(5000)))
        << ShownCounter();
    // The keyboard moves it too.
    slider->setFocus();
    // Home returns to picture 0 and playback stays paused.
    QTest::keyClick(slider, Qt::Key_Home);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ShownCounter() == 0; }, kavel::fixtures::TimeLimit(5000)))
        << ShownCounter();
    EXPECT_EQ(Buttons(), kPaused);
}

TEST_F(PreviewPaneTest, SnapshotsWriteTheFilesKeepEarlierOnesAndOpenTheFolder) {
    Add({Clip("snap")});
    Click("imgbtnPlay");
    ASSERT_TRUE(WaitForPicture());
    Click("imgbtnPAuse");
    // Snapped while paused, so the picture does not change during the snapshot.
    Click("imgbtnSnap");
    const QString folder = dir_.filePath("snaps") + "/";
    // The snapshot folder is opened, with a trailing slash.
    EXPECT_EQ(opened_, QStringList{folder});
    const QStringList four = {"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp",
                              "Snapshot_small.jpg"};
    // With all boxes on, a snapshot writes full and small sizes in both formats.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), four);
    EXPECT_EQ(QImage(folder + "Snapshot_full.bmp").size(), QSize(160, 120));
    // The small picture's size is fixed, not scaled from the 160 x 120 source.
    EXPECT_EQ(QImage(folder + "Snapshot_small.jpg").size(), QSize(243, 171));

    // With small size and JPG off, the second snapshot writes only a full BMP; Snapshot_full.bmp
    // exists, so it is named with _1, making five files.
    AppSettings(SettingsPath()).SetSnapSmallSize(false);
    AppSettings(SettingsPath()).SetSnapJpg(false);
    Click("imgbtnSnap");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
    EXPECT_TRUE(QFile::exists(folder + "Snapshot_full_1.bmp"));
    EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
}

TEST_F(PreviewPaneTest, PlayOnAnEmptyListAsksForFilesAndPlaysWhatCameIn) {
    // nextFiles_ is empty here, so the add dialog returns nothing and Play does not wait for an
    // add.
    Click("imgbtnPlay");  // the dialog is cancelled
    EXPECT_FALSE(Model().PlayAfterAdd());
    EXPECT_EQ(Buttons(), kStopped);
    // A later add of its own does not play.
    Add({Clip("later")});
    EXPECT_EQ(window_->Player().State(), psStop);
    window_->ClearList();

    // Now the dialog returns a clip: Play adds it and plays row 0.
    nextFiles_ = {Clip("empty")};
    Click("imgbtnPlay");
    EXPECT_EQ(window_->List().Count(), 1);
    EXPECT_EQ(Buttons(), kPlaying);
    EXPECT_EQ(Model().PlayingRow(), 0);
    ASSERT_TRUE(WaitForPicture());
}

TEST_F(PreviewPaneTest, DoubleClickRemovalAndAFileThatCannotOpen) {
    const QString gone = dir_.filePath("gone.mp4");
    // A copy, so it can later be removed.
    ASSERT_TRUE(QFile::copy(Clip("copied"), gone));
    Add({Clip("first", 2.0), Clip("second", 2.0), gone});
    ASSERT_EQ(window_->List().Count(), 3);

    // Select(-1) clears the selection; Play then takes row 0.
    window_->List().Select(-1);
    Click("imgbtnPlay");  // no selection: row 0
    EXPECT_EQ(Model().PlayingRow(), 0);
    Click("imgbtnPAuse");
    // A double click on the second row, as the window system delivers it.
    auto* view = Find<QTreeView>("lvFiles");
    const QPoint row = view->visualRect(view->model()->index(1, 1)).center();
    // Sent to the window handle at the row's point mapped into the window, so it goes through the
    // window's own event delivery.
    QTest::mouseDClick(window_->windowHandle(), Qt::LeftButton, {},
                       view->viewport()->mapTo(window_.get(), row));
    EXPECT_EQ(Model().PlayingRow(), 1);
    EXPECT_EQ(Buttons(), kPlaying);
    Click("imgbtnPAuse");
    Click("imgbtnPlay");
    EXPECT_EQ(Model().PlayingRow(), 1) << "Play resumes the row last chosen";

    // Removing a row above moves nothing that plays; removing the playing row stops it.
    window_->List().Select(0);
    // Row 0 goes while row 1 plays, so the playing row becomes 0 and playback continues.
    window_->RemoveSelected();
    EXPECT_EQ(Model().PlayingRow(), 0);
    EXPECT_EQ(Buttons(), kPlaying);
    // Row 0 is now the playing row; removing it stops playback.
    window_->List().Select(0);
    window_->RemoveSelected();
    EXPECT_EQ(Buttons(), kStopped);
    EXPECT_EQ(window_->Player().State(), psStop);

    // The file went away after it was added: a message with the reason, the pane stopped.
    ASSERT_TRUE(QFile::remove(gone));
    // After two removals, gone.mp4 is row 0.
    window_->List().Select(0);
    Click("imgbtnPlay");
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains(gone)) << prompter_.messages[0].toStdString();
    // Longer than the header, the path and two more characters, so a reason follows the path.
    EXPECT_GT(prompter_.messages[0].size(),
              QString("Warning: Cannot play the file:\n").size() + gone.size() + 2)
        << "the reason is given";
    EXPECT_EQ(Buttons(), kStopped);
}

TEST_F(PreviewPaneTest, ControlsAreNamedForAssistiveTools) {
    for (const char* name :
         {"imgbtnPlay", "imgbtnPAuse", "imgbtnStop", "imgbtnSnap", "trcPreview", "trcVolume"}) {
        QWidget* control = Find<QWidget>(name);
        // Each control needs an accessible name and must take focus by Tab.
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << control->objectName().toStdString();
    }
    EXPECT_FALSE(Surface().accessibleName().isEmpty());
}

// A file that was readable when it was added and is no longer: Play says why, as it does for a
// file that went away, and the pane stops. Also when Play would resume it from a pause.
TEST_F(PreviewPaneTest, PlayOnAFileThatBecameUnreadableSaysWhy) {
    // A fixed seed gives the same 64 KiB of noise on every run.
    std::mt19937 random(41);
    QByteArray noise(64 * 1024, 0);
    for (char& byte : noise) byte = char(random());
    // Noise or an empty file, each spoilt either before any play or while paused.
    const struct {
        const char* name;
        QByteArray bytes;
        bool paused;  // played and paused before the file was spoilt
    } cases[] = {
        {"noise", noise, false},
        {"empty", {}, false},
        {"noise-paused", noise, true},
        {"empty-paused", {}, true},
    };
    for (const auto& c : cases) {
        const QString file = dir_.filePath(QString::fromLatin1(c.name) + ".mp4");
        // Each case copies a fresh readable clip under its own name, so the pane accepts it when
        // added.
        ASSERT_TRUE(QFile::copy(Clip("readable", 2.0), file));
        Add({file});
        window_->List().Select(0);
        if (c.paused) {
            Click("imgbtnPlay");
            ASSERT_TRUE(WaitForPicture()) << c.name;
            Click("imgbtnPAuse");
        }
        QFile spoilt(file);
        // Truncate overwrites the readable clip with the case's bytes after it was added.
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoilt.write(c.bytes);
        spoilt.close();
        prompter_.messages.clear();
        Click("imgbtnPlay");
        ASSERT_EQ(prompter_.messages.size(), 1) << c.name;
        // The message must start with this exact header and carry a reason after it.
        const QString header = "Warning: Cannot play the file:\n" + file + "\n";
        EXPECT_TRUE(prompter_.messages[0].startsWith(header))
            << prompter_.messages[0].toStdString();
        EXPECT_GT(prompter_.messages[0].size(), header.size()) << c.name << ": the reason is given";
        EXPECT_EQ(Buttons(), kStopped) << c.name;
        EXPECT_EQ(window_->Player().State(), psStop) << c.name;
        // Clearing the list keeps the next case's file at row 0.
        window_->ClearList();
    }
}

TEST_F(PreviewPaneTest, SnapshotIsOffForAFileWithoutPictures) {
    // A WAV with sound only, no picture stream.
    Add({QString::fromStdString(fixtures::MakeMedia({.Container = "wav",
                                                     .FileStem = "sound",
                                                     .Seconds = 2.0,
                                                     .Video = false,
                                                     .AudioStreams = 1}))});
    Click("imgbtnPlay");
    // Snap stays off both while playing and while paused.
    EXPECT_EQ(Buttons(), (Enabled{false, true, true, false}));
    Click("imgbtnPAuse");
    EXPECT_EQ(Buttons(), (Enabled{true, false, true, false}));
}

// A click on the bar puts the handle where it was clicked and shows that picture; while the
// handle is dragged the time text tells where it is.
TEST_F(PreviewPaneTest, AClickOnThePositionBarGoesThereAndTheTimeFollowsADrag) {
    Add({Clip("clicked", 2.0)});
    QSlider* slider = Find<QSlider>("trcPreview");
    Click("imgbtnPlay");
    ASSERT_TRUE(WaitForPicture());
    Click("imgbtnPAuse");
    // The picture expected at the handle: fraction of the bar times duration over 40000 µs per
    // picture; 0.75 of 2000000 µs is 37.5, rounded to 38.
    const auto expectedCounter = [&] {
        return int(std::lround(double(slider->value()) / slider->maximum() *
                               double(Model().DurationUs()) / 40000.0));
    };

    const QPoint place(slider->width() * 3 / 4, slider->height() / 2);
    // A click jumps the handle to the click point, within 5 % of the maximum.
    QTest::mouseClick(slider, Qt::LeftButton, {}, place);
    EXPECT_NEAR(slider->value(), slider->maximum() * 3 / 4, slider->maximum() / 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(ShownCounter() - expectedCounter()) <= 1; },
                                kavel::fixtures::TimeLimit(5000)))
        << ShownCounter() << " for " << expectedCounter();

    // The button stays held while the moves below are sent straight to the slider.
    QTest::mousePress(slider, Qt::LeftButton, {}, place);
    for (const int x : {slider->width() / 2, slider->width() / 4}) {
        const QPoint to(x, slider->height() / 2);
        QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        // Microseconds under the handle: its fraction of the bar times the duration, which the
        // position label must show.
        const int64_t under = std::llround(double(slider->sliderPosition()) / slider->maximum() *
                                           double(Model().DurationUs()));
        EXPECT_EQ(Find<QLabel>("lblTime")->text(), FormatDuration(under)) << x;
    }
    // The release at a quarter of the bar seeks there and playback stays paused.
    QTest::mouseRelease(slider, Qt::LeftButton, {},
                        QPoint(slider->width() / 4, slider->height() / 2));
    EXPECT_NEAR(slider->value(), slider->maximum() / 4, slider->maximum() / 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(ShownCounter() - expectedCounter()) <= 1; },
                                kavel::fixtures::TimeLimit(5000)))
        << ShownCounter() << " for " << expectedCounter();
    EXPECT_EQ(Buttons(), kPaused);
}

// Screen readers read the two time labels by the times they show, and say which is which.
TEST_F(PreviewPaneTest, TimeLabelsAreReadByTheirText) {
    Add({Clip("spoken")});
    Click("imgbtnPlay");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Find<QLabel>("lblTime")->text() != "00:00:00"; },
                                kavel::fixtures::TimeLimit(5000)));
    Click("imgbtnPAuse");
    for (const auto& [label, role] : {std::pair{Find<QLabel>("lblTime"), "Position"},
                                      std::pair{Find<QLabel>("lblPTS"), "Duration"}}) {
        // Each label's accessible name must match its text, and its description says whether it is
        // the position or the duration.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(face, nullptr) << role;
        EXPECT_EQ(face->text(QAccessible::Name), label->text()) << role;
        EXPECT_EQ(face->text(QAccessible::Description), role);
    }
}

}  // namespace
