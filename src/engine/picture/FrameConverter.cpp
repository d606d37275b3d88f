#include "engine/picture/FrameConverter.h"

#include <cstring>

#include "engine/picture/RowBands.h"
#include "engine/picture/Yuv420Conversion.h"

extern "C" {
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
    // A frame sharing its buffers with others gets its own copy first; a frame over memory it
    // does not reference-count is written in place.
    if (frame.buf[0] != nullptr && av_frame_make_writable(&frame) < 0) {
        return false;
    }
    if (frame.data[0] == nullptr) {
        return false;
    }
    const FrameColor color = ColorOf(frame);
    if (OwnPath(color, frame) && bitmap.Width() == frame.width && bitmap.Height() == frame.height) {
        const Yuv420Conversion& tables = TablesFor(fromBitmapTables_, color);
        RunInRowBands(frame.height, 2, frame.width, [&](int first, int end) {
            tables.FromBitmapRows(bitmap, frame, first, end);
        });
        return true;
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
