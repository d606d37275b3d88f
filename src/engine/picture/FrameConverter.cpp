#include "engine/picture/FrameConverter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/picture/BytePermutes.h"
#include "engine/picture/RowBands.h"
#include "engine/picture/Yuv420Conversion.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace kavel {

namespace {

constexpr int ScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND;

// How a frame's YUV samples are to be read: its format with the full-range ("J") variants
// replaced by their plain twins, which the scaler prefers, and the range and matrix to use.
struct FrameColor {
    AVPixelFormat format;
    bool yuv = false;
    bool fullRange = false;
    const int* coefficients = nullptr;
};

FrameColor ColorOf(const AVFrame& frame) {
    FrameColor color{static_cast<AVPixelFormat>(frame.format)};
    switch (color.format) {
        case AV_PIX_FMT_YUVJ420P:
            color.format = AV_PIX_FMT_YUV420P;
            color.fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ422P:
            color.format = AV_PIX_FMT_YUV422P;
            color.fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ444P:
            color.format = AV_PIX_FMT_YUV444P;
            color.fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ440P:
            color.format = AV_PIX_FMT_YUV440P;
            color.fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ411P:
            color.format = AV_PIX_FMT_YUV411P;
            color.fullRange = true;
            break;
        default:
            break;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(color.format);
    color.yuv = descriptor != nullptr && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) &&
                descriptor->nb_components >= 3;
    color.fullRange = color.fullRange || frame.color_range == AVCOL_RANGE_JPEG;
    color.coefficients = sws_getCoefficients(frame.colorspace);
    return color;
}

// Sets the YUV side of a context to the frame's range and matrix, leaving the RGB side alone.
// Only a change costs anything, so the cached context stays cheap from frame to frame.
void MatchColor(SwsContext* context, const FrameColor& color, bool yuvIsSource) {
    if (!color.yuv) {
        return;
    }
    int* inverseTable = nullptr;
    int* table = nullptr;
    int sourceRange = 0;
    int destinationRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(context, &inverseTable, &sourceRange, &table, &destinationRange,
                                 &brightness, &contrast, &saturation) < 0) {
        return;
    }
    const int range = color.fullRange ? 1 : 0;
    const int* current = yuvIsSource ? inverseTable : table;
    const int currentRange = yuvIsSource ? sourceRange : destinationRange;
    if (currentRange == range && std::memcmp(current, color.coefficients, 4 * sizeof(int)) == 0) {
        return;
    }
    int copyInverse[4];
    int copyTable[4];
    std::memcpy(copyInverse, yuvIsSource ? color.coefficients : inverseTable, sizeof copyInverse);
    std::memcpy(copyTable, yuvIsSource ? table : color.coefficients, sizeof copyTable);
    sws_setColorspaceDetails(context, copyInverse, yuvIsSource ? range : sourceRange, copyTable,
                             yuvIsSource ? destinationRange : range, brightness, contrast,
                             saturation);
}

// 4:2:0 at the same size is what nearly every decoder gives and every encoder takes: it has a
// path of its own that converts bands of rows on all processors.
bool OwnPath(const FrameColor& color, const AVFrame& frame) {
    return color.format == AV_PIX_FMT_YUV420P && frame.data[1] != nullptr &&
           frame.data[2] != nullptr;
}

const Yuv420Conversion& TablesFor(std::unique_ptr<Yuv420Conversion>& tables,
                                  const FrameColor& color) {
    if (!tables || !tables->Matches(color.fullRange, color.coefficients))
        tables = std::make_unique<Yuv420Conversion>(color.fullRange, color.coefficients);
    return *tables;
}

// Rows a band works at a time, converting, drawing and writing them back before the next: the
// 24-bit rows and their samples stay in the first-level cache between the three steps.
constexpr int ChunkRows = 8;

// The areas widened to whole 2x2 blocks (chroma is shared by a block) and limited to the
// picture; empty ones are left out.
std::vector<PictureArea> BlockAreas(const std::vector<PictureArea>& areas, int width, int height) {
    std::vector<PictureArea> result;
    for (const PictureArea& area : areas) {
        PictureArea block;
        block.Left = std::max(area.Left, 0) & ~1;
        block.Top = std::max(area.Top, 0) & ~1;
        block.Right =
            static_cast<int>(std::min<int64_t>(int64_t{area.Right} + (area.Right & 1), width));
        block.Bottom =
            static_cast<int>(std::min<int64_t>(int64_t{area.Bottom} + (area.Bottom & 1), height));
        if (block.Left < block.Right && block.Top < block.Bottom)
            result.push_back(block);
    }
    return result;
}

