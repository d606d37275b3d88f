/*
 * Holds the watermark editor's controls in a FilesRecord and clamps each value as it is loaded or
 * set, so the record only carries values in the controls' ranges; each change is announced by
 * Changed. Position bars are percentages, and Placed turns them into pixels for any frame size:
 * Preview uses the preview frame's size, Accept the video's size from SetVideoSize, so both place
 * by the same rule. Accept copies only the editor's fields into the row, and static helpers style
 * the text box and give the picture file filter.
 */
#include "editing/WatermarkModel.h"

#include <algorithm>

namespace kavel {

namespace {

// Position bars run from 0 to 100 percent of the frame.
int Bar(int value) {
    return std::clamp(value, 0, 100);
}

}  // namespace

void WatermarkModel::Load(const FilesRecord& record) {
    // Starting from a fresh record keeps the other fields, pixel positions included, free of an
    // earlier row's values; Placed works the positions out again.
    values_ = FilesRecord();
    values_.TextHorizPos = Bar(record.TextHorizPos);
    values_.TextVertPos = Bar(record.TextVertPos);
    values_.ImageHorizPos = Bar(record.ImageHorizPos);
    values_.ImageVertPos = Bar(record.ImageVertPos);
    values_.ImageAlpha = std::clamp(record.ImageAlpha, 0, 255);
    // Any style but 1 becomes 2, so only these two styles reach the record.
    values_.TransparentStyle = record.TransparentStyle == 1 ? 1 : 2;
    values_.Brightness = std::clamp(record.Brightness, 0, 512);
    values_.Contrast = std::clamp(record.Contrast, -100, 100);
    values_.Saturation = std::clamp(record.Saturation, 0, 512);
    values_.Exposure = std::clamp(record.Exposure, -255, 512);
    values_.ProcessText = record.ProcessText;
    values_.ProcessImage = record.ProcessImage;
    values_.WatermarkText = record.WatermarkText;
    values_.WatermarkFont = record.WatermarkFont;
    values_.WatermarkImage = record.WatermarkImage;
    emit Changed();
}

void WatermarkModel::SetVideoSize(int width, int height) {
    // A negative size becomes 0, which makes every pixel position 0.
    videoWidth_ = std::max(width, 0);
    videoHeight_ = std::max(height, 0);
    emit Changed();
}

int WatermarkModel::BarToPixel(int size, int bar) {
    // Example: width 1920 and bar 33 give 1920 * 33 / 100 = 633 (633.6 truncated); a bar of 150 is
    // clamped to 100, the right edge at 1920.
    return int(int64_t(std::max(size, 0)) * Bar(bar) / 100);
}

FilesRecord WatermarkModel::Placed(const FilesRecord& values, int width, int height) {
    // Only the four pixel positions change; every other field is copied as it stands.
    FilesRecord placed = values;
    placed.TextX = BarToPixel(width, values.TextHorizPos);
    placed.TextY = BarToPixel(height, values.TextVertPos);
    placed.ImageX = BarToPixel(width, values.ImageHorizPos);
    placed.ImageY = BarToPixel(height, values.ImageVertPos);
    return placed;
}

FilesRecord WatermarkModel::Preview(int width, int height) const {
    return Placed(values_, width, height);
}

void WatermarkModel::Changing() {
    emit Changed();
}

void WatermarkModel::SetBrightness(int value) {
    values_.Brightness = std::clamp(value, 0, 512);
    Changing();
}

void WatermarkModel::SetContrast(int value) {
    values_.Contrast = std::clamp(value, -100, 100);
    Changing();
}

void WatermarkModel::SetSaturation(int value) {
    values_.Saturation = std::clamp(value, 0, 512);
    Changing();
}

void WatermarkModel::SetExposure(int value) {
    values_.Exposure = std::clamp(value, -255, 512);
    Changing();
}

void WatermarkModel::SetProcessText(bool on) {
    values_.ProcessText = on;
    Changing();
}

void WatermarkModel::SetProcessImage(bool on) {
    values_.ProcessImage = on;
    Changing();
}

void WatermarkModel::SetText(const QString& text) {
    values_.WatermarkText = text;
    Changing();
}

void WatermarkModel::SetFont(const FontSpec& font) {
    values_.WatermarkFont = font;
    // Only the size is clamped (7..70); the name and style are taken as given.
    values_.WatermarkFont.Size = std::clamp(font.Size, 7, 70);
    Changing();
}

void WatermarkModel::SetTextPosition(int horizontal, int vertical) {
    values_.TextHorizPos = Bar(horizontal);
    values_.TextVertPos = Bar(vertical);
    Changing();
}

void WatermarkModel::SetImage(const QString& path) {
    values_.WatermarkImage = path;
    Changing();
}

void WatermarkModel::SetImagePosition(int horizontal, int vertical) {
    values_.ImageHorizPos = Bar(horizontal);
    values_.ImageVertPos = Bar(vertical);
    Changing();
}

void WatermarkModel::SetImageAlpha(int alpha) {
    values_.ImageAlpha = std::clamp(alpha, 0, 255);
    Changing();
}

void WatermarkModel::SetTransparentStyle(int style) {
    values_.TransparentStyle = style == 1 ? 1 : 2;
    Changing();
}

void WatermarkModel::ResetEffects() {
    // The effects' neutral values; the text and the picture are left as they are.
    values_.Brightness = 255;
    values_.Contrast = 0;
    values_.Saturation = 255;
    values_.Exposure = 0;
    values_.ProcessText = false;
    values_.ProcessImage = false;
    Changing();
}

void WatermarkModel::ClearText() {
    // The font stays, so text typed later keeps it.
    values_.WatermarkText.clear();
    values_.TextHorizPos = 0;
    values_.TextVertPos = 0;
    Changing();
}

void WatermarkModel::ClearImage() {
    values_.WatermarkImage.clear();
    values_.ImageHorizPos = 0;
    values_.ImageVertPos = 0;
    values_.ImageAlpha = ClearedImageAlpha;
    Changing();
}

void WatermarkModel::Accept(FilesRecord& record) const {
    // With an unknown video size (0 x 0) the bars are stored as set, but every pixel position is
    // 0.
    const FilesRecord placed = Preview(videoWidth_, videoHeight_);
    record.WatermarkText = placed.WatermarkText;
    record.WatermarkFont = placed.WatermarkFont;
    record.TextX = placed.TextX;
    record.TextY = placed.TextY;
    record.TextHorizPos = placed.TextHorizPos;
    record.TextVertPos = placed.TextVertPos;
    record.WatermarkImage = placed.WatermarkImage;
    record.ImageX = placed.ImageX;
    record.ImageY = placed.ImageY;
    record.ImageHorizPos = placed.ImageHorizPos;
    record.ImageVertPos = placed.ImageVertPos;
    record.ImageAlpha = placed.ImageAlpha;
    record.TransparentStyle = placed.TransparentStyle;
    record.Brightness = placed.Brightness;
    record.Contrast = placed.Contrast;
    record.Saturation = placed.Saturation;
    record.Exposure = placed.Exposure;
    record.ProcessText = placed.ProcessText;
    record.ProcessImage = placed.ProcessImage;
}

QFont WatermarkModel::TextBoxFont(const FontSpec& font, const QFont& boxFont) {
    QFont shown = boxFont;
    shown.setFamily(font.Name);
    shown.setBold(font.Bold);
    shown.setItalic(font.Italic);
    shown.setUnderline(font.Underline);
    shown.setStrikeOut(font.StrikeOut);
    return shown;
}

QColor WatermarkModel::TextBoxBackground(const QColor& pen) {
    // The eye's weights of red, green and blue, in thousandths.
    constexpr int LightestOnWhite = 160;
    // Example: a yellow pen (255, 255, 0) gives (76,245 + 149,685) / 1000 = 225, above 160, so
    // black; a red pen (255, 0, 0) gives 76, so white.
    const int luminance = (299 * pen.red() + 587 * pen.green() + 114 * pen.blue()) / 1000;
    return luminance > LightestOnWhite ? QColor(Qt::black) : QColor(Qt::white);
}

QString WatermarkModel::PictureFilter() {
    // Entries are separated by ";;" as Qt's file dialogs expect; the first entry offers every
    // extension LoadOverlayPicture reads.
    return tr(
        "Pictures (*.bmp *.png *.jpg *.jpeg);;Bitmap files (*.bmp);;"
        "PNG files (*.png);;JPEG files (*.jpg *.jpeg)");
}

}  // namespace kavel
