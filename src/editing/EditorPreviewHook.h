#pragma once

#include "editing/FilesRecord.h"
#include "editing/Overlay.h"
#include "engine/picture/Bitmap.h"

#include <mutex>

namespace kavel {

// The picture hook of the trim and crop editors' previews: a row's effects and overlays, then
// the green rectangle of its stored crop. The window hands over a copy of the row's record
// (SetRecord) and switches the drawing on and off; the player's video thread calls Draw for
// each picture and reads only that copy, under the lock, never the list or the controls.
// Every method may be called from any thread.
class EditorPreviewHook {
public:
    void SetRecord(const FilesRecord& record);
    // Off: Draw leaves the picture as decoded (the preview ended or stopped).
    void SetDrawing(bool on);
    bool Drawing() const;

    void Draw(Bitmap& frame);

    // The crop rectangle: 2 pixels wide, green, its outline from (left, top) to
    // (width - right, height - bottom), clipped to the frame.
    static void DrawCropRectangle(Bitmap& frame, int left, int top, int right, int bottom);

private:
    mutable std::mutex mutex_;
    FilesRecord record_;
    bool drawing_ = true;
    PictureCache pictures_;
};

}  // namespace kavel
