#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/LibraryHandles.h"
#include "engine/picture/Bitmap.h"

struct AVBufferPool;

namespace kavel {

class Yuv420Conversion;

// A rectangle of a picture in pixels: columns [Left, Right), rows [Top, Bottom).
struct PictureArea {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// A drawing into the 24-bit picture of a frame that says beforehand which pixels it may change,
// so that only those need the trip to 24-bit and back (FrameConverter::Draw). Its steps run in
// this order, each one empty or set:
// - DrawFirst may change pixels inside FirstAreas only;
// - EveryRow(bitmap, firstRow, endRow) changes any pixel of those rows and nothing else; it runs
//   on several threads at once for different rows, on rows whose earlier steps are done;
// - DrawLast may change pixels inside LastAreas only.
// The drawing steps see the picture's pixels inside their areas; elsewhere the bitmap's pixels
// are undefined.
// EveryRowChannels, when set beside EveryRow, does the same to one row held as channels; it
// must give the same pixels. It lets a 4:2:0 frame's rows go from their samples to channels,
// through the work and back without ever being 24-bit pixels, where that is the faster road.
// FirstRowChannels and LastRowChannels, when set beside EveryRowChannels, do what DrawFirst and
// DrawLast do to the part of their areas in one row held as channels (y: the row's place in the
// picture); on that road the areas then skip the bitmap as well. Like EveryRow they run on
// several threads at once for different rows.
struct PictureDrawing {
    std::vector<PictureArea> FirstAreas;
    std::function<void(Bitmap&)> DrawFirst;
    std::function<void(int y, const ChannelRow&)> FirstRowChannels;
    std::function<void(Bitmap&, int firstRow, int endRow)> EveryRow;
    std::function<void(const ChannelRow&)> EveryRowChannels;
    std::vector<PictureArea> LastAreas;
    std::function<void(Bitmap&)> DrawLast;
    std::function<void(int y, const ChannelRow&)> LastRowChannels;
};

// Converts decoded video frames into Bitmaps of the same size and writes Bitmaps back into
// frames, following each frame's range and colour matrix. 4:2:0 frames of the bitmap's size
// take a path of their own (Yuv420Conversion) whose bands of rows run on all processors; other
// formats and sizes go through the scaler, with bicubic scaling. Each direction keeps its
// context and rebuilds it only when a size, format, range or matrix changes. One converter per
// thread (it is not shared).
class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // bitmap takes the frame's size and picture. False (bitmap unchanged in size) when the
    // frame's format cannot be converted.
    bool ToBitmap(const AVFrame& frame, Bitmap& bitmap);
    // Writes bitmap into frame in the frame's own pixel format and size (scaling when the sizes
    // differ); makes the frame writable first. False when that fails or the format is not
    // supported.
    bool FromBitmap(const Bitmap& bitmap, AVFrame& frame);
    // Draws drawing into frame in place, with bitmap as the frame's 24-bit picture: the result is
    // that of ToBitmap, the drawing's steps and FromBitmap. A 4:2:0 frame gets there cheaper:
    // without EveryRow only the areas make the trip (the rest of the frame keeps its samples),
    // and with it each band of rows is converted, worked and written back while it is in the
    // cache; with EveryRowChannels too, on processors with byte permutes, AVX2 or SSE4.1, a pair of
    // rows at a time goes to channels and back without being 24-bit pixels in between. False when
    // the frame cannot be converted or made writable.
    bool Draw(AVFrame& frame, Bitmap& bitmap, const PictureDrawing& drawing);

private:
    // Gives a 4:2:0 frame that shares its buffers new ones of its own, from the pool, with the
    // samples copied when copy is set; *source then keeps the old buffers to read from.
    bool OwnBuffers(AVFrame& frame, bool copy, FramePtr* source);

    struct PoolDeleter {
        void operator()(AVBufferPool* pool) const;
    };

    SwsContextPtr toBitmap_;
    SwsContextPtr fromBitmap_;
    std::unique_ptr<Yuv420Conversion> toBitmapTables_;
    std::unique_ptr<Yuv420Conversion> fromBitmapTables_;
    // Buffers for frames drawn into that shared theirs: pooled, so that a conversion does not
    // map and clear fresh memory for every picture.
    std::unique_ptr<AVBufferPool, PoolDeleter> pool_;
    size_t poolSize_ = 0;
};

// One decoded frame to draw into during one hook call: through a PictureDrawing (Draw), or as
// its whole 24-bit picture (Picture, then WritePicture) for a hook that may draw anywhere. The
// frame, converter and bitmap are borrowed for the painter's life; one thread.
class FramePainter {
public:
    FramePainter(AVFrame& frame, FrameConverter& converter, Bitmap& picture)
        : frame_(frame), converter_(converter), picture_(picture) {}

    int Width() const;
    int Height() const;

    // FrameConverter::Draw on the frame.
    bool Draw(const PictureDrawing& drawing);
    // The frame as a 24-bit picture, converted at the first call; null when it cannot be.
    Bitmap* Picture();
    // The picture back into the frame. False when that fails or there is no picture.
    bool WritePicture();

    // What went wrong in the last failed step, empty when nothing did.
    const std::string& Failure() const { return failure_; }

private:
    AVFrame& frame_;
    FrameConverter& converter_;
    Bitmap& picture_;
    bool converted_ = false;
    std::string failure_;
};

}  // namespace kavel
