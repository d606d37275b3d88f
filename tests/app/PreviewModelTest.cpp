/*
 * Checks PreviewModel, the state behind the preview pane. It decides what Play should open or
 * resume, which buttons are enabled, the time and duration texts, and how the slider maps to
 * positions in the file. The player side is driven by hand: PressPlay returns a PlayStep, and the
 * test answers an Open step with Opened, then feeds Position reports and EndOfFile. Slider numbers
 * scale with the width set by SetSliderWidth. Volume and mute go straight into the AppSettings the
 * model was built with. Static helpers that format the opened-file line and fit a frame into the
 * snapshot panel are tested on their own.
 */
#include "app/PreviewModel.h"

#include "common/Settings.h"
#include "common/SnapshotWriter.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRect>
#include <QTemporaryDir>

using namespace kavel;

namespace {

using Buttons = PreviewModel::Buttons;
using Step = PreviewModel::PlayStep;

// Four enable flags. By how the tests use them, the order is play, pause, stop and snapshot; the
// fourth drops when Opened is told the file has no picture.
constexpr Buttons kStopped{true, false, false, false};
constexpr Buttons kPlaying{false, true, true, true};
constexpr Buttons kPaused{true, false, true, true};

class PreviewModelTest : public testing::Test {
protected:
    // A 243-pixel slider gives a slider maximum of 243, which every slider value below is measured
    // against.
    PreviewModelTest() { model_.SetSliderWidth(243); }

