#pragma once

#include <QRect>
#include <QSize>

namespace kavel {

// The room the main window has beyond the size it was drawn for, and who takes it: the file
// list's column (the list, the format row and the output folder field) and the preview (its
// picture) share the width, both take the height, and the option groups keep their size.
struct WindowGrowth {
    int ListWidth = 0;
    int PreviewWidth = 0;
    int Height = 0;
    bool operator==(const WindowGrowth&) const = default;
};

// extra: the window's size less the size it was drawn for (a smaller one counts as 0).
// picture: the preview picture's size as drawn. The preview takes half the added width, but
// never more than a 16:9 picture as tall as the grown picture needs; the list takes the rest.
WindowGrowth ShareGrowth(QSize extra, QSize picture);

// Which part of the growth moves or widens a control drawn at a rectangle of the design.
enum class GrowthShare { None, List, Preview, Both };

struct GrowthRule {
    GrowthShare Right = GrowthShare::None;  // moves right by that share
    GrowthShare Wider = GrowthShare::None;  // grows wider by that share
    bool Down = false;                      // moves down by the added height
    bool Taller = false;                    // grows taller by the added height
};

// Where a control drawn at design goes in the grown window.
QRect Grown(const QRect& design, const GrowthRule& rule, const WindowGrowth& growth);

}  // namespace kavel
