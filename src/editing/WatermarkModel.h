#pragma once

#include "editing/FilesRecord.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

namespace kavel {

// What the watermark and effects editor decides, without a screen: the controls' values (the
// four effects, the text with its font and position bars, the picture with its position and
// transparency bars and style), loaded from a row's record, changed by the window and stored
// by OK. The preview and OK place the text and the picture by the same rule from the bars and
// the picture's size, so what OK stores is where the preview drew, paused or not. Every change
// is announced by Changed. Main thread only; the preview reads a copy (Preview).
class WatermarkModel : public QObject {
    Q_OBJECT

public:
    // Clear Image leaves the transparency here, not at a new row's value.
    static constexpr int ClearedImageAlpha = 125;

    // The controls from the row's record (a fresh row: brightness 255, contrast 0, saturation
    // 255, exposure 0, transparency 168, style 1).
    void Load(const FilesRecord& record);
    // The video's size, from the prober; 0 x 0 when unknown (the file did not open or has no
    // video): OK then keeps the bars and stores pixel positions 0.
    void SetVideoSize(int width, int height);

    // The controls' values as a record: the fields the editor owns, with the pixel positions
    // worked out for the video's size. The preview draws this with positions for its frame.
    const FilesRecord& Values() const { return values_; }
    // Values with the positions for a frame of width x height.
    FilesRecord Preview(int width, int height) const;

    void SetBrightness(int value);
    void SetContrast(int value);
    void SetSaturation(int value);
    void SetExposure(int value);
    void SetProcessText(bool on);
    void SetProcessImage(bool on);
    void SetText(const QString& text);
    void SetFont(const FontSpec& font);
    void SetTextPosition(int horizontal, int vertical);
    void SetImage(const QString& path);
    void SetImagePosition(int horizontal, int vertical);
    void SetImageAlpha(int alpha);
    void SetTransparentStyle(int style);

    // Neutral effects (255, 0, 255, 0) and neither process box.
    void ResetEffects();
    // No text, its bars at 0.
    void ClearText();
    // No picture, its bars at 0, transparency ClearedImageAlpha.
    void ClearImage();

    bool TextBarsEnabled() const { return !values_.WatermarkText.isEmpty(); }
    bool ImageBarsEnabled() const { return !values_.WatermarkImage.isEmpty(); }

    // Writes the editor's fields into record (the rest of it is left alone).
    void Accept(FilesRecord& record) const;

    // The text box's font for the watermark's font: its family and style at the box's own size
    // (boxFont's), so the text as typed shows whole whatever size the watermark is drawn at.
    static QFont TextBoxFont(const FontSpec& font, const QFont& boxFont);
    // Behind text of colour pen in the text box: white, or black behind a light pen, so the
    // text stays readable in any colour.
    static QColor TextBoxBackground(const QColor& pen);
    // The choice of files that can be watermark pictures (LoadOverlayPicture reads them).
    static QString PictureFilter();

    // values with the positions worked out from its bars for a picture of width x height.
    static FilesRecord Placed(const FilesRecord& values, int width, int height);
    // A position bar (0..100) to a pixel of a picture size long: truncated.
    static int BarToPixel(int size, int bar);

signals:
    void Changed();

private:
    void Changing();

    FilesRecord values_;
    int videoWidth_ = 0;
    int videoHeight_ = 0;
};

}  // namespace kavel