// Rows [firstRow, endRow) into the bitmap except where they cross one of the areas, whose
// pixels the bitmap already holds (drawn into).
void ToBitmapAround(const Yuv420Conversion& tables, const AVFrame& frame, Bitmap& bitmap,
                    int firstRow, int endRow, const std::vector<PictureArea>& areas) {
    const bool crossed = std::any_of(areas.begin(), areas.end(), [&](const PictureArea& area) {
        return area.Top < endRow && firstRow < area.Bottom;
    });
    if (!crossed) {
        tables.ToBitmapRows(frame, bitmap, firstRow, endRow);
        return;
    }
    std::vector<std::pair<int, int>> skipped;
    for (int y = firstRow; y < endRow; ++y) {
        skipped.clear();
        for (const PictureArea& area : areas)
            if (area.Top <= y && y < area.Bottom)
                skipped.emplace_back(area.Left, area.Right);
        std::sort(skipped.begin(), skipped.end());
        int x = 0;
        for (const auto& [left, right] : skipped) {
            if (left > x)
                tables.ToBitmapArea(frame, bitmap, y, y + 1, x, left);
            x = std::max(x, right);
        }
        tables.ToBitmapArea(frame, bitmap, y, y + 1, x, frame.width);
    }
}

// The road through channels (DrawChannelRows) leaves out the splitting of 24-bit pixels into
// channels and their joining, and its loops take whole vectors of one channel, with a table by
// byte permutes or byte shuffles; without those (SSE2 alone) the 24-bit road's loops are the
// faster ones.
bool ChannelsRoadIsFaster() {
    return ActiveWideLoops() >= WideLoops::Sse41;
}

// The rows [firstRow, endRow) of one band (firstRow even) through EveryRowChannels, a pair of
// rows at a time in a buffer of channels that stays in the cache. The first areas are drawn into
// the channels by FirstRowChannels, or else their pixels come from the bitmap (drawn into) and
// the others from source; the last areas are drawn into the channels by LastRowChannels, or else
// their pixels go into the bitmap for DrawLast. The same bytes as the 24-bit road.
void DrawChannelRows(const Yuv420Conversion& tables, const AVFrame& source, AVFrame& frame,
                     Bitmap& bitmap, const PictureDrawing& drawing,
                     const std::vector<PictureArea>& first, const std::vector<PictureArea>& last,
                     int firstRow, int endRow) {
    // Room behind each channel for the wide loops' whole vectors.
    const size_t length = (static_cast<size_t>(frame.width) + 63) / 64 * 64;
    std::vector<uint8_t, AlignedAllocator<uint8_t, 64>> buffer(6 * length);
    ChannelRow rows[2];
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) rows[r].Channel[c] = buffer.data() + (3 * r + c) * length;
        rows[r].Count = frame.width;
    }
    for (int y = firstRow; y < endRow; y += 2) {
        const int count = std::min(2, endRow - y);
        tables.ToChannelRows(source, y, rows[0], count == 2 ? &rows[1] : nullptr);
        for (int r = 0; r < count; ++r) {
            if (drawing.FirstRowChannels) {
                drawing.FirstRowChannels(y + r, rows[r]);
            } else {
                for (const PictureArea& area : first)
                    if (area.Top <= y + r && y + r < area.Bottom)
                        SplitPixels(bitmap.Pixel(area.Left, y + r), rows[r], area.Left,
                                    area.Right - area.Left);
            }
            drawing.EveryRowChannels(rows[r]);
            if (drawing.LastRowChannels) {
                drawing.LastRowChannels(y + r, rows[r]);
            } else {
                for (const PictureArea& area : last)
                    if (area.Top <= y + r && y + r < area.Bottom)
                        JoinPixels(rows[r], area.Left, area.Right - area.Left,
                                   bitmap.Pixel(area.Left, y + r));
            }
        }
        tables.FromChannelRows(rows[0], count == 2 ? &rows[1] : nullptr, frame, y);
    }
}

}  // namespace

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() = default;

