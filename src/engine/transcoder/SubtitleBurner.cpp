/*
 * Keeps decoded bitmap subtitle events sorted by start time and burns those due at a picture's
 * time into it. Add converts each palette bitmap to premultiplied BGRA, cuts short earlier events
 * still running at the new start, and inserts the event in order. Draw first erases ended events,
 * then maps each piece from the canvas to the picture and moves it into the kept area. It scales
 * the piece through a per-size cache held in the piece, and hands the blending to converter_ as a
 * PictureDrawing callback.
 */
#include "engine/transcoder/SubtitleBurner.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace kavel {

namespace {

// A length on the canvas in picture pixels.
int ToPicture(int value, int picture, int canvas) {
    // Rounds to the nearest pixel: 100 canvas pixels on a 720-wide canvas become 267 on a
    // 1920-wide picture.
    return static_cast<int>(std::lround(static_cast<double>(value) * picture / canvas));
}

}  // namespace

// Both sides must be positive, or both become 0. A half-known size such as 720 x 0 therefore makes
// Draw use the picture's own size.
void SubtitleBurner::SetCanvas(int width, int height) {
    canvasWidth_ = width > 0 && height > 0 ? width : 0;
    canvasHeight_ = width > 0 && height > 0 ? height : 0;
}

void SubtitleBurner::Add(const AVSubtitle& subtitle, int64_t start) {
    Event event;
    // Display times are milliseconds after start: start 5 000 000 with an end time of 3000 ends at
    // 8 000 000.
    event.Start = start + static_cast<int64_t>(subtitle.start_display_time) * 1000;
    // The formats that know no end say "until further notice" with the largest time, or 0.
    if (subtitle.end_display_time != UINT32_MAX &&
        subtitle.end_display_time > subtitle.start_display_time) {
        event.End = start + static_cast<int64_t>(subtitle.end_display_time) * 1000;
    }
    // This runs before the bitmaps are checked, so an event without usable bitmaps still cuts
    // earlier ones short. Events with the same start are left alone.
    for (Event& earlier : events_) {
        if (earlier.Start < event.Start && earlier.End > event.Start) {
            earlier.End = event.Start;
        }
    }
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if (!rect || rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 ||
            !rect->data[0] || !rect->data[1] || rect->nb_colors <= 0) {
            continue;
        }
        Piece piece;
        piece.X = rect->x;
        piece.Y = rect->y;
        piece.Width = rect->w;
        piece.Height = rect->h;
        piece.Pixels.resize(static_cast<size_t>(rect->w) * rect->h * 4);
        // The palette holds 0xAARRGGBB values in the machine's order.
        const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
        uint8_t* out = piece.Pixels.data();
        for (int y = 0; y < rect->h; ++y) {
            const uint8_t* indices = rect->data[0] + static_cast<ptrdiff_t>(y) * rect->linesize[0];
            for (int x = 0; x < rect->w; ++x, out += 4) {
                // Indices past the palette become fully transparent. Colour channels are
                // premultiplied by alpha with rounding: red 255 at alpha 128 gives
                // (255*128+127)/255 = 128.
                const uint32_t colour =
                    indices[x] < rect->nb_colors ? palette[indices[x]] : uint32_t{0};
                const uint32_t alpha = colour >> 24;
                out[0] = static_cast<uint8_t>(((colour & 0xff) * alpha + 127) / 255);
                out[1] = static_cast<uint8_t>((((colour >> 8) & 0xff) * alpha + 127) / 255);
                out[2] = static_cast<uint8_t>((((colour >> 16) & 0xff) * alpha + 127) / 255);
                out[3] = static_cast<uint8_t>(alpha);
            }
        }
        event.Pieces.push_back(std::move(piece));
    }
    if (event.Pieces.empty() || event.End <= event.Start) {
        return;
    }
    // upper_bound places the event after any with the same start, keeping events_ sorted by Start.
    const auto place =
        std::upper_bound(events_.begin(), events_.end(), event.Start,
                         [](int64_t time, const Event& other) { return time < other.Start; });
    events_.insert(place, std::move(event));
}

