#pragma once

// Picture subtitles (DVD, Blu-ray PGS, DVB) drawn into the decoded pictures of a task: the
// decoded events are kept with their display times, and each picture gets the events shown at
// its time, scaled from the subtitles' canvas to the picture. Used on the task's thread only.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/picture/Bitmap.h"
#include "engine/picture/FrameConverter.h"

struct AVFrame;
struct AVSubtitle;

namespace kavel {

class SubtitleBurner {
public:
    // The size the events' positions refer to (the decoder's), or 0 x 0 when it does not say:
    // then the pictures' own size.
    void SetCanvas(int width, int height);

    // Takes the bitmaps of a decoded event shown from start (microseconds, the pictures' time).
    // A new event ends the ones before it, as these formats mean; an event without bitmaps only
    // clears. Events with no end of their own last until the next one.
    void Add(const AVSubtitle& subtitle, int64_t start);

    // Draws the events shown at pts into frame in place. kept is the part of the picture the
    // output keeps (its crop): an event outside it is moved in, so that cropped-off bars do not
    // take the words with them. Events that ended before pts are forgotten, so pictures come in
    // time order. True when something was drawn; false also when the frame cannot be drawn into.
    bool Draw(AVFrame& frame, int64_t pts, const PictureArea& kept);

    // Events waiting or shown.
    size_t EventCount() const { return events_.size(); }

private:
    // One bitmap of an event, as premultiplied blue, green, red, alpha bytes.
    struct Piece {
        int X = 0;
        int Y = 0;
        int Width = 0;
        int Height = 0;
        std::vector<uint8_t> Pixels;
        // The piece scaled for the last picture size it was drawn at.
        int ScaledWidth = 0;
        int ScaledHeight = 0;
        std::vector<uint8_t> Scaled;
    };
    struct Event {
        int64_t Start = 0;
        int64_t End = INT64_MAX;
        std::vector<Piece> Pieces;
    };

    static void Scale(Piece& piece, int width, int height);

    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    std::deque<Event> events_;
    FrameConverter converter_;
    Bitmap bitmap_;
};

}  // namespace kavel