bool FrameConverter::ToBitmap(const AVFrame& frame, Bitmap& bitmap) {
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0 || frame.data[0] == nullptr) {
        return false;
    }
    const FrameColor color = ColorOf(frame);
    if (OwnPath(color, frame)) {
        const Yuv420Conversion& tables = TablesFor(toBitmapTables_, color);
        bitmap.Resize(frame.width, frame.height);
        RunInRowBands(frame.height, 2, frame.width,
                      [&](int first, int end) { tables.ToBitmapRows(frame, bitmap, first, end); });
        return true;
    }
    // Returns the same context while nothing changed; frees the old one otherwise.
    toBitmap_.reset(sws_getCachedContext(toBitmap_.release(), frame.width, frame.height,
                                         color.format, frame.width, frame.height, AV_PIX_FMT_BGR24,
                                         ScaleFlags, nullptr, nullptr, nullptr));
    if (!toBitmap_) {
        return false;
    }
    MatchColor(toBitmap_.get(), color, true);
    bitmap.Resize(frame.width, frame.height);
    uint8_t* destination[4] = {bitmap.Data(), nullptr, nullptr, nullptr};
    int destinationStride[4] = {bitmap.Stride(), 0, 0, 0};
    return sws_scale(toBitmap_.get(), frame.data, frame.linesize, 0, frame.height, destination,
                     destinationStride) > 0;
}

bool FrameConverter::FromBitmap(const Bitmap& bitmap, AVFrame& frame) {
    if (bitmap.Empty() || frame.width <= 0 || frame.height <= 0 || frame.format < 0) {
        return false;
    }
    if (frame.data[0] == nullptr) {
        return false;
    }
    const FrameColor color = ColorOf(frame);
    if (OwnPath(color, frame) && bitmap.Width() == frame.width && bitmap.Height() == frame.height) {
        // Every sample is written: a frame sharing its buffers gets pooled ones without a copy.
        FramePtr kept;
        if (!OwnBuffers(frame, false, &kept)) {
            return false;
        }
        const Yuv420Conversion& tables = TablesFor(fromBitmapTables_, color);
        RunInRowBands(frame.height, 2, frame.width, [&](int first, int end) {
            tables.FromBitmapRows(bitmap, frame, first, end);
        });
        return true;
    }
    // A frame sharing its buffers with others gets its own copy first; a frame over memory it
    // does not reference-count is written in place.
    if (frame.buf[0] != nullptr && av_frame_make_writable(&frame) < 0) {
        return false;
    }
    fromBitmap_.reset(sws_getCachedContext(fromBitmap_.release(), bitmap.Width(), bitmap.Height(),
                                           AV_PIX_FMT_BGR24, frame.width, frame.height,
                                           color.format, ScaleFlags, nullptr, nullptr, nullptr));
    if (!fromBitmap_) {
        return false;
    }
    MatchColor(fromBitmap_.get(), color, false);
    const uint8_t* source[4] = {bitmap.Data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {bitmap.Stride(), 0, 0, 0};
    return sws_scale(fromBitmap_.get(), source, sourceStride, 0, bitmap.Height(), frame.data,
                     frame.linesize) > 0;
}

}  // namespace kavel

namespace kavel {

bool FrameConverter::Draw(AVFrame& frame, Bitmap& bitmap, const PictureDrawing& drawing) {
    if (frame.width <= 0 || frame.height <= 0 || frame.format < 0 || frame.data[0] == nullptr) {
        return false;
    }
    const FrameColor color = ColorOf(frame);
    if (!OwnPath(color, frame)) {
        // Written in place below: a frame sharing its buffers gets its own copy first.
        if (frame.buf[0] != nullptr && av_frame_make_writable(&frame) < 0) {
            return false;
        }
        if (!ToBitmap(frame, bitmap)) {
            return false;
        }
        if (drawing.DrawFirst)
            drawing.DrawFirst(bitmap);
        if (drawing.EveryRow)
            RunInRowBands(bitmap.Height(), 1, bitmap.Width(),
                          [&](int first, int end) { drawing.EveryRow(bitmap, first, end); });
        if (drawing.DrawLast)
            drawing.DrawLast(bitmap);
        return FromBitmap(bitmap, frame);
    }

    // The samples are read from source and written into frame. A frame sharing its buffers
    // (the decoder keeps its reference pictures) gets buffers of its own: when every row is
    // written anyway they need no copy, the pass fills them.
    FramePtr kept;
    if (!OwnBuffers(frame, !drawing.EveryRow, &kept)) {
        return false;
    }
    const AVFrame& source = kept ? *kept : frame;
    const Yuv420Conversion& tables = TablesFor(toBitmapTables_, color);
    bitmap.Resize(frame.width, frame.height);
    const std::vector<PictureArea> first =
        BlockAreas(drawing.FirstAreas, frame.width, frame.height);
    const std::vector<PictureArea> last = BlockAreas(drawing.LastAreas, frame.width, frame.height);
    auto toBitmap = [&](const std::vector<PictureArea>& areas) {
        for (const PictureArea& a : areas)
            tables.ToBitmapArea(source, bitmap, a.Top, a.Bottom, a.Left, a.Right);
    };
    auto fromBitmap = [&](const std::vector<PictureArea>& areas) {
        for (const PictureArea& a : areas)
            tables.FromBitmapArea(bitmap, frame, a.Top, a.Bottom, a.Left, a.Right);
    };

    if (!drawing.EveryRow) {
        // Only the areas change: the rest of the frame keeps its samples untouched.
        toBitmap(first);
        toBitmap(last);
        if (drawing.DrawFirst)
            drawing.DrawFirst(bitmap);
        if (drawing.DrawLast)
            drawing.DrawLast(bitmap);
        fromBitmap(first);
        fromBitmap(last);
        return true;
    }

    if (drawing.EveryRowChannels && ChannelsRoadIsFaster()) {
        if (!drawing.FirstRowChannels) {
            toBitmap(first);
            if (drawing.DrawFirst)
                drawing.DrawFirst(bitmap);
        }
        RunInRowBands(frame.height, 2, frame.width, [&](int firstRow, int endRow) {
            DrawChannelRows(tables, source, frame, bitmap, drawing, first, last, firstRow, endRow);
        });
        if (drawing.DrawLast && !drawing.LastRowChannels) {
            drawing.DrawLast(bitmap);
            fromBitmap(last);
        }
        return true;
    }
    toBitmap(first);
    if (drawing.DrawFirst)
        drawing.DrawFirst(bitmap);
    RunInRowBands(frame.height, 2, frame.width, [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; y += ChunkRows) {
            const int end = std::min(endRow, y + ChunkRows);
            ToBitmapAround(tables, source, bitmap, y, end, first);
            drawing.EveryRow(bitmap, y, end);
            tables.FromBitmapRows(bitmap, frame, y, end);
        }
    });
    if (drawing.DrawLast) {
        drawing.DrawLast(bitmap);
        fromBitmap(last);
    }
    return true;
}

