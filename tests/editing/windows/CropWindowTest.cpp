#include "editing/windows/CropWindow.h"

#include "EditorWindowFixture.h"
#include "editing/windows/CropPreview.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>

using namespace kavel;

namespace {

QString Clip(const char* stem, int width, int height) {
    return QString::fromStdString(fixtures::MakeMedia(
        {.FileStem = stem, .Seconds = 1.0, .Width = width, .Height = height, .GopSize = 1}));
}

class CropWindowTest : public test::EditorWindowFixture<CropWindow> {
protected:
    void Show() {
        window_ = std::make_unique<CropWindow>(list_, prompter_);
        window_->show();
    }
};

TEST_F(CropWindowTest, TheTrackerAndSpinEditsSetTheCropThatConverts) {
    list_.Add({Clip("crop", 640, 480)});
    Show();
    ASSERT_TRUE(window_->Model().HasVideo());
    EXPECT_EQ(window_->windowTitle(), "Crop");
    // 640 x 480 in 370 x 253: the full height, 337 wide.
    const QRect area = window_->Model().Area();
    EXPECT_EQ(area.height(), 253);
    EXPECT_EQ(window_->imgPreview->TrackerRect(), area);

    // A step of the spin edit moves the tracker's edge; the steps are 2 video pixels.
    window_->spedLeft->stepBy(5);
    EXPECT_EQ(window_->spedLeft->value(), 10);
    EXPECT_EQ(window_->spedLeft->text(), "10 px");
    EXPECT_EQ(window_->imgPreview->TrackerRect().left(),
              area.left() + CropModel::ToPreview(10, 640, area.width()));
    // Dragging the right edge past the picture keeps it at the picture's edge.
    const QRect tracker = window_->imgPreview->TrackerRect();
    const QPoint grip(tracker.left() + tracker.width(), tracker.center().y());
    QTest::mousePress(window_->imgPreview, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window_->imgPreview, grip + QPoint(60, 0));
    QTest::mouseRelease(window_->imgPreview, Qt::LeftButton, {}, grip + QPoint(60, 0));
    EXPECT_EQ(window_->imgPreview->TrackerRect().right(), area.right());
    // The bottom edge dragged up by 15 preview pixels.
    const QPoint bottom(tracker.center().x(), tracker.top() + tracker.height());
    QTest::mousePress(window_->imgPreview, Qt::LeftButton, {}, bottom);
    QTest::mouseMove(window_->imgPreview, bottom - QPoint(0, 15));
    QTest::mouseRelease(window_->imgPreview, Qt::LeftButton, {}, bottom - QPoint(0, 15));
    // The spin edits show the drag in video pixels; the edges not dragged keep theirs.
    const int left = 10;
    const int down = CropModel::ToVideo(15, 480, 253);
    EXPECT_EQ(window_->spedDown->value(), down);
    EXPECT_EQ(window_->spedLeft->value(), left);

    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    const FilesRecord& record = list_.Row(0).Record;
    EXPECT_EQ(record.CropLeft, left);
    EXPECT_EQ(record.CropBottom, down);
    EXPECT_EQ(record.CropLeftEntered, left);
    EXPECT_EQ(record.CropBottomEntered, down);
    EXPECT_GT(left, 0);
    EXPECT_GT(down, 0);
    EXPECT_EQ(record.CropTop + record.CropRight, 0);

    // The output holds exactly the kept part: its counter reads with that geometry.
    // Stretched over the whole output, so the kept part fills it.
    const std::string messages = Convert("full");
    ASSERT_EQ(list_.Row(0).Progress, "100%") << messages;
    fixtures::CounterGeometry kept;
    kept.SourceLeft = left / 640.0;
    kept.SourceBottom = 1.0 - down / 480.0;
    const auto output = fixtures::DecodeVideo(record.DestFile.toStdString(), kept);
    EXPECT_EQ(output.Width, 320);
    ASSERT_FALSE(output.Counters.empty());
    EXPECT_EQ(output.Counters.front(), 0);
    EXPECT_EQ(output.Counters.back(), 24);
}

// Detect looks at pictures spread through the file on a thread of its own and sets the margins
// to the black bars; a file without bars keeps the margins the user set.
TEST_F(CropWindowTest, DetectSetsTheMarginsToTheBlackBars) {
    list_.Add({QString::fromStdString(fixtures::MakeMedia({.FileStem = "crop-letterbox",
                                                           .Width = 320,
                                                           .Height = 240,
                                                           .GopSize = 12,
                                                           .BarTop = 30,
                                                           .BarBottom = 30})),
               Clip("crop-plain", 320, 240)});
    list_.Select(0);
    Show();
    ASSERT_TRUE(window_->btnDetect->isEnabled());
    QTest::mouseClick(window_->btnDetect, Qt::LeftButton);
    // The window answers meanwhile; the button waits for the search.
    EXPECT_FALSE(window_->btnDetect->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->btnDetect->isEnabled(); }, 20000));
    EXPECT_EQ(window_->lblDetect->text(), "Black borders: 30 up, 30 down, 0 left, 0 right");
    EXPECT_EQ(window_->lblDetect->accessibleName(), window_->lblDetect->text());
    // The spin edits say the same, in the same unit.
    EXPECT_EQ(window_->spedUp->value(), 30);
    EXPECT_EQ(window_->spedDown->value(), 30);
    EXPECT_EQ(window_->spedLeft->value(), 0);
    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    const FilesRecord& record = list_.Row(0).Record;
    EXPECT_EQ(record.CropTop, 30);
    EXPECT_EQ(record.CropBottom, 30);
    EXPECT_EQ(record.CropLeft + record.CropRight, 0);

    list_.Select(1);
    Show();
    window_->spedLeft->stepBy(3);
    QTest::mouseClick(window_->btnDetect, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->btnDetect->isEnabled(); }, 20000));
    EXPECT_EQ(window_->lblDetect->text(), "No black borders found");
    EXPECT_EQ(window_->spedLeft->value(), 6);
    EXPECT_EQ(window_->spedUp->value(), 0);
}

