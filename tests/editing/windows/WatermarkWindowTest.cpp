/*
 * Drives the watermark editor through its widgets and checks what it stores, what it draws and
 * what it converts. Each test adds one generated 640 x 480 clip to the fixture's list and opens
 * the editor on it with Show. It then moves bars, spin edits and buttons. Afterwards it reads the
 * row's record after OK or Escape, samples the preview surface, or converts the row and samples
 * the output's pictures. The browse button asks a lambda that answers with nextBitmap_, so a test
 * sets that field before clicking it.
 */
#include "editing/windows/WatermarkWindow.h"

#include "EditorWindowFixture.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "engine/probe/FrameSampler.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/TimeLimit.h"
#include "support/WindowLook.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

using namespace kavel;

namespace {

// The middle of the picture on show is red: the red watermark was drawn at its place.
bool RedInMiddle(const VideoSurfaceWidget& surface) {
    const QImage shown = surface.ShownPicture();
    // A surface that has shown nothing yet gives a null image, which counts as not red.
    if (shown.isNull())
        return false;
    // Samples three pixels right of and below the centre, so it falls inside a picture whose
    // top-left corner sits at the middle (bars at 50 and 50). The thresholds of 200 and 60 leave
    // room for scaling and colour conversion.
    const QColor c = shown.pixelColor(shown.width() / 2 + 3, shown.height() / 2 + 3);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

QString Clip() {
    // One second of 640 x 480 with a key-frame interval of one. The 640 and 480 are the bases of
    // every percentage-to-pixel number checked below.
    return QString::fromStdString(fixtures::MakeMedia(
        {.FileStem = "watermark", .Seconds = 1.0, .Width = 640, .Height = 480, .GopSize = 1}));
}

class WatermarkWindowTest : public test::EditorWindowFixture<WatermarkWindow> {
protected:
    void Show() {
        // The third argument answers the browse button. It is called with a parent widget and
        // returns whatever nextBitmap_ holds at that moment.
        window_ = std::make_unique<WatermarkWindow>(list_, prompter_,
                                                    [this](QWidget*) { return nextBitmap_; });
        window_->show();
    }

    // A red 40 x 30 bitmap file.
    QString RedBitmap() {
        // Written to the fixture's temporary directory as red.bmp, so a second call in one test
        // overwrites the same file.
        QImage image(40, 30, QImage::Format_RGB888);
        image.fill(QColor(255, 0, 0));
        const QString path = dir_.filePath("red.bmp");
        image.save(path, "BMP");
        return path;
    }

    // Read by the chooser lambda each time btnBrows is clicked, not when the window is built.
    QString nextBitmap_;
};

TEST_F(WatermarkWindowTest, AFreshRowShowsItsDefaultsAndOkStoresThePlacesByTheBars) {
    list_.Add({Clip()});
    Show();
    // The title is "Water Mark", two spaces, then the row's caption.
    EXPECT_EQ(window_->windowTitle(), "Water Mark  " + list_.Row(0).Caption);
    // At least as wide as it was drawn, and no taller than its controls need.
    EXPECT_GE(window_->width(), 786);
    // The height may not exceed the size hint and must stay under 500, so the window does not
    // stretch beyond what its controls need.
    EXPECT_LE(window_->height(), window_->sizeHint().height());
    EXPECT_LT(window_->height(), 500);
    // Each tab page is made current in turn, because the fixture's CutTexts must find nothing on
    // any of them; the page index labels a failure.
    for (int page = 0; page < window_->suiPageControl1->count(); ++page) {
        window_->suiPageControl1->setCurrentIndex(page);
        EXPECT_EQ(test::CutTexts(*window_), QStringList()) << page;
    }
    window_->suiPageControl1->setCurrentIndex(0);
    // Brightness and saturation start at 255, contrast and exposure at 0, and image alpha at 168.
    // That 168 is also what the record keeps in the last test after Escape.
    EXPECT_EQ(window_->trcBrightness->value(), 255);
    EXPECT_EQ(window_->spedtBrightness->value(), 255);
    EXPECT_EQ(window_->trcContrast->value(), 0);
    EXPECT_EQ(window_->trcSaturation->value(), 255);
    EXPECT_EQ(window_->trcExposure->value(), 0);
    EXPECT_EQ(window_->trcImageAlpha->value(), 168);
    EXPECT_TRUE(window_->rbTransparent1->isChecked());
    // The text placement bars stay disabled until a text is typed.
    EXPECT_FALSE(window_->trcTextHoriz->isEnabled());
    EXPECT_EQ(window_->suiFontSizeCmb->count(), 64);

    // Bars and spin edits mirror each other.
    window_->spedtContrast->setValue(-30);
    // A spin edit change moves its bar, and a bar change moves its spin edit, negative values
    // included.
    EXPECT_EQ(window_->trcContrast->value(), -30);
    window_->trcSaturation->setValue(300);
    EXPECT_EQ(window_->spedtSaturation->value(), 300);

    QTest::keyClicks(window_->edtFont, "Kavel");
    EXPECT_TRUE(window_->trcTextHoriz->isEnabled());
    // Paused, so no picture is drawn after the bars move: OK still places by them.
    window_->Pause();
    window_->trcTextHoriz->setValue(50);
    window_->trcTextVert->setValue(25);
    EXPECT_EQ(window_->edtTextHoriz->text(), "50");
    nextBitmap_ = RedBitmap();
    // The click consults the chooser lambda; choosing a picture fills the path edit and enables
    // the image bars.
    QTest::mouseClick(window_->btnBrows, Qt::LeftButton);
    EXPECT_EQ(window_->edtAddImage->text(), nextBitmap_);
    EXPECT_TRUE(window_->trcImageHoriz->isEnabled());
    window_->trcImageHoriz->setValue(10);
    window_->trcImageVert->setValue(80);
    window_->rbTransparent2->setChecked(true);

    // OK stores pixels, not percentages. TextX is 50% of 640 = 320 and TextY is 25% of 480 = 120.
    // The image's 10% and 80% give 64 and 384. TextHorizPos keeps the bar's raw 50, and
    // rbTransparent2 is stored as TransparentStyle 2.
    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    const FilesRecord& record = list_.Row(0).Record;
    EXPECT_EQ(record.WatermarkText, "Kavel");
    EXPECT_EQ(record.TextX, 320);
    EXPECT_EQ(record.TextHorizPos, 50);
    EXPECT_EQ(record.TextY, 120);
    EXPECT_EQ(record.WatermarkImage, nextBitmap_);
    EXPECT_EQ(record.ImageX, 64);
    EXPECT_EQ(record.ImageY, 384);
    EXPECT_EQ(record.TransparentStyle, 2);
    EXPECT_EQ(record.Contrast, -30);
    EXPECT_EQ(record.Saturation, 300);
}

// What the editor sets is what converts: the output's pictures show the text and the picture
// where the bars placed them, and nothing of either elsewhere.
TEST_F(WatermarkWindowTest, TheOutputShowsTheTextAndThePictureWhereTheyWerePlaced) {
    list_.Add({Clip()});
    Show();
    window_->Pause();
    QTest::keyClicks(window_->edtFont, "MMMM");
    // Font sizes are found by their item data and colours by their item text.
    window_->suiFontSizeCmb->setCurrentIndex(window_->suiFontSizeCmb->findData(40));
    window_->suiColorBoxcmb->setCurrentIndex(window_->suiColorBoxcmb->findText("Lime"));
    window_->suiChkBold->setChecked(true);
    window_->trcTextHoriz->setValue(10);
    window_->trcTextVert->setValue(10);
    nextBitmap_ = RedBitmap();
    QTest::mouseClick(window_->btnBrows, Qt::LeftButton);
    window_->trcImageHoriz->setValue(75);
    window_->trcImageVert->setValue(75);
    // Full alpha keeps the red fully opaque, so every inner pixel can be required to be red.
    window_->trcImageAlpha->setValue(255);
    window_->rbTransparent1->setChecked(true);
    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    const FilesRecord& record = list_.Row(0).Record;
    // Ten percent gives 64 by 48 and seventy-five percent gives 480 by 360. These are the top-left
    // corners, in source pixels, of the text and the picture.
    ASSERT_EQ(record.TextX, 64);
    ASSERT_EQ(record.TextY, 48);
    ASSERT_EQ(record.ImageX, 480);
    ASSERT_EQ(record.ImageY, 360);

    // Stretched over the whole output, so a source pixel's place scales with the sizes.
    const std::string messages = Convert("full");
    // Convert comes from the fixture; its returned messages explain a row that did not reach 100%.
    ASSERT_EQ(list_.Row(0).Progress, "100%") << messages;
    FrameSampler sampler;
    const std::vector<Bitmap> pictures =
        sampler.Sample(list_.Row(0).Record.DestFile.toStdString(), 3);
    ASSERT_EQ(pictures.size(), 3u) << sampler.LastError();
    for (const Bitmap& picture : pictures) {
        // sx and sy are both 1 when the output keeps 640 x 480, and they scale every box below
        // otherwise.
        const double sx = picture.Width() / 640.0;
        const double sy = picture.Height() / 480.0;
        // In output pixels: the picture's 40 x 30 and a generous box for the text's line.
        const QRect image(int(480 * sx), int(360 * sy), int(40 * sx), int(30 * sy));
        const QRect text(int(64 * sx), int(48 * sy), int(300 * sx), int(80 * sy));
        // Red is counted only inside the picture's box shrunk by 2 on each side. It counts as
        // stray only outside the box grown by 3, so a ring of up to 3 pixels at the border counts
        // for neither. Green has no such ring.
        int red = 0, green = 0, strayRed = 0, strayGreen = 0;
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                // The bytes are read as blue, green, red: p[2] is red and p[0] is blue.
                const uint8_t* p = picture.Pixel(x, y);
                const bool isRed = p[2] > 180 && p[1] < 80 && p[0] < 80;
                const bool isGreen = p[1] > 180 && p[2] < 80 && p[0] < 80;
                // Leave the edges' blending by the coding out.
                if (image.adjusted(2, 2, -2, -2).contains(x, y))
                    red += isRed;
                else if (!image.adjusted(-3, -3, 3, 3).contains(x, y))
                    strayRed += isRed;
                if (text.contains(x, y))
                    green += isGreen;
                else
                    strayGreen += isGreen;
            }
        }
        // Every inner pixel must be red. At scale 1 that is 36 x 26 = 936 pixels.
        EXPECT_EQ(red,
                  image.adjusted(2, 2, -2, -2).width() * image.adjusted(2, 2, -2, -2).height());
        // More than 100 lime pixels in the box show the bold 40-point text was drawn; none outside
        // shows nothing else was.
        EXPECT_GT(green, 100);
        EXPECT_EQ(strayRed, 0);
        EXPECT_EQ(strayGreen, 0);
    }
}

