#include "editing/CropModel.h"

#include <gtest/gtest.h>

using namespace kavel;

namespace kavel {

// Printed by the expectations that compare margins.
std::ostream& operator<<(std::ostream& out, const CropMargins& m) {
    return out << "up " << m.Up << " down " << m.Down << " left " << m.Left << " right " << m.Right;
}

}  // namespace kavel

// The spin edits, Detect and OK speak video pixels; the tracker shows them in the preview's.
TEST(CropModelTest, APalPictureUsesTheFullHeightAndTheMarginsAreEvenVideoPixels) {
    CropModel model;
    FilesRecord record;
    model.Open(720, 576, record);
    // 720 x 576 into 370 x 253: the full height, about 27 pixels off each side.
    EXPECT_EQ(model.Area(), QRect(27, 0, 316, 253));
    EXPECT_EQ(model.Tracker(), model.Area());
    EXPECT_TRUE(model.SetLeft(22));
    EXPECT_TRUE(model.SetUp(11));  // odd: down to even
    EXPECT_EQ(model.Margins(), (CropMargins{10, 0, 22, 0}));
    // 22 x 316 / 720 = 9.7 -> 10 preview pixels; 10 x 253 / 576 = 4.4 -> 4.
    EXPECT_EQ(model.Tracker(), QRect(37, 4, 306, 249));
    ASSERT_TRUE(model.Accept(record));
    EXPECT_EQ(record.CropLeft, 22);
    EXPECT_EQ(record.CropTop, 10);
    EXPECT_EQ(record.CropRight, 0);
    EXPECT_EQ(record.CropBottom, 0);
    EXPECT_EQ(record.CropLeftEntered, 22);
    EXPECT_EQ(record.CropTopEntered, 10);
}

TEST(CropModelTest, ToVideoRoundsHalvesToEvenThenMakesEven) {
    struct Case {
        int preview, video, area, expected;
    };
    const Case cases[] = {
        {10, 720, 316, 22}, {0, 720, 316, 0}, {1, 640, 320, 2},  // 2.0
        {3, 500, 600, 2},                                        // 2.5 -> 2
        {7, 500, 1000, 4},                                       // 3.5 -> 4
        {5, 100, 0, 0},                                          // no area
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropModel::ToVideo(c.preview, c.video, c.area), c.expected)
            << c.preview << " " << c.video << " " << c.area;
}

TEST(CropModelTest, TheTrackerStaysInsideThePicture) {
    CropModel model;
    model.Open(720, 576, {});
    const QRect area = model.Area();
    // The right edge dragged past the picture stays at the picture's right edge; the margins
    // are the dragged preview pixels in video pixels.
    model.TrackerDragged(QRect(area.left() + 20, 0, area.width() + 50, 100), false);
    EXPECT_EQ(model.Tracker().left() + model.Tracker().width(), area.left() + area.width());
    EXPECT_EQ(model.Margins(), (CropMargins{0, CropModel::ToVideo(153, 576, 253),
                                            CropModel::ToVideo(20, 720, 316), 0}));
    // A moved tracker keeps its size and stops at the edges.
    model.TrackerDragged(QRect(-40, 200, 100, 80), true);
    EXPECT_EQ(model.Tracker(), QRect(area.left(), 173, 100, 80));
    // Edges within 3 pixels of the picture's snap onto it.
    model.TrackerDragged(QRect(area.left() + 2, 2, 100, 80), false);
    EXPECT_EQ(model.Tracker().topLeft(), area.topLeft());
    EXPECT_EQ(model.Margins().Up, 0);
    EXPECT_EQ(model.Margins().Left, 0);
}

TEST(CropModelTest, TheSpinEditsCannotShrinkTheTrackerBelowTenPixels) {
    CropModel model;
    model.Open(720, 576, {});
    // 272 rows are 119 preview rows, 282 are 124: 10 are left of 253.
    ASSERT_TRUE(model.SetUp(272));
    ASSERT_TRUE(model.SetDown(282));
    EXPECT_EQ(model.Tracker().height(), 10);
    EXPECT_FALSE(model.SetUp(274));
    EXPECT_EQ(model.Margins().Up, 272);
    EXPECT_FALSE(model.SetDown(600)) << "more than the picture";
    EXPECT_TRUE(model.SetUp(270));
    EXPECT_TRUE(model.SetUp(-4));
    EXPECT_EQ(model.Margins().Up, 0);
}

TEST(CropModelTest, ResetThenOkStoresNoCropAndStrangeZoomsBecomeFull) {
    CropModel model;
    FilesRecord record;
    record.CropTopEntered = 8;
    record.CropLeftEntered = 4;
    record.Zoom = "pan";
    model.Open(640, 480, record);
    EXPECT_EQ(model.Margins(), (CropMargins{8, 0, 4, 0}));
    model.Reset();
    ASSERT_TRUE(model.Accept(record));
    EXPECT_EQ(record.CropTop + record.CropLeft + record.CropBottom + record.CropRight, 0);
    EXPECT_EQ(record.CropTopEntered + record.CropLeftEntered, 0);
    EXPECT_EQ(record.Zoom, "full");
    for (const char* kept : {"full", "lbox", "orig", "cent"}) {
        record.Zoom = kept;
        model.Accept(record);
        EXPECT_EQ(record.Zoom, kept);
    }
    EXPECT_FALSE(record.ZoomChosen);
    // A zoom chosen in the window becomes the row's own.
    model.ChooseZoom("lbox");
    record.Zoom = "full";
    model.Accept(record);
    EXPECT_EQ(record.Zoom, "lbox");
    EXPECT_TRUE(record.ZoomChosen);
}

