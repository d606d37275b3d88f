/*
 * Checks WatermarkModel, which keeps the watermark editor's values in a FilesRecord. Load takes a
 * row, and setters change the text, picture, bar positions and effects. Preview gives the values
 * placed for a size, and Accept writes them into a row while leaving fields the editor does not
 * own. The bars for text and picture are enabled only while there is text or a picture.
 */
#include "editing/WatermarkModel.h"

#include <gtest/gtest.h>

using namespace kavel;

// An empty row is shown with neutral effects, an image alpha of 168 and style 1.
TEST(WatermarkModelTest, AFreshRowShowsNeutralEffectsAndStyleOne) {
    WatermarkModel model;
    model.Load(FilesRecord());
    const FilesRecord& v = model.Values();
    EXPECT_EQ(v.Brightness, 255);
    EXPECT_EQ(v.Contrast, 0);
    EXPECT_EQ(v.Saturation, 255);
    EXPECT_EQ(v.Exposure, 0);
    EXPECT_EQ(v.ImageAlpha, 168);
    EXPECT_EQ(v.TransparentStyle, 1);
    // With an empty text and no picture their bars are off.
    EXPECT_FALSE(model.TextBarsEnabled());
    EXPECT_FALSE(model.ImageBarsEnabled());
}

// Positions are percentages of the video size: text at 50 and 10 of 640 x 480 gives 320 and 48,
// and fractions are dropped (211.2 gives 211).
TEST(WatermarkModelTest, OkPlacesByTheBarsAndTheVideoSizeAsThePreviewDraws) {
    WatermarkModel model;
    model.Load(FilesRecord());
    model.SetVideoSize(640, 480);
    model.SetText("Kavel");
    EXPECT_TRUE(model.TextBarsEnabled());
    model.SetTextPosition(50, 10);
    model.SetImage("/pictures/logo.bmp");
    model.SetImagePosition(33, 99);
    const FilesRecord preview = model.Preview(640, 480);
    EXPECT_EQ(preview.TextX, 320);
    EXPECT_EQ(preview.TextY, 48);

    FilesRecord record;
    record.CropLeft = 14;  // not the editor's: left alone
    // Accept stores both the pixels and the percentages, so the bars can be shown again on the
    // next load.
    model.Accept(record);
    EXPECT_EQ(record.TextX, 320);
    EXPECT_EQ(record.TextHorizPos, 50);
    EXPECT_EQ(record.TextY, 48);
    EXPECT_EQ(record.TextVertPos, 10);
    EXPECT_EQ(record.ImageX, 211);  // 640 * 33 / 100 = 211.2
    EXPECT_EQ(record.ImageY, 475);  // 480 * 99 / 100 = 475.2
    EXPECT_EQ(record.WatermarkText, "Kavel");
    EXPECT_EQ(record.WatermarkImage, "/pictures/logo.bmp");
    EXPECT_EQ(record.CropLeft, 14);

    // Without a known video size (a failed open) the bars are kept, the pixels are 0.
    model.SetVideoSize(0, 0);
    model.Accept(record);
    EXPECT_EQ(record.TextX, 0);
    EXPECT_EQ(record.TextHorizPos, 50);
}

// Each clear or reset gives its own value, not a fresh row's: ClearImage sets the alpha to 125,
// not 168, and ResetEffects also turns ProcessText off.
TEST(WatermarkModelTest, ClearAndResetGiveTheirOwnValues) {
    FilesRecord record;
    record.WatermarkText = "x";
    record.TextHorizPos = 40;
    record.WatermarkImage = "/p.bmp";
    record.ImageAlpha = 200;
    record.ImageHorizPos = 30;
    record.Brightness = 300;
    record.Contrast = -20;
    record.Exposure = 40;
    record.ProcessText = true;
    WatermarkModel model;
    model.Load(record);
    model.ClearImage();
    EXPECT_EQ(model.Values().ImageAlpha, 125);
    EXPECT_EQ(model.Values().ImageHorizPos, 0);
    EXPECT_TRUE(model.Values().WatermarkImage.isEmpty());
    model.ClearText();
    EXPECT_TRUE(model.Values().WatermarkText.isEmpty());
    EXPECT_EQ(model.Values().TextHorizPos, 0);
    EXPECT_FALSE(model.TextBarsEnabled());
    model.ResetEffects();
    EXPECT_EQ(model.Values().Brightness, 255);
    EXPECT_EQ(model.Values().Contrast, 0);
    EXPECT_EQ(model.Values().Saturation, 255);
    EXPECT_EQ(model.Values().Exposure, 0);
    EXPECT_FALSE(model.Values().ProcessText);
}