TEST_F(WatermarkWindowTest, SpaceOnPlayKeepsTheFocusOnThePlayerButtons) {
    list_.Add({Clip()});
    Show();
    // The fixture's shared check, given this window's play and pause buttons.
    ExpectSpaceTogglesWithTheFocusOnThePlayerButtons(window_->spdBtnPlay, window_->spdBtnPause);
}

// Paused, or resting on the first picture after the end, the picture on show takes a change at
// once: the red picture appears in the middle of the preview without playing on.
TEST_F(WatermarkWindowTest, ChangesWhileNotPlayingAreDrawnAtOnce) {
    list_.Add({Clip()});
    // Each pass builds a fresh window on the same row and destroys it at the end, so the second
    // pass does not inherit the first one's state.
    for (const bool atEnd : {false, true}) {
        Show();
        VideoSurfaceWidget& surface = window_->Surface();
        if (atEnd) {
            // For the end case, the window plays on its own until the play button is enabled
            // again.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window_->spdBtnPlay->isEnabled(); },
                                        kavel::fixtures::TimeLimit(8000)));
        } else {
            // More than two painted pictures prove playback had begun before the pause.
            ASSERT_TRUE(QTest::qWaitFor([&] { return surface.PaintedPictures() > 2; },
                                        kavel::fixtures::TimeLimit(5000)));
            window_->Pause();
        }
        // Waits for any seek to finish and then 200 ms more before requiring the pause state, so
        // the change below lands while the player is at rest.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Player().Seeking(); }));
        QTest::qWait(200);
        ASSERT_EQ(window_->Player().State(), psPause);
        nextBitmap_ = RedBitmap();
        QTest::mouseClick(window_->btnBrows, Qt::LeftButton);
        window_->trcImageAlpha->setValue(255);
        window_->trcImageHoriz->setValue(50);
        window_->trcImageVert->setValue(50);
        const auto redInMiddle = [&] { return RedInMiddle(surface); };
        EXPECT_TRUE(QTest::qWaitFor(redInMiddle, kavel::fixtures::TimeLimit(5000)))
            << (atEnd ? "after the end" : "paused");
        // Drawing the change must not set the player going again.
        EXPECT_EQ(window_->Player().State(), psPause) << (atEnd ? "after the end" : "paused");
        window_.reset();
    }
}

