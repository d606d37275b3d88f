/*
 * Draws the editors' preview overlay: the row's effects and overlays, then a green outline of its
 * stored crop. Draw copies the record and the on/off switch under the lock and then draws from the
 * copy without holding it, so SetRecord and SetDrawing from the window never wait on a picture
 * being drawn.
 */
#include "editing/EditorPreviewHook.h"

#include <algorithm>

namespace kavel {

namespace {

constexpr int PenWidth = 2;
constexpr uint8_t CropBlue = 0x00;
constexpr uint8_t CropGreen = 0x80;
constexpr uint8_t CropRed = 0x00;

// Fills the half-open rectangle [x0,x1)×[y0,y1) after clipping it to the frame, writing blue,
// green, red into each pixel's first three bytes.
void FillRect(Bitmap& frame, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, frame.Width());
    y1 = std::min(y1, frame.Height());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* pixel = frame.Pixel(x, y);
            pixel[0] = CropBlue;
            pixel[1] = CropGreen;
            pixel[2] = CropRed;
        }
}

}  // namespace

void EditorPreviewHook::SetRecord(const FilesRecord& record) {
    std::lock_guard lock(mutex_);
    record_ = record;
}

void EditorPreviewHook::SetDrawing(bool on) {
    std::lock_guard lock(mutex_);
    drawing_ = on;
}

bool EditorPreviewHook::Drawing() const {
    std::lock_guard lock(mutex_);
    return drawing_;
}

void EditorPreviewHook::Draw(Bitmap& frame) {
    FilesRecord record;
    {
        std::lock_guard lock(mutex_);
        if (!drawing_)
            return;
        // A copy, so a SetRecord arriving mid-picture cannot change the values being drawn.
        record = record_;
    }
    if (frame.Empty())
        return;
    DrawRecordOverlays(frame, record, pictures_);
    DrawCropRectangle(frame, record.CropLeft, record.CropTop, record.CropRight, record.CropBottom);
}

void EditorPreviewHook::DrawCropRectangle(Bitmap& frame, int left, int top, int right, int bottom) {
    if (frame.Empty())
        return;
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    // Example: width 640 and right 20 give x1 = 620, so the right pen covers columns 618 and 619.
    const int x1 = frame.Width() - std::max(right, 0);
    const int y1 = frame.Height() - std::max(bottom, 0);
    // Margins that meet or cross leave nothing to outline, so nothing is drawn.
    if (x1 <= x0 || y1 <= y0)
        return;
    // The pen lies inside the kept part, so the edges of a whole-frame rectangle show too.
    FillRect(frame, x0, y0, x1, y0 + PenWidth);
    FillRect(frame, x0, y1 - PenWidth, x1, y1);
    FillRect(frame, x0, y0, x0 + PenWidth, y1);
    FillRect(frame, x1 - PenWidth, y0, x1, y1);
}

}  // namespace kavel