void SubtitleBurner::Scale(Piece& piece, int width, int height) {
    // Reuses the pixels scaled at this size last time.
    if (piece.ScaledWidth == width && piece.ScaledHeight == height) {
        return;
    }
    piece.ScaledWidth = width;
    piece.ScaledHeight = height;
    if (width == piece.Width && height == piece.Height) {
        piece.Scaled = piece.Pixels;
        return;
    }
    // Each picture pixel takes the mean of the bitmap pixels it covers (the nearest one when the
    // bitmap grows): thin letters shrink to grey instead of breaking up.
    piece.Scaled.assign(static_cast<size_t>(width) * height * 4, 0);
    uint8_t* out = piece.Scaled.data();
    for (int y = 0; y < height; ++y) {
        // Rows top..bottom and columns left..right are the source box under one output pixel, at
        // least one pixel wide. Shrinking 10 columns to 4 gives boxes 0-2, 2-5, 5-7 and 7-10,
        // while growing 2 columns to 5 maps each output pixel to a single source column.
        const int top = static_cast<int>(static_cast<int64_t>(y) * piece.Height / height);
        const int bottom = std::max(
            top + 1, static_cast<int>(static_cast<int64_t>(y + 1) * piece.Height / height));
        for (int x = 0; x < width; ++x, out += 4) {
            const int left = static_cast<int>(static_cast<int64_t>(x) * piece.Width / width);
            const int right = std::max(
                left + 1, static_cast<int>(static_cast<int64_t>(x + 1) * piece.Width / width));
            uint32_t sums[4] = {0, 0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                const uint8_t* row =
                    piece.Pixels.data() + (static_cast<size_t>(sy) * piece.Width + left) * 4;
                for (int sx = left; sx < right; ++sx, row += 4) {
                    for (int c = 0; c < 4; ++c) sums[c] += row[c];
                }
            }
            const uint32_t count = static_cast<uint32_t>((bottom - top) * (right - left));
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
        }
    }
}

bool SubtitleBurner::Draw(AVFrame& frame, int64_t pts, const PictureArea& kept) {
    // This runs before the size check, so even a frame that cannot be drawn into drops the events
    // that ended by pts.
    events_.erase(std::remove_if(events_.begin(), events_.end(),
                                 [pts](const Event& event) { return event.End <= pts; }),
                  events_.end());
    const int width = frame.width;
    const int height = frame.height;
    if (width <= 0 || height <= 0) {
        return false;
    }
    const int canvasWidth = canvasWidth_ > 0 ? canvasWidth_ : width;
    const int canvasHeight = canvasHeight_ > 0 ? canvasHeight_ : height;
    PictureArea inside;
    // inside is clamped to at least one pixel in each direction within the frame, whatever kept
    // holds.
    inside.Left = std::clamp(kept.Left, 0, width - 1);
    inside.Top = std::clamp(kept.Top, 0, height - 1);
    inside.Right = std::clamp(kept.Right, inside.Left + 1, width);
    inside.Bottom = std::clamp(kept.Bottom, inside.Top + 1, height);

    struct Placement {
        const Piece* Source = nullptr;
        int X = 0;  // where the scaled piece's first column and row stand
        int Y = 0;
        PictureArea Area;  // the part of it inside the picture
    };
    std::vector<Placement> placements;
    for (Event& event : events_) {
        // events_ is sorted by Start, so the first event not yet started ends the search.
        if (event.Start > pts) {
            break;
        }
        for (Piece& piece : event.Pieces) {
            const int w = std::max(1, ToPicture(piece.Width, width, canvasWidth));
            const int h = std::max(1, ToPicture(piece.Height, height, canvasHeight));
            int x = ToPicture(piece.X, width, canvasWidth);
            int y = ToPicture(piece.Y, height, canvasHeight);
            // Into the kept part: from a cropped-off bar up (or down, or sideways) to its edge.
            x = std::max(std::min(x, inside.Right - w), inside.Left);
            y = std::max(std::min(y, inside.Bottom - h), inside.Top);
            // area is the piece's rectangle clipped to the frame; pieces with nothing left are
            // skipped before scaling.
            const PictureArea area{std::max(x, 0), std::max(y, 0), std::min(x + w, width),
                                   std::min(y + h, height)};
            if (area.Left >= area.Right || area.Top >= area.Bottom) {
                continue;
            }
            Scale(piece, w, h);
            // The pointers into events_ stay valid because events_ is not changed again in this
            // call.
            placements.push_back({&piece, x, y, area});
        }
    }
    if (placements.empty()) {
        return false;
    }
    PictureDrawing drawing;
    for (const Placement& placement : placements) drawing.FirstAreas.push_back(placement.Area);
    // The callback borrows placements by reference, so it is only usable during converter_.Draw
    // below. FirstAreas lists the same rectangles the callback writes.
    drawing.DrawFirst = [&placements](Bitmap& bitmap) {
        for (const Placement& placement : placements) {
            const Piece& piece = *placement.Source;
            const PictureArea& area = placement.Area;
            for (int y = area.Top; y < area.Bottom; ++y) {
                const uint8_t* source = piece.Scaled.data() +
                                        (static_cast<size_t>(y - placement.Y) * piece.ScaledWidth +
                                         (area.Left - placement.X)) *
                                            4;
                uint8_t* target = bitmap.Pixel(area.Left, y);
                for (int x = area.Left; x < area.Right;
                     ++x, source += 4, target += Bitmap::BytesPerPixel) {
                    // This is premultiplied over: target = source + target * (255 - alpha) / 255,
                    // capped at 255. Alpha 255 replaces the target, and a transparent zero pixel
                    // leaves it unchanged.
                    const uint32_t rest = 255 - source[3];
                    for (int c = 0; c < 3; ++c)
                        target[c] = static_cast<uint8_t>(
                            std::min<uint32_t>(255, source[c] + (target[c] * rest + 127) / 255));
                }
            }
        }
    };
    return converter_.Draw(frame, bitmap_, drawing);
}

}  // namespace kavel