TEST(CropModelTest, AFileWithoutVideoStoresNoCrop) {
    CropModel model;
    model.Open(720, 576, {});
    model.SetLeft(10);
    // The next file has no video: no area of the last one is left behind.
    model.Open(-1, -1, {});
    EXPECT_FALSE(model.HasVideo());
    EXPECT_TRUE(model.Tracker().isEmpty());
    EXPECT_EQ(model.Notice(), "") << "a file that did not open is not said to lack pictures";
    model.OpenWithoutVideo(true);
    EXPECT_EQ(model.Notice(), "The file has no pictures: there is nothing to crop.");
    FilesRecord record;
    record.CropLeft = 16;
    record.CropLeftEntered = 7;
    EXPECT_FALSE(model.Accept(record));
    EXPECT_EQ(record.CropLeft, 16);
    EXPECT_EQ(record.CropLeftEntered, 7);
}

// Detected bars are margins like any other: the spin edits and OK take them to the video pixel,
// and the tracker shows them as near as the preview allows.
TEST(CropModelTest, DetectedBordersAreTheMarginsInVideoPixels) {
    CropModel model;
    model.Open(1280, 720, {});
    // 1280 x 720 into 370 x 253: 370 x 209, so 92 video rows are 26.7 preview rows.
    ASSERT_EQ(model.Area().size(), QSize(370, 209));
    ASSERT_TRUE(model.SetDetected({92, 92, 0, 0}));
    EXPECT_EQ(model.Margins(), (CropMargins{92, 92, 0, 0}));
    EXPECT_EQ(model.Tracker().top(), model.Area().top() + 27);
    FilesRecord record;
    ASSERT_TRUE(model.Accept(record));
    EXPECT_EQ(record.CropTop, 92);
    EXPECT_EQ(record.CropBottom, 92);
    EXPECT_EQ(record.CropTopEntered, 92);
    EXPECT_EQ(record.CropLeft + record.CropRight, 0);

    model.SetUp(94);
    ASSERT_TRUE(model.Accept(record));
    EXPECT_EQ(record.CropTop, 94);
    EXPECT_EQ(record.CropBottom, 92);

    // Bars that would leave no picture are refused and change nothing.
    EXPECT_FALSE(model.SetDetected({400, 400, 0, 0}));
    EXPECT_EQ(model.Margins().Up, 94);
}

TEST(CropModelTest, ACropThatLeavesNoPictureIsRefusedWithItsReason) {
    struct Case {
        CropMargins margins;
        const char* refusal;
    } cases[] = {
        {{44, 44, 0, 0}, ""},
        {{0, 0, 319, 319}, ""},  // 2 columns left
        {{180, 180, 0, 0},
         "the crop (180 up, 180 down, 0 left, 0 right) leaves no picture of 640x360"},
        {{0, 0, 700, 0}, "the crop (0 up, 0 down, 700 left, 0 right) leaves no picture of 640x360"},
        {{-8, 359, 0, 0},
         "the crop (0 up, 359 down, 0 left, 0 right) leaves no picture of 640x360"},
    };
    for (const Case& c : cases) EXPECT_EQ(CropRefusal(c.margins, 640, 360), c.refusal) << c.margins;
}

// The editor's window grew: the picture takes the larger preview, the margins stay the video's
// and the tracker is drawn from them anew.
TEST(CropModelTest, AGrownPreviewKeepsTheMarginsAndRedrawsTheTracker) {
    CropModel model;
    model.Open(720, 576, {});
    ASSERT_TRUE(model.SetLeft(22));
    ASSERT_TRUE(model.SetUp(10));
    int changes = 0;
    QObject::connect(&model, &CropModel::Changed, [&changes] { ++changes; });

    model.SetPreviewSize(QSize(740, 506));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.Area(), QRect(54, 0, 632, 506));
    EXPECT_EQ(model.Margins(), (CropMargins{10, 0, 22, 0}));
    // 22 x 632 / 720 = 19.3 -> 19; 10 x 506 / 576 = 8.8 -> 9.
    EXPECT_EQ(model.Tracker(), QRect(73, 9, 613, 497));

    model.SetPreviewSize(QSize(740, 506));
    model.SetPreviewSize(QSize(0, 506));
    EXPECT_EQ(changes, 1) << "the same size, or none, changes nothing";
    // A file opened later is fitted into the grown preview at once.
    model.Open(1280, 720, {});
    EXPECT_EQ(model.Area(), QRect(0, 45, 740, 416));
}