// However large the watermark's font, the text box shows the text whole, readable in any
// colour.
TEST_F(WatermarkWindowTest, TheTextBoxShowsTheTextWholeAtAnyFontSize) {
    // The text is typed once; only the font size and colour change between cases.
    list_.Add({Clip()});
    Show();
    QTest::keyClicks(window_->edtFont, "Kavel");
    const struct {
        int size;
        const char* colour;
    } cases[] = {{7, "Black"}, {40, "Red"}, {70, "White"}, {70, "Yellow"}};
    for (const auto& c : cases) {
        window_->suiFontSizeCmb->setCurrentIndex(window_->suiFontSizeCmb->findData(c.size));
        window_->suiColorBoxcmb->setCurrentIndex(
            window_->suiColorBoxcmb->findText(QLatin1String(c.colour)));
        // The model's font size follows the combo box at once, without OK.
        EXPECT_EQ(window_->Model().Values().WatermarkFont.Size, c.size);
        // The edit shows the text in the chosen font, so that font's line height must fit inside
        // the edit's contents rect or the text is cut.
        const QFontMetrics metrics(window_->edtFont->font());
        EXPECT_LE(metrics.height(), window_->edtFont->contentsRect().height())
            << c.size << " " << c.colour;
        const QPalette palette = window_->edtFont->palette();
        // Text and base lightness must differ by more than 60, so that, for example, white or
        // yellow text does not sit on a light background.
        const int text = palette.color(QPalette::Text).lightness();
        const int base = palette.color(QPalette::Base).lightness();
        EXPECT_GT(std::abs(text - base), 60) << c.size << " " << c.colour;
    }
}