    // The 3 is the list's row count and row is the selection. An Open step must come back, and
    // Opened then reports the file as playing with the given duration in microseconds.
    void PlayRow(int row, int64_t durationUs = 10'000'000) {
        const Step step = model_.PressPlay(3, row);
        ASSERT_EQ(step.What, Step::Open);
        model_.Opened(step.Row, durationUs);
    }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    PreviewModel model_{settings_};
};

TEST_F(PreviewModelTest, ButtonsAndTextsFollowPlayPauseResumeStopAndTheEnd) {
    EXPECT_EQ(model_.EnabledButtons(), kStopped);
    PlayRow(1, 5'600'000);
    EXPECT_EQ(model_.EnabledButtons(), kPlaying);
    EXPECT_EQ(model_.PlayingRow(), 1);
    // 5,600,000 microseconds is shown as 00:00:05.600.
    EXPECT_EQ(model_.DurationText(), "00:00:05.600");
    EXPECT_TRUE(model_.SliderEnabled());
    // 3,723,045,000 microseconds is 3,723.045 seconds, that is 1 hour 2 minutes 3.045 seconds.
    model_.Position(3'723'045'000);
    EXPECT_EQ(model_.TimeText(), "01:02:03.045");

    EXPECT_TRUE(model_.PressPause());
    EXPECT_EQ(model_.EnabledButtons(), kPaused);
    EXPECT_FALSE(model_.PressPause()) << "pausing twice";
    // Play on the paused row resumes it rather than opening it again.
    EXPECT_EQ(model_.PressPlay(3, 1).What, Step::Resume);
    EXPECT_EQ(model_.EnabledButtons(), kPlaying);
    EXPECT_EQ(model_.PressPlay(3, 1).What, Step::Nothing) << "play while playing";

    EXPECT_TRUE(model_.PressStop());
    EXPECT_EQ(model_.EnabledButtons(), kStopped);
    EXPECT_EQ(model_.TimeText(), "00:00:00.000");
    EXPECT_EQ(model_.DurationText(), "00:00:00.000");
    EXPECT_FALSE(model_.SliderEnabled());
    EXPECT_FALSE(model_.PressStop()) << "stop twice";
    // Stop then Play opens the file afresh.
    EXPECT_EQ(model_.PressPlay(3, 1).What, Step::Open);

    PlayRow(1);
    // At the end of the file the buttons go back to stopped, but the row stays open so that Play
    // can start it over.
    model_.EndOfFile();
    EXPECT_EQ(model_.EnabledButtons(), kStopped);
    EXPECT_EQ(model_.TimeText(), "00:00:00.000");
    EXPECT_EQ(model_.PlayingRow(), 1) << "the file stays open at rest";
    model_.Position(400'000);
    // Position reports after the end, such as the player's rewind, do not move the time text off
    // zero.
    EXPECT_EQ(model_.TimeText(), "00:00:00.000") << "the rewind's position is not shown";
    const Step again = model_.PressPlay(3, 1);
    EXPECT_EQ(again.What, Step::Open) << "Play starts the file again from the beginning";
}

TEST_F(PreviewModelTest, PlayChoosesWhatToPlay) {
    // No selection: row 0.
    EXPECT_EQ(model_.PressPlay(2, -1).Row, 0);
    // An empty list asks for files; they play once added, a cancel forgets the request.
    EXPECT_EQ(model_.PressPlay(0, -1).What, Step::AskForFiles);
    EXPECT_TRUE(model_.PlayAfterAdd());
    // An add that brings no files cancels the remembered request, and the model answers Nothing.
    EXPECT_EQ(model_.FilesAdded(0, 0, -1).What, Step::Nothing);
    EXPECT_FALSE(model_.PlayAfterAdd());
    EXPECT_EQ(model_.FilesAdded(2, 2, 0).What, Step::Nothing) << "no request was pending";
    model_.PressPlay(0, -1);
    // A second request followed by an add of two files opens the first row.
    const Step added = model_.FilesAdded(2, 2, 0);
    EXPECT_EQ(added.What, Step::Open);
    EXPECT_EQ(added.Row, 0);

    // Paused on row 0; a double click on row 2 opens it, and after a pause there Play resumes
    // row 2, while Play with another row selected opens that row.
    PlayRow(0);
    model_.PressPause();
    // A double click opens the clicked row even while another row is paused.
    const Step clicked = model_.DoubleClicked(2);
    EXPECT_EQ(clicked.What, Step::Open);
    model_.Opened(2, 1'000'000);
    model_.PressPause();
    EXPECT_EQ(model_.PressPlay(3, 2).What, Step::Resume);
    model_.PressPause();
    const Step other = model_.PressPlay(3, 0);
    EXPECT_EQ(other.What, Step::Open);
    EXPECT_EQ(other.Row, 0);
}

TEST_F(PreviewModelTest, RemovingOrClearingThePlayingRowStops) {
    PlayRow(1);
    // Removing a row below the playing one returns false and leaves its index as it was.
    EXPECT_FALSE(model_.RowRemoved(2));
    EXPECT_EQ(model_.PlayingRow(), 1);
    // Removing a row above it returns false and shifts the playing index down by one.
    EXPECT_FALSE(model_.RowRemoved(0));
    EXPECT_EQ(model_.PlayingRow(), 0) << "the playing row moved up";
    // Removing the playing row itself returns true and resets everything to stopped, with no row.
    EXPECT_TRUE(model_.RowRemoved(0));
    EXPECT_EQ(model_.EnabledButtons(), kStopped);
    EXPECT_EQ(model_.PlayingRow(), -1);

    PlayRow(2);
    model_.PressPause();
    EXPECT_TRUE(model_.ListCleared());
    EXPECT_EQ(model_.EnabledButtons(), kStopped);
    EXPECT_FALSE(model_.ListCleared()) << "nothing plays any more";
    // A file at rest after its end is also closed with its row.
    PlayRow(0);
    model_.EndOfFile();
    EXPECT_TRUE(model_.RowRemoved(0));
}

TEST_F(PreviewModelTest, AFileThatFailsToOpenLeavesThePaneStoppedWithTheReason) {
    PlayRow(0);
    // The returned message names both the file and the player's reason, and the pane is left
    // stopped with no row.
    const QString message = model_.OpenFailed("/media/broken.mp4", "Invalid data found");
    EXPECT_TRUE(message.contains("/media/broken.mp4"));
    EXPECT_TRUE(message.contains("Invalid data found"));
    EXPECT_EQ(model_.EnabledButtons(), kStopped);
    EXPECT_EQ(model_.PlayingRow(), -1);
    EXPECT_FALSE(model_.SliderEnabled());
}

TEST_F(PreviewModelTest, SliderFollowsThePositionAndSeeksWhereTheUserLeavesIt) {
    PlayRow(0, 10'000'000);
    EXPECT_EQ(model_.SliderMaximum(), 243);
    model_.Position(5'000'000);
    // 5,000,000 of 10,000,000 microseconds on a 243-wide slider is 121.5, shown as 122.
    EXPECT_EQ(model_.SliderValue(), 122);
    model_.Position(20'000'000);
    EXPECT_EQ(model_.SliderValue(), 243) << "clamped at the end";

    // While held it does not follow; the release seeks to where it was left.
    model_.SliderPressed();
    model_.Position(1'000'000);
    // While the handle is held, position reports leave the slider value alone.
    EXPECT_EQ(model_.SliderValue(), 243);
    EXPECT_EQ(model_.SliderMovedByUser(100), -1) << "no seek while dragging";
    // The seek target is 81/243 of 10 seconds, 3,333,333 microseconds.
    EXPECT_EQ(model_.SliderReleased(81), 3'333'333);
    model_.Position(4'000'000);
    // 4,000,000 microseconds is 97.2 of 243, shown as 97.
    EXPECT_EQ(model_.SliderValue(), 97) << "follows again";
    // The window grew: a wider slider has a wider range, the handle at the same place in the
    // file, and seeks by the new range.
    model_.SetSliderWidth(810);
    EXPECT_EQ(model_.SliderMaximum(), 810);
    EXPECT_EQ(model_.SliderValue(), 323) << "97 of 243 is 323 of 810";
    // Half of the 810-wide range is half of the 10-second file: 5,000,000 microseconds.
    EXPECT_EQ(model_.SliderMovedByUser(405), 5'000'000);
    model_.SetSliderWidth(243);
    // Keyboard, wheel and groove clicks seek at once.
    EXPECT_EQ(model_.SliderMovedByUser(243), 10'000'000);

    // Nothing to seek when stopped or the duration is unknown.
    model_.PressStop();
    EXPECT_EQ(model_.SliderMovedByUser(50), -1);
    // A duration of -1 means the length is unknown, so slider moves return -1 (no seek).
    PlayRow(0, -1);
    EXPECT_EQ(model_.SliderMovedByUser(50), -1);
    model_.PressStop();
    // A zero duration is treated as a still picture: the slider is hidden.
    PlayRow(0, 0);
    EXPECT_FALSE(model_.SliderVisible()) << "a still picture has no position bar";
}

TEST_F(PreviewModelTest, SnapshotNeedsAPicture) {
    // Opened called without PressPlay and with false as its third argument leaves the snapshot
    // flag off, both while playing and while paused.
    model_.Opened(0, 10'000'000, false);
    EXPECT_EQ(model_.EnabledButtons(), (Buttons{false, true, true, false}));
    model_.PressPause();
    EXPECT_EQ(model_.EnabledButtons(), (Buttons{true, false, true, false}));
    model_.PressStop();
    PlayRow(1);
    EXPECT_EQ(model_.EnabledButtons(), kPlaying);
}

// While the handle is held the time text shows the place under it, whatever the player reports;
// after the release the player's position is shown again.
TEST_F(PreviewModelTest, TimeTextFollowsTheDraggedHandle) {
    PlayRow(0, 10'000'000);
    model_.Position(1'000'000);
    model_.SliderPressed();
    // 121 of 243 over 10 seconds is 4,979,423.9 microseconds. The text shows 04.979, so the
    // milliseconds are cut, not rounded.
    for (const auto& [value, text] :
         {std::pair{121, "00:00:04.979"}, std::pair{243, "00:00:10.000"},
          std::pair{0, "00:00:00.000"}}) {
        model_.SliderDragged(value);
        EXPECT_EQ(model_.TimeText(), text) << value;
        model_.Position(1'500'000);
        EXPECT_EQ(model_.TimeText(), text) << "a report while dragging, at " << value;
    }
    // 60/243 of 10,000,000 is 2,469,135.8, and the seek comes back as 2,469,136.
    EXPECT_EQ(model_.SliderReleased(60), 2'469'136);
    model_.Position(2'470'000);
    EXPECT_EQ(model_.TimeText(), "00:00:02.470");
    model_.SliderDragged(200);
    // A drag event with no press before it is ignored, and the text keeps the player's last
    // position.
    EXPECT_EQ(model_.TimeText(), "00:00:02.470") << "moved without a press";
}

TEST_F(PreviewModelTest, VolumeIsAudibleAtFirstAndStoredAtEveryChange) {
    EXPECT_FALSE(settings_.Ini().ValueExists("settings", "volume"));
    // A file with no volume key starts at FirstVolume and also writes it, so the stored value
    // matches what is shown.
    EXPECT_EQ(model_.StartVolume(), PreviewModel::FirstVolume);
    EXPECT_EQ(settings_.Volume(), PreviewModel::FirstVolume) << "what is shown is stored";
    model_.VolumeChanged(17);
    EXPECT_EQ(settings_.Volume(), 17);
    // A model built later starts from the stored volume, not from FirstVolume.
    EXPECT_EQ(PreviewModel(settings_).StartVolume(), 17) << "a stored volume is kept";
    settings_.SetVolume(0);
    // A stored 0 is kept as silence and is not replaced by FirstVolume.
    EXPECT_EQ(model_.StartVolume(), 0) << "silence chosen by the user stays";
    model_.MuteChanged(true);
    // Mute is stored as an integer, 1 for on.
    EXPECT_EQ(settings_.Ini().ReadInteger("settings", "mute", -1), 1);
    EXPECT_TRUE(model_.StoredMute());
    model_.MuteChanged(false);
    EXPECT_FALSE(model_.StoredMute());
}

TEST_F(PreviewModelTest, ChangesAreAnnounced) {
    int changed = 0;
    QObject::connect(&model_, &PreviewModel::Changed, [&] { ++changed; });
    PlayRow(0);
    model_.Position(1000);
    model_.PressPause();
    model_.PressStop();
    // The five calls (PressPlay and Opened inside PlayRow, then Position, PressPause and
    // PressStop) raise Changed exactly four times.
    EXPECT_EQ(changed, 4);
}

TEST(PreviewTextsTest, FileOpenedLine) {
    // Microseconds are printed as seconds with six decimals, so 5,025,000 gives 5.025000 and -1
    // gives -0.000001. The size is printed as width x height.
    EXPECT_EQ(PreviewModel::FileOpenedLine(5'025'000, 1280, 720),
              "duration: 5.025000, frame size: 1280x720");
    EXPECT_EQ(PreviewModel::FileOpenedLine(-1, -1, -1), "duration: -0.000001, frame size: -1x-1");
}

// The small snapshot keeps the frame's shape in the middle of the panel, black around it.
TEST(PreviewSnapshotTest, SmallPictureKeepsTheFramesShapeInsideThePanel) {
    const struct {
        const char* name;
        int width, height;
        // Each case's picture is the expected rectangle of the scaled frame inside the black
        // panel.
        QRect picture;  // where the frame lands in the 243 x 171 panel
    } cases[] = {
        {"16:9 across the width", 320, 180, QRect(0, 17, 243, 137)},
        {"4:3 across the height", 160, 120, QRect(8, 0, 227, 171)},
        {"upright phone clip", 180, 320, QRect(73, 0, 97, 171)},
        {"the panel's own shape", 486, 342, QRect(0, 0, 243, 171)},
    };
    for (const auto& c : cases) {
        Bitmap frame(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) frame.Pixel(x, y)[2] = 255;  // red
        const Bitmap small = PreviewModel::FitToPanel(frame, 243, 171);
        ASSERT_EQ(small.Width(), 243) << c.name;
        ASSERT_EQ(small.Height(), 171) << c.name;
        // Sampling every second pixel keeps the check short while still crossing every edge.
        for (int y = 0; y < 171; y += 2)
            for (int x = 0; x < 243; x += 2) {
                // The picture's edge pixels may be blended with the bars.
                const bool inside = c.picture.adjusted(1, 1, -1, -1).contains(x, y);
                const bool outside = !c.picture.adjusted(-1, -1, 1, 1).contains(x, y);
                const int red = small.Pixel(x, y)[2];
                if (inside) {
                    ASSERT_GT(red, 200) << c.name << " at " << x << "," << y;
                }
                if (outside) {
                    ASSERT_EQ(red, 0) << c.name << " at " << x << "," << y;
                }
            }
    }
    // An empty frame gives an empty result rather than a black panel.
    EXPECT_TRUE(PreviewModel::FitToPanel(Bitmap(), 243, 171).Empty());

    Bitmap frame(320, 90);
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.ini"));
    settings.SetSnapOutPutDir(dir.filePath("snaps"));  // no trailing separator
    test::ScriptedPrompter prompter;
    SnapshotWriter writer(settings, prompter);
    // An empty frame writes nothing and returns an empty path.
    EXPECT_TRUE(PreviewModel::TakeSnapshot(Bitmap(), 243, 171, writer).isEmpty());
    // The returned folder ends with a separator even though the stored folder has none.
    EXPECT_EQ(PreviewModel::TakeSnapshot(frame, 243, 171, writer), dir.filePath("snaps") + "/");
    // The one snapshot leaves four entries in the writer's Written() list.
    EXPECT_EQ(writer.Written().size(), 4);
}

}  // namespace