void FrameConverter::PoolDeleter::operator()(AVBufferPool* pool) const {
    av_buffer_pool_uninit(&pool);
}

bool FrameConverter::OwnBuffers(AVFrame& frame, bool copy, FramePtr* source) {
    if (frame.buf[0] == nullptr || av_frame_is_writable(&frame)) {
        return true;
    }
    constexpr int Align = 64;
    const int lumaStride = (frame.width + Align - 1) / Align * Align;
    const int chromaStride = ((frame.width + 1) / 2 + Align - 1) / Align * Align;
    const int chromaRows = (frame.height + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(lumaStride) * frame.height;
    const size_t chromaBytes = static_cast<size_t>(chromaStride) * chromaRows;
    // Room behind the last row for encoders that read a vector beyond it.
    const size_t size = lumaBytes + 2 * chromaBytes + Align;
    if (!pool_ || poolSize_ != size) {
        pool_.reset(av_buffer_pool_init(size, nullptr));
        poolSize_ = size;
        if (!pool_) {
            return false;
        }
    }
    FramePtr own(av_frame_alloc());
    if (!own || !(own->buf[0] = av_buffer_pool_get(pool_.get()))) {
        return false;
    }
    own->format = frame.format;
    own->width = frame.width;
    own->height = frame.height;
    own->data[0] = own->buf[0]->data;
    own->data[1] = own->data[0] + lumaBytes;
    own->data[2] = own->data[1] + chromaBytes;
    own->linesize[0] = lumaStride;
    own->linesize[1] = own->linesize[2] = chromaStride;
    if (av_frame_copy_props(own.get(), &frame) < 0 ||
        (copy && av_frame_copy(own.get(), &frame) < 0)) {
        return false;
    }
    source->reset(av_frame_alloc());
    if (!*source) {
        return false;
    }
    av_frame_move_ref(source->get(), &frame);
    av_frame_move_ref(&frame, own.get());
    return true;
}

int FramePainter::Width() const {
    return frame_.width;
}

int FramePainter::Height() const {
    return frame_.height;
}

bool FramePainter::Draw(const PictureDrawing& drawing) {
    if (!converter_.Draw(frame_, picture_, drawing)) {
        failure_ = "Cannot draw into the frame";
        return false;
    }
    return true;
}

Bitmap* FramePainter::Picture() {
    if (!converted_) {
        if (!converter_.ToBitmap(frame_, picture_)) {
            failure_ = "Cannot initialize the toRGB conversion context";
            return nullptr;
        }
        converted_ = true;
    }
    return &picture_;
}

bool FramePainter::WritePicture() {
    if (!converted_ || !converter_.FromBitmap(picture_, frame_)) {
        failure_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    return true;
}

}  // namespace kavel
