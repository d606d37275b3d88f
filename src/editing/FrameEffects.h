#pragma once

#include "engine/picture/Bitmap.h"

#include <array>
#include <cstdint>
#include <memory>

namespace kavel {

// The colour effects and picture blending drawn into frames during conversion and in the
// editors' previews. Each routine builds its lookup tables once per call and makes one pass
// over the scan lines (ColorEffects keeps the tables for several passes; where the processor
// has byte permutes the colour effects take 64 pixels at a time, to the same bytes); all work
// in place on 24-bit bitmaps and may run on any thread (they share no state).

// True when ApplyColorAdjust has anything to do for these values. 255 is the "no effect" value
// of brightness and saturation (the arithmetic is the identity at 256), so a freshly added file
// gets no processing.
inline bool ColorAdjustSet(int brightness, int contrast, int saturation) {
    return brightness != 255 || contrast != 0 || saturation != 255;
}

// Saturation (0..512, 256 = unchanged) scales each pixel's distance from its grey level, then
// brightness (0..512, 256 = unchanged) and contrast (-100..100, 0 = unchanged, pivot at level
// 170) map every channel through one table. Values outside those ranges are limited to them;
// contrast 100 acts as 99, where the gain would become infinite.
void ApplyColorAdjust(Bitmap& bitmap, int brightness, int contrast, int saturation);

// Exposure (-255..512, 0 = unchanged): positive values lift dark and middle levels towards
// white, negative ones push levels down. Values outside the range are limited to it.
void ApplyExposure(Bitmap& bitmap, float exposure);

// The colour effects of one row of the list, as tables built once and applied in one pass over
// any rows of a frame: the adjustment and exposure together give the same pixels as
// ApplyColorAdjust followed by ApplyExposure. Apply may run on several threads at once for
// different rows (it only reads the tables).
class ColorEffects {
public:
    ColorEffects() = default;
    // The effects a record asks for: the adjustment when ColorAdjustSet, exposure when not 0.
    ColorEffects(int brightness, int contrast, int saturation, float exposure);
    ColorEffects(ColorEffects&&) noexcept;
    ~ColorEffects();

    // Adds the adjustment or the exposure whatever the values (as the single routines do).
    void SetColorAdjust(int brightness, int contrast, int saturation);
    void SetExposure(float exposure);

    bool Empty() const { return !adjust_ && !hasExposure_; }
    // Rows [firstRow, endRow) of bitmap in place (limited to its rows).
    void Apply(Bitmap& bitmap, int firstRow, int endRow) const;
    // One row held as channels in place, to the same pixels.
    void ApplyChannels(const ChannelRow& row) const;

private:
    struct AdjustTables;
    void FoldTables();

    std::unique_ptr<AdjustTables> adjust_;
    std::array<uint8_t, 256> adjustLevels_{};
    std::array<uint8_t, 256> exposure_{};
    bool hasExposure_ = false;
};

// Draws picture onto frame with its top left corner at (x, y). Style 1 blends with weight
// alpha (0..255, 0 leaves the frame unchanged); any other style multiplies (white leaves the
// frame unchanged, alpha unused). The covered area is clipped at every edge of the frame, so
// any position is safe; a picture wholly outside the frame draws nothing.
// opacity, when given, says how opaque each of the picture's pixels is (0..255, one byte a
// pixel, picture.Width() bytes a row): a pixel counts that much of what an opaque one would, in
// either style, so a transparent one leaves the frame as it is.
void BlendPicture(Bitmap& frame, const Bitmap& picture, int x, int y, int style, int alpha,
                  const uint8_t* opacity = nullptr);

// What BlendPicture does to each of count bytes of the frame with the picture's byte at the same
// place: the same bytes whether they are 24-bit pixels or one channel of a row.
void BlendPictureBytes(uint8_t* frame, const uint8_t* picture, int count, int style, int alpha);
// The same with the opacity of each pixel, which bytesPerPixel bytes share (3 for 24-bit pixels,
// 1 for a channel): at opacity 255 the bytes BlendPictureBytes gives.
void BlendPictureBytes(uint8_t* frame, const uint8_t* picture, const uint8_t* opacity, int count,
                       int bytesPerPixel, int style, int alpha);

}  // namespace kavel
