#include "editing/CropModel.h"

#include <gtest/gtest.h>

using namespace kavel;

namespace kavel {

// Printed by the expectations that compare margins.
std::ostream& operator<<(std::ostream& out, const CropMargins& m) {
    return out << "up " << m.Up << " down " << m.Down << " left " << m.Left << " right " << m.Right;
}

}  // namespace kavel

TEST(CropModelTest, APalPictureUsesTheFullHeightAndOkStoresEvenVideoPixels) {
    CropModel model;
    FilesRecord record;
    model.Open(720, 576, record);
    // 720 x 576 into 370 x 253: the full height, about 27 pixels off each side.
    EXPECT_EQ(model.Area(), QRect(27, 0, 316, 253));
    EXPECT_EQ(model.Tracker(), model.Area());
    EXPECT_TRUE(model.SetLeft(10));
    EXPECT_TRUE(model.SetUp(5));
    EXPECT_EQ(model.Tracker(), QRect(37, 5, 306, 248));
    ASSERT_TRUE(model.Accept(record));
    // 10 x 720 / 316 = 22.8 -> 23 -> 22; 5 x 576 / 253 = 11.4 -> 11 -> 10.
    EXPECT_EQ(record.CropLeft, 22);
    EXPECT_EQ(record.CropTop, 10);
    EXPECT_EQ(record.CropRight, 0);
    EXPECT_EQ(record.CropBottom, 0);
    EXPECT_EQ(record.CropLeftEntered, 10);
    EXPECT_EQ(record.CropTopEntered, 5);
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
    // The right edge dragged past the picture stays at the picture's right edge.
    model.TrackerDragged(QRect(area.left() + 20, 0, area.width() + 50, 100), false);
    EXPECT_EQ(model.Tracker().left() + model.Tracker().width(), area.left() + area.width());
    EXPECT_EQ(model.Margins(), (CropMargins{0, 153, 20, 0}));
    // A moved tracker keeps its size and stops at the edges.
    model.TrackerDragged(QRect(-40, 200, 100, 80), true);
    EXPECT_EQ(model.Tracker(), QRect(area.left(), 173, 100, 80));
    // Edges within 3 pixels of the picture's snap onto it.
    model.TrackerDragged(QRect(area.left() + 2, 2, 100, 80), false);
    EXPECT_EQ(model.Tracker().topLeft(), area.topLeft());
}

TEST(CropModelTest, TheSpinEditsCannotShrinkTheTrackerBelowTenPixels) {
    CropModel model;
    model.Open(720, 576, {});
    ASSERT_TRUE(model.SetUp(120));
    ASSERT_TRUE(model.SetDown(123));
    EXPECT_EQ(model.Tracker().height(), 10);
    EXPECT_FALSE(model.SetUp(121));
    EXPECT_EQ(model.Margins().Up, 120);
    EXPECT_TRUE(model.SetUp(119));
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
    FilesRecord record;
    record.CropLeft = 16;
    record.CropLeftEntered = 7;
    EXPECT_FALSE(model.Accept(record));
    EXPECT_EQ(record.CropLeft, 16);
    EXPECT_EQ(record.CropLeftEntered, 7);
}

// Detected bars show on the tracker as near as the preview allows and OK stores them to the
// video pixel; moved afterwards, the margins convert from the preview as always.
TEST(CropModelTest, DetectedBordersAreStoredExactlyUntilTheMarginsMove) {
    CropModel model;
    model.Open(1280, 720, {});
    // 1280 x 720 into 370 x 253: 370 x 209, so 92 video rows are 26.7 preview rows.
    ASSERT_EQ(model.Area().size(), QSize(370, 209));
    ASSERT_TRUE(model.SetDetected({92, 92, 0, 0}));
    EXPECT_EQ(model.Margins(), (CropMargins{27, 27, 0, 0}));
    FilesRecord record;
    ASSERT_TRUE(model.Accept(record));
    EXPECT_EQ(record.CropTop, 92);
    EXPECT_EQ(record.CropBottom, 92);
    EXPECT_EQ(record.CropTopEntered, 27);
    EXPECT_EQ(record.CropLeft + record.CropRight, 0);

    model.SetUp(28);
    ASSERT_TRUE(model.Accept(record));
    EXPECT_EQ(record.CropTop, CropModel::ToVideo(28, 720, 209));
    EXPECT_EQ(record.CropBottom, CropModel::ToVideo(27, 720, 209));

    // Bars that would leave no picture are refused and change nothing.
    EXPECT_FALSE(model.SetDetected({400, 400, 0, 0}));
    EXPECT_EQ(model.Margins().Up, 28);
}