// Assistive tools read what Detect found, not a fixed name.
TEST_F(CropWindowTest, TheDetectedBordersAreReadByAssistiveTools) {
    list_.Add({Clip("crop-plain", 320, 240)});
    Show();
    QTest::mouseClick(window_->btnDetect, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->btnDetect->isEnabled(); }, 20000));
    ASSERT_FALSE(window_->lblDetect->text().isEmpty());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window_->lblDetect);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), window_->lblDetect->text());
    EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
}

TEST_F(CropWindowTest, SpaceOnPlayKeepsTheFocusOnThePlayerButtons) {
    list_.Add({Clip("crop-plain", 320, 240)});
    Show();
    ExpectSpaceTogglesWithTheFocusOnThePlayerButtons(window_->imgbtnPlay, window_->imgbtnpause);
}

TEST_F(CropWindowTest, ThePreviewDrawsTheStoredCropInGreen) {
    list_.Add({Clip("crop", 640, 480)});
    FilesRecord& record = list_.Row(0).Record;
    record.CropLeft = 100;
    record.CropTop = 60;
    record.CropRight = 40;
    record.CropBottom = 20;
    record.CropLeftEntered = 52;
    Show();
    EXPECT_EQ(window_->spedLeft->value(), 52);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->imgPreview->Picture().isNull(); },
                                kavel::fixtures::TimeLimit(5000)));
    const QImage picture = window_->imgPreview->Picture();
    ASSERT_EQ(picture.size(), QSize(640, 480));
    EXPECT_EQ(picture.pixelColor(100, 60), QColor(0, 128, 0));
    EXPECT_EQ(picture.pixelColor(599, 459), QColor(0, 128, 0));
    EXPECT_EQ(picture.pixelColor(300, 300) == QColor(0, 128, 0), false);
    // Cancel stores nothing.
    QTest::mouseClick(window_->btnCancel, Qt::LeftButton);
    EXPECT_EQ(record.CropLeftEntered, 52);
}

TEST_F(CropWindowTest, AFileWithoutVideoOrOneThatDoesNotOpenStoresNoCrop) {
    const QString sound = QString::fromStdString(fixtures::MakeMedia(
        {.Container = "wav", .Video = false, .AudioStreams = 1, .AudioCodec = "pcm_s16le"}));
    list_.Add({sound});
    ASSERT_EQ(list_.Count(), 1);
    list_.Row(0).Record.CropLeft = 16;
    Show();
    EXPECT_FALSE(window_->Model().HasVideo());
    EXPECT_TRUE(window_->imgPreview->TrackerRect().isEmpty());
    EXPECT_FALSE(window_->spedUp->isEnabled());
    EXPECT_FALSE(window_->btnOk->isEnabled());
    // Said on the preview and in the result line, where assistive tools read it too.
    const QString nothing = "The file has no pictures: there is nothing to crop.";
    EXPECT_EQ(window_->imgPreview->Message(), nothing);
    EXPECT_EQ(window_->lblDetect->text(), nothing);
    EXPECT_EQ(window_->lblDetect->accessibleName(), nothing);
    QTest::keyClick(window_.get(), Qt::Key_Return);
    EXPECT_EQ(list_.Row(0).Record.CropLeft, 16);
    window_.reset();

    // The next window takes its own file's area, not the last one's.
    list_.Add({Clip("crop-wide", 320, 120)});
    list_.Select(1);
    Show();
    EXPECT_EQ(window_->Model().Area().width(), 370);
}

}  // namespace

namespace {

// The editor grows: the preview takes all the room, the picture is fitted into it and the
// tracker shows the same margins there, and the crop's controls keep their size.
TEST_F(CropWindowTest, AGrownWindowGivesThePreviewTheRoom) {
    list_.Add({Clip("grow", 640, 480)});
    Show();
    ASSERT_TRUE(window_->Model().HasVideo());
    EXPECT_EQ(window_->minimumSize(), QSize(615, 435));
    window_->spedLeft->stepBy(5);
    const QSize spin = window_->spedUp->size();

    window_->resize(615 + 200, 435 + 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->imgPreview->size(), QSize(370 + 200, 253 + 150));
    EXPECT_EQ(window_->Model().PreviewSize(), window_->imgPreview->size());
    EXPECT_EQ(window_->Model().Area().height(), 403) << "640 x 480 takes the full height";
    EXPECT_EQ(window_->Model().Margins().Left, 10);
    EXPECT_EQ(window_->imgPreview->TrackerRect(), window_->Model().Tracker());
    EXPECT_EQ(window_->spedUp->size(), spin);
}

}  // namespace