// A PNG with its alpha is a watermark picture too, and converts: its clear half leaves the
// source's pictures as they are.
TEST_F(WatermarkWindowTest, APngPictureWithAlphaConverts) {
    list_.Add({Clip()});
    Show();
    window_->Pause();
    // The left half is opaque red and the right half, x 20 to 39, is fully transparent green. Any
    // green in the output would mean the clear half was drawn.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 255));
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x) image.setPixelColor(x, y, QColor(0, 255, 0, 0));
    nextBitmap_ = dir_.filePath("mark.png");
    // The browse click below only sees the path, so the file must exist before it.
    ASSERT_TRUE(image.save(nextBitmap_, "PNG"));
    QTest::mouseClick(window_->btnBrows, Qt::LeftButton);
    window_->trcImageHoriz->setValue(50);
    window_->trcImageVert->setValue(50);
    window_->trcImageAlpha->setValue(255);
    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    ASSERT_EQ(list_.Row(0).Record.WatermarkImage, nextBitmap_);

    const std::string messages = Convert("full");
    ASSERT_EQ(list_.Row(0).Progress, "100%") << messages;
    FrameSampler sampler;
    const std::vector<Bitmap> pictures =
        sampler.Sample(list_.Row(0).Record.DestFile.toStdString(), 1);
    ASSERT_EQ(pictures.size(), 1u) << sampler.LastError();
    const Bitmap& picture = pictures[0];
    const double sx = picture.Width() / 640.0, sy = picture.Height() / 480.0;
    const auto at = [&](int x, int y) { return picture.Pixel(int(x * sx), int(y * sy)); };
    // At 50 percent the picture's corner is 320,240, so 330,255 lies in the opaque half and
    // 350,255 in the clear half, both scaled to the output.
    const uint8_t* opaque = at(330, 255);
    EXPECT_TRUE(opaque[2] > 180 && opaque[1] < 80 && opaque[0] < 80);
    const uint8_t* clear = at(350, 255);
    EXPECT_FALSE(clear[1] > 180 && clear[2] < 80 && clear[0] < 80) << "the clear half drawn";
}

