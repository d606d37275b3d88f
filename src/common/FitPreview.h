#pragma once

namespace kavel {

// A rectangle by its edges, right and bottom exclusive (right - left is the width).
struct EdgeRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const EdgeRect&) const = default;
};

// Where a w x h picture goes in target keeping its aspect: across the whole width with equal
// margins above and below, or across the whole height with margins left and right. Margins are
// rounded to the nearest integer, halves to the even one. A picture without area gets target.
EdgeRect FitPreview(int width, int height, const EdgeRect& target);

}  // namespace kavel