TEST_F(WatermarkWindowTest, ThePreviewDrawsEveryChangeAndClearImageGives125) {
    list_.Add({Clip()});
    Show();
    nextBitmap_ = RedBitmap();
    QTest::mouseClick(window_->btnBrows, Qt::LeftButton);
    window_->trcImageAlpha->setValue(255);
    window_->trcImageHoriz->setValue(50);
    window_->trcImageVert->setValue(50);
    // The picture reaches the preview at its place: the middle of the panel turns red.
    VideoSurfaceWidget& surface = window_->Surface();
    const auto redInMiddle = [&] { return RedInMiddle(surface); };
    EXPECT_TRUE(QTest::qWaitFor(redInMiddle, kavel::fixtures::TimeLimit(5000)));

    // Clearing resets the alpha to 125 on both bar and edit, empties the path and disables the
    // image bars.
    QTest::mouseClick(window_->btnClearImage, Qt::LeftButton);
    EXPECT_EQ(window_->trcImageAlpha->value(), 125);
    EXPECT_EQ(window_->edtImageAlpha->text(), "125");
    EXPECT_TRUE(window_->edtAddImage->text().isEmpty());
    EXPECT_FALSE(window_->trcImageHoriz->isEnabled());

    // Escape discards everything: the record has no image and keeps its alpha of 168, not the 125
    // just shown.
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(list_.Row(0).Record.WatermarkImage.isEmpty());
    EXPECT_EQ(list_.Row(0).Record.ImageAlpha, 168);
}

}  // namespace

namespace {

// The editor grows: the preview takes all the room, the settings' pages keep their width.
TEST_F(WatermarkWindowTest, AGrownWindowGivesThePreviewTheRoom) {
    list_.Add({Clip()});
    Show();
    const QSize smallest = window_->size();
    // The window opens at its minimum size, so it can only grow.
    EXPECT_EQ(window_->minimumSize(), smallest);
    const QSize preview = window_->imgPreview->size();
    const int pages = window_->suiPageControl1->width();

    // All 300 x 200 of the growth must go to the preview panel. The video surface must match that
    // panel, and the tab pages keep their width.
    window_->resize(smallest + QSize(300, 200));
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->imgPreview->size(), preview + QSize(300, 200));
    EXPECT_EQ(window_->Surface().size(), window_->imgPreview->size());
    EXPECT_EQ(window_->suiPageControl1->width(), pages);
}

}  // namespace
